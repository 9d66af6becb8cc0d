#pragma once
// A runtime without SDL, a window or a GPU, for tests and tools: a manual clock, a GPU backend that
// draws nothing (or one the caller supplies), stores in a given folder, inert alerts and URL opener, a
// network status that answers what it is told, the desktop's WebSockets (or the caller's), and touches
// and activation sent in by the caller.
//
//     platform::headless::HeadlessRuntime rt({.dataDir = dir, .width = 1280, .height = 720});
//     Zozi zozi(rt); zozi.seed = 7; zozi.start();
//     rt.runFrames(600, 16);            // 600 frames of 16 ms each
//     rt.touchBegin(0, 640, 360);       // arrives before the next frame, like a real touch
//     rt.runFrames(10, 16);
//     rt.quit();                        // what the desktop does when the window closes
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/common/InertServices.h"
#include "platform/common/JsonFileStore.h"
#include "platform/display/GpuBackend.h"
#include "platform/headless/NullGpuBackend.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/Runtime.h"

namespace platform::headless {

struct HeadlessDesc {
    std::filesystem::path dataDir{};                // where the stores live; empty: every store fails to open
    int width = 1280, height = 720;                 // stage size in pixels
    int fullScreenWidth = 0, fullScreenHeight = 0;  // 0: the stage size
    double startMs = 0;                             // the clock's reading before the first frame
    bool connected = true;                          // the network status' first answer
    double stepMs = 16;                             // the clock's step per frame of run(options)
    // Makes the GPU backend behind createRenderer; unset: a NullGpuBackend.
    std::function<std::unique_ptr<display::GpuBackend>()> gpu{};
    Audio* audio = nullptr;  // the sound output (a test's recording one, say); null: silent
    // The WebSockets to arena servers (a test's fake, say); null: the desktop's (platform/sockets),
    // made on first use.
    ArenaSockets* sockets = nullptr;
    // The GET requests to a lobby (a test's fake, say); null: the desktop's, made on first use.
    HttpRequests* http = nullptr;
};

class HeadlessRuntime final : public Runtime {
  public:
    explicit HeadlessRuntime(const HeadlessDesc& desc = {});
    ~HeadlessRuntime() override;

    Stage& stage() override { return stage_; }
    const Clock& clock() const override { return clock_; }
    Device& device() override { return device_; }
    StoreProvider& stores() override { return stores_; }
    Alerts& alerts() override { return alerts_; }
    UrlOpener& urls() override { return urls_; }
    NetworkStatus& network() override { return network_; }
    Profiler& profiler() override { return profiler_; }
    display::Renderer& createRenderer(const display::RendererDesc& desc) override;
    display::Renderer* renderer() override { return renderer_.get(); }
    // The whole loop with a script, as the desktop's run loop does it, ending with quit(); every
    // frame moves the clock on by the description's stepMs.
    RunResult run(const RunOptions& options) override { return run(options, desc_.stepMs); }
    Audio& audio() override { return desc_.audio ? *desc_.audio : Runtime::audio(); }
    ArenaSockets* sockets() override;
    HttpRequests* http() override;

    // One frame (platform/common/FrameRunner.h): the clock moves on by stepMs, then the renderer's
    // frame (when one was created), then the profiler closes the frame.
    void runFrame(double stepMs);
    void runFrames(int64_t n, double stepMs);
    RunResult run(const RunOptions& options, double stepMs);
    // Ends a run: fires the deactivate listeners, as the desktop does when its window closes.
    void quit() { stage_.dispatchDeactivate(); }
    // Makes run() stop before its next frame (callable from inside a frame).
    void requestQuit() { quitRequested_ = true; }

    // Input, delivered at once to the stage's listeners (the next frame sees it).
    void touchBegin(int32_t id, double x, double y) { stage_.dispatchTouchBegin({id, x, y}); }
    void touchMove(int32_t id, double x, double y) { stage_.dispatchTouchMove({id, x, y}); }
    void touchEnd(int32_t id, double x, double y) { stage_.dispatchTouchEnd({id, x, y}); }
    void activate() { stage_.dispatchActivate(); }
    void deactivate() { stage_.dispatchDeactivate(); }
    void resize(int width, int height);

    ManualClock& manualClock() { return clock_; }
    display::GpuBackend* gpu() { return gpu_.get(); }  // null until createRenderer
    InertAlerts& inertAlerts() { return alerts_; }
    InertUrlOpener& inertUrls() { return urls_; }
    void setConnected(bool connected) { network_.setConnected(connected); }
    int64_t framesRun() const { return frames_; }

  private:
    class HeadlessDevice final : public Device {
      public:
        std::string runtimeVersion() const override { return "LNX headless"; }
        std::string manufacturer() const override { return "Headless"; }
        void setKeepAwake(bool on) override { keepAwake = on; }
        bool keepAwake = false;
    };

    HeadlessDesc desc_;
    Stage stage_;
    ManualClock clock_;
    HeadlessDevice device_;
    JsonFileStoreProvider stores_;
    InertAlerts alerts_;
    InertUrlOpener urls_;
    FixedNetworkStatus network_;
    Profiler profiler_;
    std::unique_ptr<display::GpuBackend> gpu_;
    std::unique_ptr<display::Renderer> renderer_;
    std::unique_ptr<ArenaSockets> desktopSockets_;  // when the description gives none
    std::unique_ptr<HttpRequests> desktopHttp_;     // when the description gives none
    int64_t frames_ = 0;
    bool quitRequested_ = false;
};

}  // namespace platform::headless
