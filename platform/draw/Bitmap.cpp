/*
 * Stores straight-alpha pixels and edits them in place. Fills and copies write the words
 * unchanged, while drawOver premultiplies both sides, blends them and converts back. Regions are
 * clipped before the loops, which therefore index without checking each pixel.
 */
#include "platform/draw/Bitmap.h"

#include <algorithm>

namespace draw {

Bitmap::Bitmap(int width, int height, uint32_t argb)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * height_, argb) {}

void Bitmap::fill(uint32_t argb) {
    std::fill(pixels_.begin(), pixels_.end(), argb);
}

void Bitmap::fillRect(int x, int y, int w, int h, uint32_t argb) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* row = pixels_.data() + static_cast<size_t>(yy) * width_;
        // A rectangle wholly outside on the left or right gives x1 < x0; the maximum turns that
        // into an empty range.
        std::fill(row + x0, row + std::max(x0, x1), argb);
    }
}

void Bitmap::copyPixels(const Bitmap& src, int srcX, int srcY, int w, int h, int dstX, int dstY) {
    // Clip the source region to the source, then the destination region to this bitmap.
    if (srcX < 0) {
        // Cutting the source's left side moves the destination equally: srcX -3, w 10, dstX 5
        // become 0, 7 and 8.
        w += srcX;
        dstX -= srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        h += srcY;
        dstY -= srcY;
        srcY = 0;
    }
    w = std::min(w, src.width_ - srcX);
    h = std::min(h, src.height_ - srcY);
    if (dstX < 0) {
        w += dstX;
        srcX -= dstX;
        dstX = 0;
    }
    if (dstY < 0) {
        h += dstY;
        srcY -= dstY;
        dstY = 0;
    }
    w = std::min(w, width_ - dstX);
    h = std::min(h, height_ - dstY);
    if (w <= 0 || h <= 0) return;
    for (int row = 0; row < h; ++row) {
        const uint32_t* s = src.pixels_.data() + static_cast<size_t>(srcY + row) * src.width_ + srcX;
        std::copy(s, s + w, pixels_.data() + static_cast<size_t>(dstY + row) * width_ + dstX);
    }
}

void Bitmap::drawOver(const Bitmap& src, int dstX, int dstY) {
    const int x0 = std::max(0, dstX), y0 = std::max(0, dstY);
    const int x1 = std::min(width_, dstX + src.width_), y1 = std::min(height_, dstY + src.height_);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t s =
                premultiply(src.pixels_[static_cast<size_t>(y - dstY) * src.width_ + (x - dstX)]);
            uint32_t& dst = pixels_[static_cast<size_t>(y) * width_ + x];
            const uint32_t d = premultiply(dst);
            // With source alpha 128, a destination channel of 255 contributes (255 * 127 + 127) /
            // 255 = 127.
            const uint32_t inv = 255 - (s >> 24);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                out |= std::min<uint32_t>(255, sc + (dc * inv + 127) / 255) << shift;
            }
            // Pixels under a transparent source are rewritten too, so translucent ones may shift
            // by rounding and fully transparent ones become 0.
            dst = unpremultiply(out);
        }
    }
}

// Adding 127 rounds to nearest: 200 at alpha 128 gives 100.
uint32_t premultiply(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    const uint32_t r = ((argb >> 16 & 0xFF) * a + 127) / 255;
    const uint32_t g = ((argb >> 8 & 0xFF) * a + 127) / 255;
    const uint32_t b = ((argb & 0xFF) * a + 127) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// Rounding makes the way back inexact: 100 at alpha 128 gives 199, not 200. The cap covers
// channels larger than their alpha, and alpha 0 returns early to avoid dividing by zero.
uint32_t unpremultiply(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    const auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | un(argb >> 16 & 0xFF) << 16 | un(argb >> 8 & 0xFF) << 8 | un(argb & 0xFF);
}

}  // namespace draw
