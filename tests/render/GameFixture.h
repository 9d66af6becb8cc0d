#pragma once
// The game started as the host starts it, on the headless runtime with a GPU backend of the test's
// choosing (recording by default, or the GL backend on the shared offscreen context).
#include <functional>
#include <memory>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/display/recording/RecordingBackend.h"
#include "platform/headless/HeadlessRuntime.h"

namespace rendertest {

struct GameFixture {
    using MakeGpu = std::function<std::unique_ptr<display::GpuBackend>()>;

    explicit GameFixture(MakeGpu makeGpu = nullptr, int width = 1280, int height = 720)
        : rt(platform::headless::HeadlessDesc{
              .width = width, .height = height, .gpu = makeGpu ? makeGpu : MakeGpu([this] {
                                                    auto g = std::make_unique<display::RecordingBackend>();
                                                    recording = g.get();
                                                    return std::unique_ptr<display::GpuBackend>(std::move(g));
                                                })}),
          host(rt) {
        host.seed = 1;
        host.start();
    }

    zozi::MyZoziPutta& c() { return *host.main; }
    display::Renderer& renderer() { return *c().renderer; }
    void frame() { rt.runFrame(16); }

    display::RecordingBackend* recording = nullptr;  // set when the recording backend is in use
    platform::headless::HeadlessRuntime rt;
    Zozi host;
};

}  // namespace rendertest
