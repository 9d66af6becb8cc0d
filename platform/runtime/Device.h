#pragma once
// Facts about the device and the few device controls the game uses.
#include <string>

namespace platform {

class Device {
  public:
    virtual ~Device() = default;
    // The runtime's version string. Desktop and headless begin with "LNX"; only a Mac desktop test
    // build would begin with "MAC".
    virtual std::string runtimeVersion() const = 0;
    virtual std::string manufacturer() const = 0;
    // Keeps the screen from dimming or locking while the game runs.
    virtual void setKeepAwake(bool on) = 0;
};

}  // namespace platform
