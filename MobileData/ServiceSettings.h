#pragma once
// The identifiers of the outside services, read from config/services.json shipped with the game.
// They are never written into the code and never logged. A missing file or key leaves a value empty.
#include <string>

#include "platform/runtime/DeviceServices.h"

namespace zozi {

struct ServiceSettings {
    std::string bannerID;           // AdMob banner ad unit: "ca-app-pub-<publisher>/<unit>"
    std::string fullID;             // AdMob interstitial ad unit, same form
    std::string Android_AppID;      // Chartboost app id for Android, 24 hex digits
    std::string Android_AppSIGN;    // Chartboost app signature for Android, 40 hex digits
    std::string iOS_AppID;          // Chartboost app id for iOS, 24 hex digits
    std::string iOS_AppSIGN;        // Chartboost app signature for iOS, 40 hex digits
    std::string APP_PNAME;          // the app's store package id, reverse-domain
    std::string analyticsProperty;  // web-analytics account number and property index
    std::string multiplayerServer;  // the arena "MultiPlayer Game" joins (ws://, wss://, or a lobby's
                                    // http(s)://); "" none

    static ServiceSettings from(const platform::ShippedSettings& shipped);
};

}  // namespace zozi
