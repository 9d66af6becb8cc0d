#pragma once
// A device with every native service, launched as often as a test likes: each launch makes a fresh
// Zozi and runs its start-up services against the same fake device, whose stores keep their "disk"
// between launches.
#include <gtest/gtest.h>

#include <memory>

#include "MobileData/AirChartboost.h"
#include "MobileData/AirGoogleAds.h"
#include "MobileData/RateGame.h"
#include "Zozi.h"
#include "platform/runtime/Analytics.h"
#include "tests/services/ServiceFakes.h"

namespace services_test {

inline constexpr double kHourMs = 3'600'000;
inline constexpr double kDayMs = 24 * kHourMs;

// Ends a run of the game: the stage is deactivated as the runtime does at the end (which saves the
// rate record), then the game and its services go.
inline void endRun(platform::Runtime& runtime, std::unique_ptr<Zozi>& game) {
    runtime.stage().dispatchDeactivate();
    game.reset();
}

class ServicesTest : public ::testing::Test {
  protected:
    ServicesTest() { rt.cal.utcOffsetMs = kUtcOffsetMs; }
    ~ServicesTest() override { endRun(rt, game); }

    // Local wall-clock time `hours` after local midnight of day `day`.
    static double at(int day, double hours) { return kDay0 - kUtcOffsetMs + day * kDayMs + hours * kHourMs; }

    // One start of the game at `nowMs`: the previous run ends (its rate record is saved), then
    // start-up steps 1-4 run.
    void launch(double nowMs) {
        endRun(rt, game);
        rt.cal.nowMs = nowMs;
        rt.alerts_.shown.clear();
        game = std::make_unique<Zozi>(rt);
        game->startServices();
    }

    // Forgets every store, as a fresh install would.
    void freshInstall() {
        endRun(rt, game);
        rt.stores_.disk.clear();
    }

    Record& rateDisk() { return rt.stores_.disk["RateGame"]; }

    static constexpr double kUtcOffsetMs = 3 * kHourMs;  // the device is three hours east of UTC
    static constexpr double kDay0 = 19'675 * kDayMs;     // a UTC midnight in November 2023

    DeviceRuntime rt;
    std::unique_ptr<Zozi> game;  // the last launch's
};

}  // namespace services_test
