#pragma once
// A batch of textured quads drawn together: one texture and one blend mode (its own `blendMode`).
// addImage copies an image's current transform, tint and opacity into one quad, so a single Image
// serves for any number of quads; the image need not be in the display tree. The batch's texture is
// the texture of the first image added after reset(). Quads keep the batch's capacity across resets,
// so refilling a batch every frame allocates nothing once it has been as full as it gets.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/Image.h"

namespace display {

// One corner of a quad as the GPU gets it: position in the batch's units, texture coordinates, and the
// premultiplied colour (tint times opacity) as bytes R, G, B, A.
struct Vertex {
    float x, y;
    float u, v;
    uint32_t rgba;
};

class QuadBatch : public DisplayObject {
  public:
    QuadBatch() : DisplayObject(Kind::Batch) {}

    void reset();
    void addImage(const Image& image);
    // The image as seen through `parent` (the image's parent space into the batch's), with its opacity
    // multiplied by `alpha`.
    void addImage(const Image& image, const draw::Matrix& parent, double alpha);
    // Quads given as vertices (four per quad), moved through `m` and with their colours scaled by
    // `alpha`; the batch takes `texture` when it is empty.
    void appendVertices(const Vertex* vertices, size_t count, const draw::Matrix& m, double alpha,
                        TextureId texture);

    int numQuads() const { return static_cast<int>(count_ / 4); }
    bool empty() const { return count_ == 0; }
    TextureId texture() const { return texture_; }
    std::span<const Vertex> vertices() const { return {storage_.data(), count_}; }
    // Changes on every reset or addition; equal versions mean equal quads.
    uint64_t version() const { return version_; }

  private:
    void touch();
    Vertex* grow(size_t n);
    std::vector<Vertex> storage_;  // room kept across resets; the first count_ are in use
    size_t count_ = 0;
    TextureId texture_;
    uint64_t version_ = 0;
};

// Premultiplied vertex colour of a tint and an opacity (clamped to 0..1).
uint32_t vertexColor(uint32_t rgb, double alpha);
// The quad of `image` seen through `parent`, its opacity times `alpha`, into four vertices.
void imageQuad(const Image& image, const draw::Matrix& parent, double alpha, Vertex* out);
// `count` vertices moved through `m`, colours scaled by `alpha` (0..1), into `out`.
void transformVertices(const Vertex* in, size_t count, const draw::Matrix& m, double alpha, Vertex* out);

}  // namespace display
