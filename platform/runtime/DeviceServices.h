#pragma once
// The device services beside the runtime's own: the ad networks, the analytics service, the calendar
// and the settings shipped with the game (config/<name>.json).
//
// Runtime::deviceServices() hands them out. A runtime that carries these natively (a phone build)
// overrides it; every other runtime (desktop, headless, browser) has the built-in set
// (platform/common/BuiltInDeviceServices.h): no ad network and no analytics supported, the system
// calendar, and the shipped settings read from the config folder next to the binary (or
// ../share/wrenlow-snake/config).
#include <map>
#include <string>

#include "platform/runtime/AdNetwork.h"
#include "platform/runtime/Analytics.h"
#include "platform/runtime/Calendar.h"

namespace platform {

// Flat text settings: nested JSON objects are joined with dots ("admob.fullID").
using ShippedSettings = std::map<std::string, std::string>;

class DeviceServices {
  public:
    virtual ~DeviceServices() = default;
    virtual AdMobService& adMob() = 0;
    virtual ChartboostService& chartboost() = 0;
    virtual AnalyticsService& analytics() = 0;
    virtual const Calendar& calendar() = 0;
    // The text values of config/<name>.json; empty when the file is missing or does not parse.
    virtual ShippedSettings shippedSettings(const std::string& name) = 0;
};

}  // namespace platform
