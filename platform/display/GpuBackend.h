#pragma once
// What the renderer needs from the GPU side: the desktop's GL ES 2 backend (gl/GlBackend.h), or the
// recording backend of the tests and benchmarks (recording/RecordingBackend.h). Backends are created
// by the runtime; the game never sees one. All calls come from the one game thread, with the backend's
// context current. The defaults make a null backend: handles are counted out and nothing is drawn.
#include <cstddef>
#include <cstdint>

#include "platform/display/DisplayObject.h"

namespace draw {
class Bitmap;
}

namespace display {

using GpuHandle = uint32_t;  // 0 is no object

// Vertices hold at most this many quads per draw: index chunks stay within 16-bit indices.
inline constexpr int kMaxQuadsPerDraw = 16384;

// One draw: `quadCount` quads of `buffer` from quad `firstQuad` on (vertices as display::Vertex, four
// per quad, corners in order top left, top right, bottom right, bottom left).
struct DrawCall {
    GpuHandle buffer = 0;
    GpuHandle texture = 0;
    BlendMode blend = BlendMode::Normal;
    float matrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty: vertex positions to target pixels
    float alpha = 1;                       // multiplies every vertex colour
    int firstQuad = 0;
    int quadCount = 0;  // 1 .. kMaxQuadsPerDraw
};

class GpuBackend {
  public:
    virtual ~GpuBackend() = default;
    // Starts a frame on a target of the given size in pixels, cleared to the given 0xRRGGBB colour.
    virtual void beginFrame(int widthPx, int heightPx, unsigned clearColor) = 0;
    // Finishes the frame (the runtime presents it afterwards).
    virtual void endFrame() = 0;

    // A texture from straight-alpha ARGB pixels, stored premultiplied; mipmapped when asked and the size
    // allows it. Returns 0 when it could not be made.
    virtual GpuHandle createTexture(const draw::Bitmap& bitmap, bool mipmaps);
    virtual void destroyTexture(GpuHandle texture) {}
    virtual GpuHandle createBuffer() { return ++next_; }
    virtual void destroyBuffer(GpuHandle buffer) {}
    // Gives the buffer room for `bytes`; what it held is gone.
    virtual void allocateBuffer(GpuHandle buffer, size_t bytes) {}
    virtual void updateBuffer(GpuHandle buffer, size_t offset, const void* data, size_t bytes) {}
    virtual void draw(const DrawCall& call) {}
    // The context that held every object is gone and a new one is current: forget all handles and set
    // up the backend's own objects again. The renderer then makes its textures and buffers anew.
    virtual void resetContext() {}
    // The frame just drawn (after endFrame, before presenting) as straight ARGB; false when unsupported.
    virtual bool readPixels(draw::Bitmap& out) { return false; }

  private:
    GpuHandle next_ = 0;
};

}  // namespace display
