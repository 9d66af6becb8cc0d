#pragma once
// AirChartboost: the Chartboost wrapper. init() gives the service the key pair of this platform and
// shows every interstitial the moment it arrives, even in the middle of a match. interstitialAd(),
// called at every second game over, shows a ready interstitial or else asks for one. On a device
// without Chartboost the calls are passed on and the service ignores them.
#include <string>

#include "platform/runtime/AdNetwork.h"
#include "platform/runtime/Device.h"

namespace zozi {

class AirChartboost {
  public:
    struct Keys {
        std::string Android_AppID, Android_AppSIGN;  // settings
        std::string iOS_AppID, iOS_AppSIGN;          // settings
    };

    AirChartboost(platform::ChartboostService& service, const platform::Device& device, Keys keys);

    void init();
    void interstitialAd();  // show a ready interstitial, else fetch one (shown on arrival)

    // True when the device's manufacturer string contains "iOS".
    static bool isIOS(const platform::Device& device);

    std::string Android_AppID, Android_AppSIGN;  // Chartboost keys for Android
    std::string iOS_AppID, iOS_AppSIGN;          // Chartboost keys for iOS

  private:
    platform::ChartboostService& chartboost_;
    const platform::Device& device_;
};

}  // namespace zozi
