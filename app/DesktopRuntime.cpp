/*
 * Builds the SDL runtime from the parsed command line and hands its ownership to the caller as a
 * plain platform::Runtime.
 */
#include "app/DesktopRuntime.h"

#include "platform/sdl/SdlRuntime.h"

namespace app {

// Only the options that shape the runtime itself are passed on; seed, frame limit, input script
// and output files are left to main.
std::unique_ptr<platform::Runtime> makeDesktopRuntime(const platform::CommandLine& o) {
    return std::make_unique<platform::sdl::SdlRuntime>(platform::sdl::SdlDesc{.width = o.width,
                                                                              .height = o.height,
                                                                              .fullscreen = o.fullscreen,
                                                                              .headless = o.headless,
                                                                              .dataDir = o.dataDir,
                                                                              .fixedStepMs = o.fixedStepMs,
                                                                              .offline = o.offline});
}

}  // namespace app
