#pragma once
// The GPU backend on OpenGL ES 2.0 (WebGL 1 compatible): one shader, premultiplied-alpha blending, a
// shared 16-bit index buffer for quads, vertex buffers kept by the renderer's runs. Create it with the
// runtime's GL context current; every call must come with that context current.
#include <cstdint>
#include <memory>

#include "platform/display/GpuBackend.h"

namespace display {

class GlBackend final : public GpuBackend {
  public:
    GlBackend();
    ~GlBackend() override;

    // False when the shaders did not build (the backend then draws nothing).
    bool ok() const;

    void beginFrame(int widthPx, int heightPx, unsigned clearColor) override;
    void endFrame() override;
    GpuHandle createTexture(const draw::Bitmap& bitmap, bool mipmaps) override;
    void destroyTexture(GpuHandle texture) override;
    GpuHandle createBuffer() override;
    void destroyBuffer(GpuHandle buffer) override;
    void allocateBuffer(GpuHandle buffer, size_t bytes) override;
    void updateBuffer(GpuHandle buffer, size_t offset, const void* data, size_t bytes) override;
    void draw(const DrawCall& call) override;
    void resetContext() override;
    bool readPixels(draw::Bitmap& out) override;

  private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace display
