#pragma once
// The built-in device services (DeviceServices.h) of a runtime without native ones: neither ad
// network nor analytics is supported (every call is ignored, nothing is ever ready), the system's
// calendar, and the settings shipped in config/ beside the binary (a build tree) or in
// ../share/wrenlow-snake/config (an install).
#include <memory>
#include <string>

#include "platform/runtime/DeviceServices.h"

namespace platform {

class BuiltInDeviceServices final : public DeviceServices {
  public:
    BuiltInDeviceServices();
    ~BuiltInDeviceServices() override;
    AdMobService& adMob() override;
    ChartboostService& chartboost() override;
    AnalyticsService& analytics() override;
    const Calendar& calendar() override;
    ShippedSettings shippedSettings(const std::string& name) override;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Reads one settings file: every string value of its JSON object, nested keys joined with dots; other
// values are left out. Empty when the file is missing or does not parse.
ShippedSettings readSettingsFile(const std::string& path);

}  // namespace platform
