#pragma once
// Zozi: the game's entry class. Its first frame starts the device services and creates the controller,
// which owns everything else for the life of the process.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/Runtime.h"

namespace zozi {
class MyZoziPutta;
class AirChartboost;
class AirGoogleAds;
class RateGame;
}  // namespace zozi
namespace platform {
class AnalyticsTracker;
}

class Zozi {
  public:
    explicit Zozi(platform::Runtime& runtime);
    ~Zozi();

    // The first-frame handler: the start-up sequence. Call once, before the runtime's first frame.
    void start();

    // Start-up steps 1 to 4: Chartboost, AdMob, the rating prompt, analytics (MobileData/). Part of
    // start(); public so that the services can be started (and tested) without a controller.
    void startServices();

    // The device services, made by startServices() before the controller (MobileData/).
    std::unique_ptr<zozi::AirChartboost> airChartboost;   // Chartboost interstitials
    std::unique_ptr<zozi::AirGoogleAds> googleads;        // AdMob interstitials
    std::unique_ptr<zozi::RateGame> rateGame;             // rate prompt and network alert
    std::unique_ptr<platform::AnalyticsTracker> tracker;  // page views; null without analytics

    // Mode of the current match: true when started with "MultiPlayer Game".
    bool DummyMultiplayer = false;

    bool final_build = true;  // release build; false turns on the debug overlays
    bool is_android = true;   // platform flag passed to the controller
    bool is_kindle = false;   // platform flag passed to the controller
    bool has_ads = false;     // passed to the controller and stored there
    uint64_t seed = 0;        // seed of the controller's random generator (--seed)
    // The arena server "MultiPlayer Game" joins (--server, or the page's ?server=): set, it wins over
    // multiplayer.server in config/services.json; with neither, the match is the simulated one.
    std::string arena_server;

    std::unique_ptr<zozi::MyZoziPutta> main;  // the controller

    platform::Runtime& runtime() { return runtime_; }

  private:
    platform::Runtime& runtime_;
};
