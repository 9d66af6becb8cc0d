#pragma once
// A GPU backend without a GPU: it keeps buffers in memory and records every draw call of the last
// frame with the quads it would draw, resolved to target pixels. Tests check transforms, batching and
// the game's drawing with it; benchmarks use it to time the renderer's own work.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/display/GpuBackend.h"
#include "platform/display/QuadBatch.h"
#include "platform/draw/Bitmap.h"
#include "platform/draw/Geometry.h"

namespace display {

struct RecordedQuad {
    GpuHandle texture = 0;
    BlendMode blend = BlendMode::Normal;
    std::array<draw::Point, 4> corners;  // target pixels: top left, top right, bottom right, bottom left
    std::array<draw::Point, 4> uvs;
    uint32_t rgba = 0;  // premultiplied colour times the draw's opacity, bytes R, G, B, A
    // The colour as tint and opacity: 0xRRGGBB un-premultiplied, and alpha 0..1.
    uint32_t tint() const;
    double alpha() const { return (rgba >> 24) / 255.0; }
};

struct RecordedDraw {
    DrawCall call;
    std::vector<RecordedQuad> quads;  // empty unless `captureQuads`
};

struct RecordedTexture {
    int width = 0, height = 0;
    bool mipmaps = false;
    int uploads = 0;                             // times this handle's pixels were sent
    std::shared_ptr<const draw::Bitmap> pixels;  // a copy of what was sent, with `keepPixels`
};

class RecordingBackend final : public GpuBackend {
  public:
    void beginFrame(int widthPx, int heightPx, unsigned clearColor) override;
    void endFrame() override {}
    GpuHandle createTexture(const draw::Bitmap& bitmap, bool mipmaps) override;
    void destroyTexture(GpuHandle texture) override;
    GpuHandle createBuffer() override;
    void destroyBuffer(GpuHandle buffer) override;
    void allocateBuffer(GpuHandle buffer, size_t bytes) override;
    void updateBuffer(GpuHandle buffer, size_t offset, const void* data, size_t bytes) override;
    void draw(const DrawCall& call) override;
    void resetContext() override;

    bool captureQuads = true;  // false: count draws only (benchmarks)
    bool keepPixels = false;   // true: every texture keeps a copy of its pixels (tests look at them)

    const std::vector<RecordedDraw>& draws() const { return draws_; }  // of the last frame
    std::vector<RecordedQuad> quads() const;                           // all quads of the last frame
    const std::map<GpuHandle, RecordedTexture>& textures() const { return textures_; }  // live ones
    int frameWidth() const { return width_; }
    int frameHeight() const { return height_; }
    size_t liveBuffers() const { return buffers_.size(); }

  private:
    GpuHandle next_ = 0;
    int width_ = 0, height_ = 0;
    std::map<GpuHandle, RecordedTexture> textures_;
    std::map<GpuHandle, std::vector<Vertex>> buffers_;
    std::vector<RecordedDraw> draws_;
};

}  // namespace display
