#include "MobileData/AirGoogleAds.h"

#include <utility>

namespace zozi {

AirGoogleAds::AirGoogleAds(platform::AdMobService& service, std::string bannerID_, std::string fullID_)
    : bannerID(std::move(bannerID_)), fullID(std::move(fullID_)), service_(service) {}

void AirGoogleAds::adsInit() {
    admob_ = &service_;
    if (admob_->isSupported()) {
        admob_->setUnitIds(bannerID, fullID);
        // A received ad waits until game over asks for it; a banner is never placed.
        admob_->addInterstitialReceivedListener([] {});
        admob_->addBannerReceivedListener([] {});
    }
    extraParam.clear();
}

void AirGoogleAds::LoadInterstitialAds() {
    if (admob_) admob_->loadInterstitial(extraParam);
}

void AirGoogleAds::ShowInterstitialAds() {
    if (admob_ && admob_->isInterstitialReady()) admob_->showInterstitial();
}

}  // namespace zozi
