#include "Zozi.h"

#include "MainData/core/MyZoziPutta.h"
#include "MobileData/AirChartboost.h"
#include "MobileData/AirGoogleAds.h"
#include "MobileData/RateGame.h"
#include "platform/runtime/Analytics.h"

Zozi::Zozi(platform::Runtime& runtime) : runtime_(runtime) {}
// The controller goes first (its members are declared after the services), then the services.
Zozi::~Zozi() = default;

void Zozi::start() {
    // 1-4. The device services come first, so the controller finds them ready.
    startServices();

    // 5. The shipped configuration.
    final_build = true;
    is_android = true;
    is_kindle = false;
    has_ads = false;

    // 6. The controller, which builds everything else.
    main = std::make_unique<zozi::MyZoziPutta>(runtime_, this, has_ads, is_android, is_kindle, final_build);

    // 7-8. Our host has no loading clip or text boxes to centre or remove, so `ready` keeps its no-op;
    // the controller still calls it first thing in rootCreated.
    // 9. The renderer statistics overlay of a non-final build has no counterpart here; --stats reports
    // the figures instead.
}
