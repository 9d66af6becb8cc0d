#pragma once
// The runtime in a browser (Emscripten): the page's <canvas id="canvas"> with a WebGL 1 context, sized
// in device pixels (CSS size times devicePixelRatio); touches with the browser's ids and the mouse as
// one more touch; keys; activation from the page's visibility; frames on requestAnimationFrame;
// stores in localStorage; HTML dialogs for alerts; window.open for URLs; navigator.onLine for the
// network. The page (shell/index.html) has put the shipped files into the in-memory file system
// (assets/, config/) and decoded the pictures before main() runs.
//
// One per page, made on the heap by main(): run() hands the frames to the browser and never returns,
// so the runtime and the game live until the page goes. Everything runs on the page's one thread.
// The browser paces the frames and the page has no input script: run() takes no frame limit,
// script or readback from its options.
#include <memory>

#include "platform/runtime/Runtime.h"

namespace platform::web {

class WebRuntime final : public Runtime {
  public:
    // Throws std::runtime_error when the page has no canvas.
    WebRuntime();
    ~WebRuntime() override;
    WebRuntime(const WebRuntime&) = delete;
    WebRuntime& operator=(const WebRuntime&) = delete;

    Stage& stage() override;
    const Clock& clock() const override;
    Device& device() override;
    StoreProvider& stores() override;
    Alerts& alerts() override;
    UrlOpener& urls() override;
    NetworkStatus& network() override;
    Profiler& profiler() override;
    // Makes the WebGL context (anti-aliased when the description asks for it) and the GL renderer.
    // Throws std::runtime_error when the browser gives no WebGL.
    display::Renderer& createRenderer(const display::RendererDesc& desc) override;
    display::Renderer* renderer() override;
    // Web Audio, started at the page's first touch or key (WebAudio.h).
    Audio& audio() override;

    // Starts the frame loop on requestAnimationFrame. Does not return.
    [[noreturn]] RunResult run(const RunOptions& options) override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Audio> audio_;  // made on first use
};

}  // namespace platform::web
