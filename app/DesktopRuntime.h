#pragma once
// The runtime the desktop game runs on, made from its command line: the SDL runtime, in a window or
// (--headless) on SDL's offscreen driver. The only place of the desktop program that names a backend.
#include <memory>

#include "app/CommandLine.h"
#include "platform/runtime/Runtime.h"

namespace app {

// Throws std::runtime_error when no window or GL context could be made.
std::unique_ptr<platform::Runtime> makeDesktopRuntime(const platform::CommandLine& options);

}  // namespace app
