/*
 * Answers device and service queries straight from SDL and the C library. The classes keep no
 * state, so isConnected() lists the interfaces anew on every call and follows a link that comes or
 * goes.
 */
#include "platform/sdl/SdlServices.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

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

bool SdlUrlOpener::openUrl(const std::string& url) {
    return SDL_OpenURL(url.c_str()) == 0;
}

bool InterfaceNetworkStatus::isConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        // Both bits must be set: an interface with IFF_UP alone masks to IFF_UP, which differs
        // from `up`, and is passed over. ifa_addr can be null, so it is tested before its family
        // is read.
        const unsigned up = IFF_UP | IFF_RUNNING;
        connected = (a->ifa_flags & up) == up && !(a->ifa_flags & IFF_LOOPBACK) && a->ifa_addr &&
                    (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
    }
    freeifaddrs(list);
    return connected;
}

}  // namespace platform::sdl
