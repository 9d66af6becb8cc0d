/*
 * Drives the stage, clock, profiler and optional renderer through frames without a window, using a
 * manual clock. runFrame and run both hand the same objects to a FrameRunner, with a backend that
 * shows nothing and only reports whether to go on. Renderer, sockets and HTTP are made on request,
 * and caller-supplied sockets and HTTP take precedence.
 */
#include "platform/headless/HeadlessRuntime.h"

#include <stdexcept>

#include "platform/common/FrameRunner.h"
#include "platform/runtime/Memory.h"
#include "platform/sockets/DesktopHttp.h"
#include "platform/sockets/DesktopSockets.h"

namespace platform::headless {

HeadlessRuntime::HeadlessRuntime(const HeadlessDesc& desc)
    : desc_(desc), clock_(desc.startMs), stores_(desc.dataDir), network_(desc.connected) {
    resize(desc.width, desc.height);
    returnLargeBlocksWhenFreed();
}

HeadlessRuntime::~HeadlessRuntime() = default;

display::Renderer& HeadlessRuntime::createRenderer(const display::RendererDesc& desc) {
    if (renderer_) throw std::logic_error("createRenderer: the runtime has a renderer already");
    // The backend is made first because the renderer is built on a reference to it, and gpu_ is
    // declared before renderer_ so that it is also destroyed after it.
    gpu_ = desc_.gpu ? desc_.gpu() : std::make_unique<NullGpuBackend>();
    renderer_ = std::make_unique<display::Renderer>(*gpu_, desc);
    return *renderer_;
}

ArenaSockets* HeadlessRuntime::sockets() {
    // A supplied object stays the caller's to own; otherwise one is made on the first call and
    // reused.
    if (desc_.sockets) return desc_.sockets;
    if (!desktopSockets_) desktopSockets_ = std::make_unique<sockets::DesktopSockets>();
    return desktopSockets_.get();
}

HttpRequests* HeadlessRuntime::http() {
    if (desc_.http) return desc_.http;
    if (!desktopHttp_) desktopHttp_ = std::make_unique<sockets::DesktopHttp>();
    return desktopHttp_.get();
}

void HeadlessRuntime::resize(int width, int height) {
    // Each full-screen side falls back on its own: a 1280 x 720 stage with only fullScreenWidth
    // 1920 gets 1920 x 720.
    stage_.setSize(width, height, desc_.fullScreenWidth > 0 ? desc_.fullScreenWidth : width,
                   desc_.fullScreenHeight > 0 ? desc_.fullScreenHeight : height);
}

namespace {

// No system here: the caller's input arrives at once, and nothing is shown. `quit` ends a run.
class Offscreen final : public FrameBackend {
  public:
    explicit Offscreen(const bool* quit = nullptr) : quit_(quit) {}
    bool deliverEvents() override { return !quit_ || !*quit_; }
    void present(bool) override {}

  private:
    const bool* quit_;
};

const RunOptions kOneFrame{};

}  // namespace

void HeadlessRuntime::runFrame(double stepMs) {
    Offscreen offscreen;
    FrameRunner(kOneFrame).frame(offscreen, {stage_, profiler_, renderer_.get(), &clock_, stepMs});
    ++frames_;
}

void HeadlessRuntime::runFrames(int64_t n, double stepMs) {
    for (int64_t i = 0; i < n; ++i) runFrame(stepMs);
}

RunResult HeadlessRuntime::run(const RunOptions& options, double stepMs) {
    FrameRunner runner(options);
    Offscreen offscreen(&quitRequested_);
    // Cleared before the loop, so a requestQuit() made before run() has no effect.
    quitRequested_ = false;
    // A frame that returns false ends the loop and is not counted.
    while (!runner.done() && runner.frame(offscreen, {stage_, profiler_, renderer_.get(), &clock_, stepMs}))
        ++frames_;
    quit();
    return runner.result();
}

}  // namespace platform::headless
