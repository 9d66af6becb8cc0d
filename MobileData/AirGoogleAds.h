#pragma once
// AirGoogleAds: the AdMob wrapper. adsInit() hands the ad unit ids to the service (when it supports
// the device); LoadInterstitialAds() fetches an interstitial at each press of a start button, and
// ShowInterstitialAds() shows it at game over if it has arrived. On a device without AdMob the calls
// are passed on and the service ignores them.
#include <string>

#include "platform/runtime/AdNetwork.h"

namespace zozi {

class AirGoogleAds {
  public:
    AirGoogleAds(platform::AdMobService& service, std::string bannerID, std::string fullID);

    void adsInit();
    void LoadInterstitialAds();  // fetch and keep an interstitial
    void ShowInterstitialAds();  // show the kept interstitial if one is ready

    std::string bannerID;                              // banner ad unit id (a setting)
    std::string fullID;                                // interstitial ad unit id (a setting)
    platform::AdMobService::RequestParams extraParam;  // extra request parameters, empty

  private:
    platform::AdMobService& service_;
    platform::AdMobService* admob_ = nullptr;  // the service, once adsInit has taken it
};

}  // namespace zozi
