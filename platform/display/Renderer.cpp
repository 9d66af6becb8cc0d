#include "platform/display/Renderer.h"

#include "platform/display/GpuBackend.h"

namespace display {

Renderer::Renderer(GpuBackend& gpu, const RendererDesc& desc) : gpu_(gpu), desc_(desc) {}

void Renderer::frame(int targetWidthPx, int targetHeightPx) {
    if (!rootCreatedFired_) {
        rootCreatedFired_ = true;
        for (auto& l : rootCreated_) l();
    }
    if (!running_) return;
    for (auto& l : enterFrame_) l();
    gpu_.beginFrame(targetWidthPx, targetHeightPx, clearColor);
    // Drawing the tree comes with the display framework.
    gpu_.endFrame();
}

}  // namespace display
