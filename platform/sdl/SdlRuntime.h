#pragma once
// The desktop runtime on SDL2: a window with an OpenGL ES 2.0 context (vsync on), touches from the
// touch screen and the mouse, activation from window focus, stores as JSON files in the user data dir,
// alerts drawn as cards in the window (OverlayAlerts.h: the frames go on beneath), URL opening and the
// network query. With `headless` it runs on SDL's offscreen video driver instead (EGL, no X server),
// with inert alerts and URL opener and a network status set by `offline`. One per process; all calls
// on the thread that made it. SIGINT, SIGTERM and SIGHUP end the run as a closed window does, with an
// alert open too.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Runtime.h"

namespace platform::sdl {

struct SdlDesc {
    int width = 1280, height = 720;                  // window size (in pixels on a normal-density screen)
    bool fullscreen = false;                         // full-screen at the desktop's resolution
    bool headless = false;                           // SDL's offscreen driver: no window on any screen
    std::optional<std::filesystem::path> dataDir{};  // default: SDL_GetPrefPath
    double fixedStepMs = 0;  // > 0: the clock moves by this much per frame, not with the wall
    bool offline = false;    // the network query answers "not connected"
    std::string title = "WrenlowSnake";
};

class SdlRuntime final : public Runtime {
  public:
    // Throws std::runtime_error when SDL, the window or the GL context cannot be made.
    explicit SdlRuntime(const SdlDesc& desc);
    ~SdlRuntime() override;
    SdlRuntime(const SdlRuntime&) = delete;
    SdlRuntime& operator=(const SdlRuntime&) = delete;

    Stage& stage() override;
    const Clock& clock() const override;
    const Clock& wallClock() const override;
    Device& device() override;
    StoreProvider& stores() override;
    Alerts& alerts() override;
    UrlOpener& urls() override;
    NetworkStatus& network() override;
    Profiler& profiler() override;
    display::Renderer& createRenderer(const display::RendererDesc& desc) override;
    display::Renderer* renderer() override;
    // SDL's audio device. With `headless` only when SDL_AUDIODRIVER names a driver (the tests' disk
    // driver); otherwise a headless run stays silent and needs no audio device.
    Audio& audio() override;
    // WebSockets to arena servers on the arena's native client (platform/sockets), made on first use.
    ArenaSockets* sockets() override;
    // GET requests to a lobby on the transport's HTTP client (platform/sockets), made on first use.
    HttpRequests* http() override;

    // Runs frames until the window is closed, requestQuit() or the frame limit (see RunLoop.h).
    RunResult run(const RunOptions& options) override;
    void requestQuit();

    // The window's id for SDL events (tests push events with it).
    uint32_t windowId() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Audio> audio_;           // made on first use; closed before SDL is shut down (impl_)
    std::unique_ptr<ArenaSockets> sockets_;  // made on first use
    std::unique_ptr<HttpRequests> http_;     // made on first use
};

}  // namespace platform::sdl
