// Zozi's device services: start-up steps 1 to 4, before the controller exists: Chartboost,
// AdMob, the rating prompt and analytics, in that order.
#include "MobileData/AirChartboost.h"
#include "MobileData/AirGoogleAds.h"
#include "MobileData/MatchServices.h"
#include "MobileData/RateGame.h"
#include "MobileData/ServiceSettings.h"
#include "Zozi.h"
#include "platform/runtime/Analytics.h"
#include "platform/runtime/DeviceServices.h"

void Zozi::startServices() {
    platform::DeviceServices& device = runtime_.deviceServices();
    const auto ids = zozi::ServiceSettings::from(device.shippedSettings("services"));

    // 1. Chartboost.
    airChartboost = std::make_unique<zozi::AirChartboost>(
        device.chartboost(), runtime_.device(),
        zozi::AirChartboost::Keys{ids.Android_AppID, ids.Android_AppSIGN, ids.iOS_AppID, ids.iOS_AppSIGN});
    airChartboost->init();

    // 2. AdMob.
    googleads = std::make_unique<zozi::AirGoogleAds>(device.adMob(), ids.bannerID, ids.fullID);
    googleads->adsInit();

    // 3. The rate prompt, asked before the game is built.
    rateGame = std::make_unique<zozi::RateGame>(runtime_.stage(), runtime_.stores(), device.calendar(),
                                                runtime_.alerts(), runtime_.urls(), ids.APP_PNAME);
    rateGame->Init();
    rateGame->ShowRate();

    // 4. Analytics: without the service there is no tracker and every page view is skipped.
    tracker.reset();
    if (device.analytics().isSupported()) {
        tracker = device.analytics().getTracker(ids.analyticsProperty);
        zozi::sendPageView(this, "MenuPage");
    }
}
