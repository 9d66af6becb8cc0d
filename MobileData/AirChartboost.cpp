#include "MobileData/AirChartboost.h"

#include <utility>

namespace zozi {

AirChartboost::AirChartboost(platform::ChartboostService& service, const platform::Device& device, Keys keys)
    : Android_AppID(std::move(keys.Android_AppID)),
      Android_AppSIGN(std::move(keys.Android_AppSIGN)),
      iOS_AppID(std::move(keys.iOS_AppID)),
      iOS_AppSIGN(std::move(keys.iOS_AppSIGN)),
      chartboost_(service),
      device_(device) {}

bool AirChartboost::isIOS(const platform::Device& device) {
    return device.manufacturer().find("iOS") != std::string::npos;
}

void AirChartboost::init() {
    if (!chartboost_.isSupported()) return;
    if (isIOS(device_)) {
        chartboost_.init(iOS_AppID, iOS_AppSIGN);
    } else {
        chartboost_.init(Android_AppID, Android_AppSIGN);
    }
    // Whatever arrives is shown at once, also during a match.
    // (The handler holds the service, not this wrapper: the service outlives its own listeners.)
    chartboost_.addInterstitialReceivedListener([&service = chartboost_] { service.showInterstitial(); });
}

void AirChartboost::interstitialAd() {
    if (chartboost_.hasInterstitial()) {
        chartboost_.showInterstitial();
    } else {
        chartboost_.cacheInterstitial();
    }
}

}  // namespace zozi
