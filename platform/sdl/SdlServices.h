#pragma once
// The desktop's device facts and services on SDL2 and the C library. Used by SdlRuntime only.
#include <functional>
#include <utility>
#include <vector>

#include "platform/runtime/Device.h"
#include "platform/runtime/Services.h"

struct SDL_Window;

namespace platform::sdl {

class SdlDevice final : public Device {
  public:
    std::string runtimeVersion() const override;  // "LNX SDL 2.26.5"
    std::string manufacturer() const override;    // the system's name, e.g. "Linux"
    void setKeepAwake(bool on) override;
};

// Native message boxes. The dialog is modal; its answer is handed to the game at the next event poll,
// never from inside show(), so the game's code that shows it has finished first.
// SDL's message box waits for its answer, and no frame runs meanwhile. An alert asked for is therefore
// shown only once the window has a frame on it (showAsked, from the run loop after presenting): an
// alert of the start-up, before the first frame, appears over the drawn menu rather than over an
// empty window.
class SdlAlerts final : public Alerts {
  public:
    explicit SdlAlerts(SDL_Window* parent) : parent_(parent) {}
    void show(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
              Answer answer) override;
    void showAsked();  // shows the alerts asked for so far, one after the other
    void deliverAnswers();

  private:
    struct Asked {
        std::string title, message;
        std::vector<std::string> buttons;
        Answer answer;
    };
    SDL_Window* parent_;
    std::vector<Asked> asked_;
    std::vector<std::pair<Answer, int>> pending_;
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
