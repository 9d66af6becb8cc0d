#pragma once
// Native alerts, the URL opener and the network-status query.
#include <functional>
#include <string>
#include <vector>

namespace platform {

class Alerts {
  public:
    using Answer = std::function<void(int buttonIndex)>;
    virtual ~Alerts() = default;
    // Shows a native dialog with a title, a message and buttons (in the order given). `answer` gets the
    // index of the pressed button; it may never be called when the dialog cannot be shown or answered.
    virtual void show(const std::string& title, const std::string& message,
                      const std::vector<std::string>& buttons, Answer answer) = 0;
};

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // Hands the URL to the system; returns false when nothing could open it.
    virtual bool openUrl(const std::string& url) = 0;
};

class NetworkStatus {
  public:
    virtual ~NetworkStatus() = default;
    virtual bool isConnected() = 0;
};

}  // namespace platform
