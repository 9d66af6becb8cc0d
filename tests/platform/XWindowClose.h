#pragma once
// Asks an X window to close as a window manager's close button does (a WM_DELETE_WINDOW message).
// Kept apart from the tests because Xlib's macros clash with GoogleTest's names.
#include <string>

namespace testing_support {

// libX11 is loaded at run time, so the test suite does not link X. False when it could not send.
bool askXWindowToClose(const std::string& display, unsigned long window);

}  // namespace testing_support
