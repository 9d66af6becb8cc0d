#pragma once
// The browser's device facts and services. Used by WebRuntime only.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/Device.h"
#include "platform/runtime/Services.h"

namespace platform::web {

class WebDevice final : public Device {
  public:
    std::string runtimeVersion() const override;  // "WEB " and the browser's user agent
    std::string manufacturer() const override;    // navigator.vendor, or "unknown"
    void setKeepAwake(bool on) override;          // the Screen Wake Lock, where the browser has it
};

// An HTML dialog over the canvas per alert; the frame loop runs on under it. A pressed button's answer
// reaches the game at the start of the next frame, never from inside show().
class HtmlAlerts final : public Alerts {
  public:
    void show(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
              Answer answer) override;
    // Page side: the button `index` of dialog `id` was pressed.
    void answered(int id, int index);
    void deliverAnswers();
    // Dialogs shown whose answer the game has not had yet (open, or answered since the last frame).
    size_t waiting() const { return open_.size() + pending_.size(); }

  private:
    int nextId_ = 1;
    std::map<int, Answer> open_;
    std::vector<std::pair<Answer, int>> pending_;
};

// window.open in a new tab; false when the browser refused (a blocked pop-up).
class WindowUrlOpener final : public UrlOpener {
  public:
    bool openUrl(const std::string& url) override;
};

// navigator.onLine: false only when the browser knows it has no network at all.
class BrowserNetworkStatus final : public NetworkStatus {
  public:
    bool isConnected() override;
};

}  // namespace platform::web
