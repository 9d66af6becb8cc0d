#pragma once
// Textures on the GPU. A Texture is made by the Renderer from a bitmap and owns its GPU object (RAII,
// move-only); it keeps a share of the bitmap so that a lost GPU context can be recovered by uploading
// it again. A SubTexture is a region of a texture, a plain value: images carry it and the renderer
// checks it against the texture's generation, so a region of a released texture draws nothing.
#include <cstdint>
#include <memory>

namespace display {

struct TextureId {
    uint32_t index = 0;       // slot in the renderer's texture table, 0 = none
    uint32_t generation = 0;  // the slot's generation when the texture was made
    bool valid() const { return index != 0; }
    bool operator==(const TextureId&) const = default;
};

struct TextureOptions {
    // Mipmaps and trilinear filtering (power-of-two sizes only: other sizes get plain bilinear).
    bool mipmaps = false;
};

struct SubTexture {
    TextureId texture;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // the region in texture coordinates
    double width = 0, height = 0;          // the region's size in texture pixels
};

struct TextureTable;

class Texture {
  public:
    Texture() = default;
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    ~Texture();

    // Releases the GPU object now; regions of this texture draw nothing from here on.
    void release();

    explicit operator bool() const { return id_.valid(); }
    TextureId id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The region (x, y, w, h) in pixels; no copy.
    SubTexture region(double x, double y, double w, double h) const;
    SubTexture whole() const { return region(0, 0, width_, height_); }

  private:
    friend class Renderer;
    Texture(std::shared_ptr<TextureTable> table, TextureId id, int w, int h)
        : table_(std::move(table)), id_(id), width_(w), height_(h) {}
    std::shared_ptr<TextureTable> table_;
    TextureId id_;
    int width_ = 0, height_ = 0;
};

}  // namespace display
