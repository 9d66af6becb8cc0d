#pragma once
// RateGame: the rate-the-app prompt and the network alert.
//
// Init() counts this launch in the store "RateGame" (a store of its own, apart from the settings);
// ShowRate() asks "Rate Us!" on the third counted launch within the calendar day of the first launch,
// until the player picks "Rate". "Ask Later" puts the count back to 1. ShowRate1() is the alert of the
// MultiPlayer button without a network. When the store cannot be opened, or cannot be saved (another
// copy of the game holds it), the prompt is skipped for the run.
//
// The record is saved at once on the first launch; other changes stay in memory until the stage is
// deactivated (the runtime also deactivates it when the game ends), as a device saves an app's local
// data when the app leaves. Answers arrive through the platform's Alerts, on the game thread.
#include <memory>
#include <string>

#include "platform/runtime/Calendar.h"
#include "platform/runtime/KeyValueStore.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Stage.h"
#include "world/Records.h"

namespace zozi {

class RateGame {
  public:
    RateGame(platform::Stage& stage, platform::StoreProvider& stores, const platform::Calendar& calendar,
             platform::Alerts& alerts, platform::UrlOpener& urls, std::string APP_PNAME);
    ~RateGame();
    RateGame(const RateGame&) = delete;
    RateGame& operator=(const RateGame&) = delete;

    void Init();
    void ShowRate();   // the rate prompt, if due
    void ShowRate1();  // the network alert

    Int DAYS_UNTIL_PROMPT = 1;      // the day value must be at least this
    Int LAUNCHES_UNTIL_PROMPT = 3;  // the launch count must be at least this
    Int DaysCount = 0;              // the day value of this launch: 1 on the first launch's day
    Int launchCount = 0;            // launches counted, this one included
    bool ReadyToRate = false;       // both thresholds are met
    bool GameRated = false;         // the player chose to rate
    std::unique_ptr<platform::KeyValueStore> RateData;  // the store "RateGame"; null if it failed
    std::string APP_PNAME;                              // the app's store package id (a setting)

  private:
    // Listeners and answers that outlive this object find it gone through this token.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::StoreProvider& stores_;
    const platform::Calendar& calendar_;
    platform::Alerts& alerts_;
    platform::UrlOpener& urls_;
};

}  // namespace zozi
