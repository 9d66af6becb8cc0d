#pragma once
// Services of a runtime without a user in front of it (headless runs, tests, the desktop offscreen): alerts
// are written to standard error and kept for inspection but never answered by themselves, URLs are noted and
// not opened, and the network answers what it was told.
#include <string>
#include <vector>

#include "platform/runtime/Services.h"

namespace platform {

class InertAlerts final : public Alerts {
  public:
    struct Shown {
        std::string title, message;
        std::vector<std::string> buttons;
        Answer answer;
    };
    void show(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
              Answer answer) override;
    const std::vector<Shown>& shown() const { return shown_; }
    // Answers the index-th alert shown as if its button `button` had been pressed (driver side).
    void answer(size_t index, int button);

  private:
    std::vector<Shown> shown_;
};

class InertUrlOpener final : public UrlOpener {
  public:
    // Notes the URL on standard error; nothing can open it here, so the answer is false.
    bool openUrl(const std::string& url) override;
    const std::vector<std::string>& opened() const { return opened_; }

  private:
    std::vector<std::string> opened_;
};

class FixedNetworkStatus final : public NetworkStatus {
  public:
    explicit FixedNetworkStatus(bool connected) : connected_(connected) {}
    bool isConnected() override { return connected_; }
    void setConnected(bool connected) { connected_ = connected; }

  private:
    bool connected_;
};

}  // namespace platform
