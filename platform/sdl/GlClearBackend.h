#pragma once
// The desktop's GPU backend for now: it clears each frame to the renderer's clear colour and draws
// nothing else. It needs the runtime's GL ES 2 context current. SdlRuntime::createRenderer is the one
// place that makes it, so the full GL renderer can take its place there.
#include "platform/display/GpuBackend.h"

namespace platform::sdl {

class GlClearBackend final : public display::GpuBackend {
  public:
    void beginFrame(int widthPx, int heightPx, unsigned clearColor) override;
    void endFrame() override;
};

}  // namespace platform::sdl
