#pragma once
// Everything the game may ask of the machine it runs on. One object per process, made by a backend
// (desktop SDL2, headless, web) and handed to the game's entry class. The game never includes a
// backend header.
//
// The backend's run loop (RunLoop.h) delivers events between frames, calls renderer.frame() once per
// display frame, presents, and closes the profiler's frame. Quitting: before the loop returns (window
// closed, frame limit, quit request) the runtime fires the stage's deactivate listeners once more,
// even when the stage is inactive already. The game's deactivation handler therefore is the place to
// flush pending store writes; nothing else announces the end of the process.
#include "platform/display/Renderer.h"
#include "platform/runtime/Audio.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Device.h"
#include "platform/runtime/KeyValueStore.h"
#include "platform/runtime/Profiler.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Stage.h"
#include "platform/runtime/TextField.h"

namespace platform {

class Runtime {
  public:
    virtual ~Runtime() = default;
    virtual Stage& stage() = 0;
    virtual const Clock& clock() const = 0;
    virtual Device& device() = 0;
    virtual StoreProvider& stores() = 0;
    virtual Alerts& alerts() = 0;
    virtual UrlOpener& urls() = 0;
    virtual NetworkStatus& network() = 0;
    virtual Profiler& profiler() = 0;
    // The GPU renderer on this runtime's display. The runtime owns it and drives its frames; call once.
    virtual display::Renderer& createRenderer(const display::RendererDesc& desc) = 0;
    // The sound output (Audio.h). A runtime without one keeps this silent default.
    virtual Audio& audio() { return silentAudio_; }

    // The native overlay above the GPU layers (TextField.h), listening to this runtime's stage from
    // the first call on. Backends that show it draw it after the renderer's frame, before presenting.
    NativeOverlay& overlay() {
        if (!overlayAttached_) {
            overlay_.attach(stage());
            overlayAttached_ = true;
        }
        return overlay_;
    }

  private:
    NativeOverlay overlay_;
    SilentAudio silentAudio_;
    bool overlayAttached_ = false;
};

}  // namespace platform
