/*
 * Writes alerts and URL requests to standard error and keeps them, so that driving code can
 * inspect them and press an alert's button later.
 */
#include "platform/common/InertServices.h"

#include <cstdio>

namespace platform {

void InertAlerts::show(const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons, Answer answer) {
    std::string line = "alert: " + title + ": " + message + " [";
    for (size_t i = 0; i < buttons.size(); ++i) line += (i ? " | " : "") + buttons[i];
    std::fprintf(stderr, "%s]\n", line.c_str());
    shown_.push_back({title, message, buttons, std::move(answer)});
}

// An index or button out of range is ignored. The alert stays in the list, so answering it twice
// runs its callback twice.
void InertAlerts::answer(size_t index, int button) {
    if (index >= shown_.size() || button < 0 || button >= static_cast<int>(shown_[index].buttons.size()))
        return;
    if (shown_[index].answer) shown_[index].answer(button);
}

bool InertUrlOpener::openUrl(const std::string& url) {
    std::fprintf(stderr, "open url: %s (not opened)\n", url.c_str());
    opened_.push_back(url);
    return false;
}

}  // namespace platform
