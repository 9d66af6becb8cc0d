/*
 * Bridges C++ to the page's JavaScript for device facts, keep-awake, alerts, links and online
 * state. Outgoing strings are read by the script during the call; incoming ones come from newText
 * through takeText. An alert is tracked by id: show() files its answer in open_, answered() moves
 * it to pending_ with the button index, and deliverAnswers() runs it.
 */
#include "platform/web/WebServices.h"

#include <emscripten.h>

#include <cstdlib>

#include "platform/web/JsText.h"

namespace platform::web {
namespace {

// clang-format off
EM_JS(char*, zozi_user_agent, (), { return Module.zozi.newText(navigator.userAgent || ""); });
EM_JS(char*, zozi_vendor, (), { return Module.zozi.newText(navigator.vendor || ""); });
EM_JS(void, zozi_keep_awake, (int on), {
    Module.zozi.keepAwake = !!on;
    Module.zozi.applyKeepAwake();
});
EM_JS(void, zozi_show_alert, (int id, const char* title, const char* message, const char* buttons), {
    Module.zozi.showAlert(id, UTF8ToString(title), UTF8ToString(message), JSON.parse(UTF8ToString(buttons)));
});
EM_JS(int, zozi_open_url, (const char* url), {
    try {
        return window.open(UTF8ToString(url), "_blank") ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
// Only a value equal to false counts as offline; an undefined onLine gives 1.
EM_JS(int, zozi_online, (), { return navigator.onLine == false ? 0 : 1; });
// clang-format on

}  // namespace

std::string WebDevice::runtimeVersion() const {
    return "WEB " + takeText(zozi_user_agent());
}

std::string WebDevice::manufacturer() const {
    std::string vendor = takeText(zozi_vendor());
    return vendor.empty() ? "unknown" : vendor;
}

void WebDevice::setKeepAwake(bool on) {
    zozi_keep_awake(on ? 1 : 0);
}

void HtmlAlerts::show(const std::string& title, const std::string& message,
                      const std::vector<std::string>& buttons, Answer answer) {
    const int id = nextId_++;
    // Filed before the page is called, so the id can already be found if an answer comes back
    // during that call.
    open_.emplace(id, std::move(answer));
    zozi_show_alert(id, title.c_str(), message.c_str(), jsonStringArray(buttons).c_str());
}

void HtmlAlerts::answered(int id, int index) {
    const auto it = open_.find(id);
    // An unknown id or a second press on the same dialog ends here, so each answer is queued at
    // most once.
    if (it == open_.end()) return;
    pending_.emplace_back(std::move(it->second), index);
    open_.erase(it);
}

void HtmlAlerts::deliverAnswers() {
    // An answer may show another alert; that one's answer waits for a later frame.
    std::vector<std::pair<Answer, int>> now;
    // The swap empties pending_ before the first callback, so waiting() no longer counts these
    // answers while they run.
    now.swap(pending_);
    for (auto& [answer, index] : now)
        if (answer) answer(index);
}

bool WindowUrlOpener::openUrl(const std::string& url) {
    return zozi_open_url(url.c_str()) != 0;
}

bool BrowserNetworkStatus::isConnected() {
    return zozi_online() != 0;
}

}  // namespace platform::web
