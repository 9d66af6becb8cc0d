/*
 * Sends a single close request over a short-lived display connection of its own; a library, symbol
 * or display that can't be had gives false before anything is sent.
 */
#include "tests/platform/XWindowClose.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace testing_support {

bool askXWindowToClose(const std::string& display, unsigned long window) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    if (!open || !atom || !send || !close) return false;
    Display* d = open(display.c_str());
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
    // Format 32 means the payload is read as longs, hence `data.l`: the protocol atom first, then
    // the timestamp.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers to the client that created the window,
    // whatever events it selected. True means the request was sent, not that the window has
    // closed.
    const bool sent = send(d, window, False, NoEventMask, &e) != 0;
    close(d);  // flushes the request
    return sent;
}

}  // namespace testing_support
