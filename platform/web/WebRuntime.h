#pragma once
// The runtime in a browser (Emscripten): the page's <canvas id="canvas"> with a WebGL 1 context, sized
// in device pixels (CSS size times devicePixelRatio); touches with the browser's ids and the mouse as
// one more touch; keys; activation from the page's visibility; frames on requestAnimationFrame;
// stores in localStorage; HTML dialogs for alerts; window.open for URLs; navigator.onLine for the
// network; the page's WebSockets for arena servers and its fetch for lobbies. The page (shell/index.html) has
// put the shipped files into the in-memory file system (assets/, config/) and decoded the pictures before
// main() runs.
//
// One per page, made on the heap by main(): run() hands the frames to the browser and never returns,
// so the runtime and the game live until the page goes. Everything runs on the page's one thread.
// The browser paces the frames and the page has no input script: run() takes no frame limit,
// script or readback from its options.
//
// For tests the page can run the game at a fixed step (the clock moves by the same amount every
// frame, however fast the browser draws) and publish a description of the game after each frame as
// Module.zozi.state, a frozen object with the runtime's own facts added (publishState).
#include <functional>
#include <memory>

#include "platform/runtime/Runtime.h"

namespace platform::web {

struct WebDesc {
    double fixedStepMs = 0;  // > 0: the clock moves by this much per frame, not with the page's time
};

class WebRuntime final : public Runtime {
  public:
    // Throws std::runtime_error when the page has no canvas.
    explicit WebRuntime(const WebDesc& desc = {});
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
    // The page's WebSockets to arena servers (WebSockets.h).
    ArenaSockets* sockets() override;
    // The page's fetch for GET requests to a lobby (WebRequests.h).
    HttpRequests* http() override;

    // After every frame the page's Module.zozi.state becomes the JSON object that `describe` writes
    // (at most `size` bytes with the closing NUL; it returns the length), with "frame" (the frames
    // run), "alerts" (WebServices.h: HtmlAlerts::waiting) and "drawing" (there is a WebGL context to draw
    // on: false between its loss and its return) set by the runtime.
    using StateWriter = std::function<size_t(char* out, size_t size)>;
    void publishState(StateWriter describe);

    // Starts the frame loop on requestAnimationFrame. Does not return.
    [[noreturn]] RunResult run(const RunOptions& options) override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Audio> audio_;  // made on first use
};

}  // namespace platform::web
