/*
 * Backs the runtime's device facts, alerts, URL opening and network query with SDL and the C
 * library's interface list. An alert passes through two queues: show() files it, showAsked() puts
 * up the dialog and blocks until it closes, and deliverAnswers() runs the callback. The other
 * services keep no state of their own.
 */
#include "platform/sdl/SdlServices.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>

namespace platform::sdl {

std::string SdlDevice::runtimeVersion() const {
    SDL_version v;
    SDL_GetVersion(&v);
    return "LNX SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
           std::to_string(v.patch);
}

std::string SdlDevice::manufacturer() const {
    return SDL_GetPlatform();
}

void SdlDevice::setKeepAwake(bool on) {
    if (on)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

void SdlAlerts::show(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons, Answer answer) {
    asked_.push_back({title, message, buttons, std::move(answer)});
}

void SdlAlerts::showAsked() {
    // Taken out first, so an alert asked for while these are up waits for the next call and the
    // loop's references stay valid.
    auto asked = std::move(asked_);
    asked_.clear();
    for (Asked& a : asked) {
        const std::string& title = a.title;
        const std::string& message = a.message;
        const std::vector<std::string>& buttons = a.buttons;
        Answer& answer = a.answer;
        std::vector<SDL_MessageBoxButtonData> data;
        // A button's id is its index, so `pressed` is a position in `buttons`: of {"Yes", "No"},
        // the second gives 1.
        for (size_t i = 0; i < buttons.size(); ++i)
            data.push_back({0, static_cast<int>(i), buttons[i].c_str()});
        SDL_MessageBoxData box{};
        box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        box.window = parent_;
        box.title = title.c_str();
        box.message = message.c_str();
        box.numbuttons = static_cast<int>(data.size());
        box.buttons = data.data();
        int pressed = -1;
        if (SDL_ShowMessageBox(&box, &pressed) != 0) {
            std::fprintf(stderr, "alert not shown (%s): %s: %s\n", SDL_GetError(), title.c_str(),
                         message.c_str());
            // A dialog that fails to open is not retried, and its answer is never called.
            continue;
        }
        // -1: the dialog was closed without a button.
        if (pressed >= 0 && answer) pending_.emplace_back(std::move(answer), pressed);
    }
}

void SdlAlerts::deliverAnswers() {
    // Emptied before the calls, so a callback can ask for another alert without disturbing this
    // loop.
    auto answers = std::move(pending_);
    pending_.clear();
    for (auto& [answer, button] : answers) answer(button);
}

bool SdlUrlOpener::openUrl(const std::string& url) {
    return SDL_OpenURL(url.c_str()) == 0;
}

bool InterfaceNetworkStatus::isConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        const unsigned up = IFF_UP | IFF_RUNNING;
        // Both flags must be set, hence the comparison with `up`. An entry may have a null
        // address, so that is tested before its family is read.
        connected = (a->ifa_flags & up) == up && !(a->ifa_flags & IFF_LOOPBACK) && a->ifa_addr &&
                    (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
    }
    freeifaddrs(list);
    return connected;
}

}  // namespace platform::sdl
