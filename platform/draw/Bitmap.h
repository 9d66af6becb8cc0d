#pragma once
// A bitmap of 32-bit ARGB pixels (0xAARRGGBB) with straight, not premultiplied, alpha: the values the
// game reads and writes pixel by pixel. Row-major, the row stride is the width. A Canvas draws into it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace draw {

class Bitmap {
  public:
    Bitmap() = default;
    // A width x height bitmap filled with `argb` (transparent by default). Negative sizes count as 0.
    Bitmap(int width, int height, uint32_t argb = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    // Reads outside the bitmap give 0; writes outside it are ignored.
    uint32_t getPixel32(int x, int y) const {
        return inside(x, y) ? pixels_[static_cast<size_t>(y) * width_ + x] : 0;
    }
    void setPixel32(int x, int y, uint32_t argb) {
        if (inside(x, y)) pixels_[static_cast<size_t>(y) * width_ + x] = argb;
    }

    void fill(uint32_t argb);
    void fillRect(int x, int y, int w, int h, uint32_t argb);  // clipped to the bitmap
    // Replaces the pixels of the region (srcX, srcY, w, h) of `src` at (dstX, dstY), clipped on both sides.
    void copyPixels(const Bitmap& src, int srcX, int srcY, int w, int h, int dstX, int dstY);
    void copyPixels(const Bitmap& src, int dstX, int dstY) {
        copyPixels(src, 0, 0, src.width(), src.height(), dstX, dstY);
    }
    // Composites `src` over this bitmap at (dstX, dstY), unscaled (source-over, straight alpha).
    void drawOver(const Bitmap& src, int dstX, int dstY);

    uint32_t* data() { return pixels_.data(); }
    const uint32_t* data() const { return pixels_.data(); }
    size_t pixelCount() const { return pixels_.size(); }

  private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

// Pixel helpers shared by the drawing backends. `premultiply` maps straight ARGB to premultiplied ARGB
// and `unpremultiply` back (exact for opaque and fully transparent pixels).
uint32_t premultiply(uint32_t argb);
uint32_t unpremultiply(uint32_t argb);

}  // namespace draw
