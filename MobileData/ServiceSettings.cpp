/*
 * Copies the outside services' identifiers from the shipped key-value settings into named fields,
 * one lookup each, without checking their form.
 */
#include "MobileData/ServiceSettings.h"

namespace zozi {
namespace {

std::string value(const platform::ShippedSettings& shipped, const std::string& key) {
    const auto it = shipped.find(key);
    // A missing key ends as an empty string, not an error, so callers cannot tell it from a key
    // shipped with an empty value.
    return it == shipped.end() ? std::string() : it->second;
}

}  // namespace

ServiceSettings ServiceSettings::from(const platform::ShippedSettings& shipped) {
    ServiceSettings s;
    s.bannerID = value(shipped, "admob.bannerID");
    s.fullID = value(shipped, "admob.fullID");
    s.Android_AppID = value(shipped, "chartboost.Android_AppID");
    s.Android_AppSIGN = value(shipped, "chartboost.Android_AppSIGN");
    s.iOS_AppID = value(shipped, "chartboost.iOS_AppID");
    s.iOS_AppSIGN = value(shipped, "chartboost.iOS_AppSIGN");
    s.APP_PNAME = value(shipped, "store.APP_PNAME");
    s.analyticsProperty = value(shipped, "analytics.property");
    s.multiplayerServer = value(shipped, "multiplayer.server");
    return s;
}

}  // namespace zozi
