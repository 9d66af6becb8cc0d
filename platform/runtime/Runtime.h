#pragma once
// Everything the game may ask of the machine it runs on. One object per process, made by a backend
// (desktop SDL2, headless, web) and handed to the game's entry class. The game never includes a
// backend header, and the program's entry point (app/) needs only this contract to run the game.
//
// run() runs the frames (RunLoop.h); every backend runs the same frame (platform/common/FrameRunner.h)
// and supplies only its events and its present. Quitting: before the loop returns (window closed,
// frame limit, quit request) the runtime fires the stage's deactivate listeners once more, even when
// the stage is inactive already. The game's deactivation handler therefore is the place to flush
// pending store writes; nothing else announces the end of the process.
//
// The pictures, the device services and the native overlay have defaults that every runtime owns
// (made on first use, platform/common/RuntimeDefaults.cpp): the built-in picture source (assets/
// beside the binary), the built-in device services (no ad network, no analytics, the system
// calendar, config/ beside the binary) and the shared overlay. A backend with its own (a phone's
// native services, a test's pictures) overrides pictures() or deviceServices().
#include <memory>

#include "platform/display/Renderer.h"
#include "platform/runtime/ArenaSocket.h"
#include "platform/runtime/Audio.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Device.h"
#include "platform/runtime/DeviceServices.h"
#include "platform/runtime/HttpRequests.h"
#include "platform/runtime/KeyValueStore.h"
#include "platform/runtime/Overlay.h"
#include "platform/runtime/Pictures.h"
#include "platform/runtime/Profiler.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Stage.h"

namespace platform {

class NativeOverlay;

class Runtime {
  public:
    Runtime();
    virtual ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    virtual Stage& stage() = 0;
    virtual const Clock& clock() const = 0;
    // The machine's real time. The same as clock() except where a fixed step moves clock() by the
    // step each frame (the desktop's --fixed-step): what a peer meters by its own clock, the network's
    // rates and time-outs, is counted in this one.
    virtual const Clock& wallClock() const { return clock(); }
    virtual Device& device() = 0;
    virtual StoreProvider& stores() = 0;
    virtual Alerts& alerts() = 0;
    virtual UrlOpener& urls() = 0;
    virtual NetworkStatus& network() = 0;
    virtual Profiler& profiler() = 0;
    // The GPU renderer on this runtime's display. The runtime owns it and drives its frames; call once.
    virtual display::Renderer& createRenderer(const display::RendererDesc& desc) = 0;
    // The renderer once createRenderer has made it (for its figures), else null.
    virtual display::Renderer* renderer() = 0;
    // Runs frames until the window closes, the frame limit or a quit request (RunLoop.h). A runtime
    // whose frames the system drives (the browser's) hands them over and never returns.
    virtual RunResult run(const RunOptions& options) = 0;
    // The sound output (Audio.h). A runtime without one keeps this silent default.
    virtual Audio& audio() { return silentAudio_; }
    // WebSockets to arena servers. Null on a runtime without them: online matches are not offered.
    virtual ArenaSockets* sockets() { return nullptr; }
    // GET requests to a lobby. Null on a runtime without them: a lobby's address is not offered.
    virtual HttpRequests* http() { return nullptr; }

    // The pictures shipped with the game. Default: the built-in source.
    virtual PictureSource& pictures();
    // The ad networks, analytics, the calendar and the shipped settings. Default: the built-in set.
    virtual DeviceServices& deviceServices();
    // The native overlay above the GPU layers, listening to this runtime's stage from the first call
    // on. Backends that show it draw it after the renderer's frame, before presenting.
    Overlay& overlay();

  protected:
    // The overlay as the backend sees it: its items to draw, its clipboard.
    NativeOverlay& nativeOverlay();

  private:
    std::unique_ptr<PictureSource> builtInPictures_;
    std::unique_ptr<DeviceServices> builtInServices_;
    std::unique_ptr<NativeOverlay> overlay_;
    SilentAudio silentAudio_;
};

}  // namespace platform
