/*
 * Passes start clicks and game overs on to the ad, analytics and rating objects that the host
 * points to. Each step through the host tests its pointers first, so a null one skips that step
 * alone.
 */
#include "MobileData/MatchServices.h"

#include "MobileData/AirChartboost.h"
#include "MobileData/AirGoogleAds.h"
#include "MobileData/RateGame.h"
#include "Zozi.h"
#include "platform/runtime/Analytics.h"

namespace zozi {
namespace {

void loadInterstitial(Zozi* host) {
    if (host && host->googleads) host->googleads->LoadInterstitialAds();
}

}  // namespace

bool startButtonPressed(Zozi* host, StartButton button, platform::NetworkStatus& network) {
    if (button == StartButton::MultiPlayer) {
        // The mode is set before the network test, so it stays set after a refused start.
        if (host) host->DummyMultiplayer = true;
        // Tested before the page view and the fetch, so a refused click causes neither. The false
        // return does not depend on the host; the alert does.
        if (!network.isConnected()) {
            if (host && host->rateGame) host->rateGame->ShowRate1();
            return false;
        }
        sendPageView(host, "MultiPlayer Game");
        loadInterstitial(host);
        return true;
    }
    loadInterstitial(host);
    if (host) host->DummyMultiplayer = false;
    sendPageView(host, "SinglePlayer Game");
    return true;
}

void gameOverInterstitial(Zozi* host, bool& whichAdd) {
    // Flipped before the null test, so the turn passes even when nothing can be shown: from false,
    // three calls give true, false, true.
    whichAdd = !whichAdd;
    if (!host) return;
    if (!whichAdd) {
        if (host->airChartboost) host->airChartboost->interstitialAd();
    } else {
        if (host->googleads) host->googleads->ShowInterstitialAds();
    }
}

void sendPageView(Zozi* host, const std::string& page) {
    if (host && host->tracker) host->tracker->trackPageView(page);
}

void connectionAlert(platform::Alerts& alerts, const std::string& message) {
    alerts.show("Network Problem !", message, {"OK"}, [](int) {});
}

}  // namespace zozi
