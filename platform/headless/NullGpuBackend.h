#pragma once
// A GPU backend that draws nothing and remembers what it was asked for: headless tests need no GPU.
#include "platform/display/GpuBackend.h"

namespace platform::headless {

class NullGpuBackend final : public display::GpuBackend {
  public:
    void beginFrame(int widthPx, int heightPx, unsigned clearColor) override {
        width = widthPx;
        height = heightPx;
        lastClearColor = clearColor;
    }
    void endFrame() override { ++frames; }

    int frames = 0;  // frames drawn
    int width = 0, height = 0;
    unsigned lastClearColor = 0;
};

}  // namespace platform::headless
