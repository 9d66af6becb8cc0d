#pragma once
// The desktop's device facts and services on SDL2 and the C library. Used by SdlRuntime only.
#include "platform/runtime/Device.h"
#include "platform/runtime/Services.h"

namespace platform::sdl {

class SdlDevice final : public Device {
  public:
    std::string runtimeVersion() const override;  // "LNX SDL 2.26.5"
    std::string manufacturer() const override;    // the system's name, e.g. "Linux"
    void setKeepAwake(bool on) override;
};

class SdlUrlOpener final : public UrlOpener {
  public:
    bool openUrl(const std::string& url) override;
};

// Connected when some network interface is up, running, not the loopback, and has an address.
class InterfaceNetworkStatus final : public NetworkStatus {
  public:
    bool isConnected() override;
};

}  // namespace platform::sdl
