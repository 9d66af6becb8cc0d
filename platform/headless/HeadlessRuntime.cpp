#include "platform/headless/HeadlessRuntime.h"

#include <stdexcept>

#include "platform/runtime/Memory.h"

namespace platform::headless {

HeadlessRuntime::HeadlessRuntime(const HeadlessDesc& desc)
    : desc_(desc), clock_(desc.startMs), stores_(desc.dataDir), network_(desc.connected) {
    resize(desc.width, desc.height);
    returnLargeBlocksWhenFreed();
}

HeadlessRuntime::~HeadlessRuntime() = default;

display::Renderer& HeadlessRuntime::createRenderer(const display::RendererDesc& desc) {
    if (renderer_) throw std::logic_error("createRenderer: the runtime has a renderer already");
    gpu_ = desc_.gpu ? desc_.gpu() : std::make_unique<NullGpuBackend>();
    renderer_ = std::make_unique<display::Renderer>(*gpu_, desc);
    return *renderer_;
}

void HeadlessRuntime::resize(int width, int height) {
    stage_.setSize(width, height, desc_.fullScreenWidth > 0 ? desc_.fullScreenWidth : width,
                   desc_.fullScreenHeight > 0 ? desc_.fullScreenHeight : height);
}

void HeadlessRuntime::runFrame(double stepMs) {
    clock_.advance(stepMs);
    if (renderer_) renderer_->frame(stage_.width(), stage_.height());
    profiler_.endFrame();
    ++frames_;
}

void HeadlessRuntime::runFrames(int64_t n, double stepMs) {
    for (int64_t i = 0; i < n; ++i) runFrame(stepMs);
}

RunResult HeadlessRuntime::run(const RunOptions& options, double stepMs) {
    ScriptPlayer player(options.script);
    RunResult result;
    quitRequested_ = false;
    while (!quitRequested_ && (options.frames == 0 || result.frames < options.frames)) {
        player.dispatchUpTo(result.frames, stage_);
        runFrame(stepMs);
        ++result.frames;
    }
    quit();
    return result;
}

}  // namespace platform::headless
