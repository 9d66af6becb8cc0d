#pragma once
// The two interstitial ad networks, as the device's native extensions offer them. A device that a
// network does not support still answers every call: it ignores it, reports nothing ready and never
// fires an event. Events arrive later on the game thread. All calls happen on the one game thread.
#include <functional>
#include <map>
#include <string>

namespace platform {

// AdMob: a banner and an interstitial ad unit.
class AdMobService {
  public:
    using Listener = std::function<void()>;
    using RequestParams = std::map<std::string, std::string>;
    virtual ~AdMobService() = default;
    virtual bool isSupported() = 0;
    // The ad unit identifiers of this app; given once, before any request.
    virtual void setUnitIds(const std::string& bannerId, const std::string& interstitialId) = 0;
    virtual void addInterstitialReceivedListener(Listener l) = 0;
    virtual void addBannerReceivedListener(Listener l) = 0;
    // Fetches an interstitial and keeps it until it is shown; `extra` goes with the request.
    virtual void loadInterstitial(const RequestParams& extra) = 0;
    virtual bool isInterstitialReady() = 0;
    // Shows the kept interstitial; nothing when none is ready.
    virtual void showInterstitial() = 0;
};

// Chartboost: one interstitial location.
class ChartboostService {
  public:
    using Listener = std::function<void()>;
    virtual ~ChartboostService() = default;
    virtual bool isSupported() = 0;
    // The app's identifier (24 hex digits) and signature (40 hex digits) for this platform.
    virtual void init(const std::string& appId, const std::string& appSignature) = 0;
    // Fired when an interstitial asked for with cacheInterstitial has arrived and can be shown.
    virtual void addInterstitialReceivedListener(Listener l) = 0;
    virtual bool hasInterstitial() = 0;
    virtual void showInterstitial() = 0;
    virtual void cacheInterstitial() = 0;
};

}  // namespace platform
