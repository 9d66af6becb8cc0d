#include "MobileData/MatchServices.h"

#include "MobileData/AirChartboost.h"
#include "MobileData/AirGoogleAds.h"
#include "MobileData/RateGame.h"
#include "Zozi.h"
#include "platform/runtime/Analytics.h"

namespace zozi {
namespace {

void loadInterstitial() {
    if (Zozi::googleads) Zozi::googleads->LoadInterstitialAds();
}

}  // namespace

bool startButtonPressed(StartButton button, platform::NetworkStatus& network) {
    if (button == StartButton::MultiPlayer) {
        // The mode is set before the network test, so it stays set after a refused start.
        Zozi::DummyMultiplayer = true;
        if (!network.isConnected()) {
            if (Zozi::rateGame) Zozi::rateGame->ShowRate1();
            return false;
        }
        sendPageView("MultiPlayer Game");
        loadInterstitial();
        return true;
    }
    loadInterstitial();
    Zozi::DummyMultiplayer = false;
    sendPageView("SinglePlayer Game");
    return true;
}

void gameOverInterstitial(bool& whichAdd) {
    whichAdd = !whichAdd;
    if (!whichAdd) {
        if (Zozi::airChartboost) Zozi::airChartboost->interstitialAd();
    } else {
        if (Zozi::googleads) Zozi::googleads->ShowInterstitialAds();
    }
}

void sendPageView(const std::string& page) {
    if (Zozi::tracker) Zozi::tracker->trackPageView(page);
}

}  // namespace zozi
