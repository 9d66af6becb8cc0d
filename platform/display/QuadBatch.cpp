/*
 * Turns images into four vertices each, with transform and tint already applied, and collects them
 * in a growing array under one texture. The adding methods all reserve room through grow(), which
 * also renews the version, so a changed batch can be told by its number.
 */
#include "platform/display/QuadBatch.h"

#include <algorithm>
#include <cmath>

namespace display {
namespace {

// One counter serves all batches, so two changes never get the same number, even in different
// batches.
uint64_t nextVersion() {
    static uint64_t counter = 0;
    return ++counter;
}

inline uint32_t scaleColor(uint32_t rgba, double alpha) {
    if (alpha >= 1) return rgba;
    // Alpha becomes a factor from 0 to 256, applied to all four bytes because the colours are
    // premultiplied: at 0.5 it is 128, and 255 becomes 127.
    const auto k = static_cast<uint32_t>(std::clamp(alpha, 0.0, 1.0) * 256 + 0.5);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= (((rgba >> shift & 0xFF) * k) >> 8) << shift;
    return out;
}

}  // namespace

// Premultiplies and packs with red in the lowest byte: 0xFF8000 at 0.5 gives 0x80004080.
uint32_t vertexColor(uint32_t rgb, double alpha) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    const auto byte = [a](uint32_t c) { return static_cast<uint32_t>(c * a + 0.5); };
    return byte(rgb >> 16 & 0xFF) | byte(rgb >> 8 & 0xFF) << 8 | byte(rgb & 0xFF) << 16 |
           static_cast<uint32_t>(a * 255 + 0.5) << 24;
}

namespace {

// The image's own matrix (scale about the pivot, rotate, move), then `parent` when given, applied to
// its four corners. Written out: this runs for every quad the game draws.
inline void quadOf(const Image& img, const draw::Matrix* parent, double alpha, Vertex* out) {
    double cs = 1, sn = 0;
    if (img.rotation != 0) {
        // Single precision is plenty for a rotation that ends in float vertices.
        const auto r = static_cast<float>(img.rotation);
        cs = std::cos(r);
        sn = std::sin(r);
    }
    double a = cs * img.scaleX, b = sn * img.scaleX, c = -sn * img.scaleY, d = cs * img.scaleY;
    double tx = img.x - (a * img.pivotX + c * img.pivotY);
    double ty = img.y - (b * img.pivotX + d * img.pivotY);
    if (parent) {
        const draw::Matrix& p = *parent;
        // The products go to new names first, since each of them needs the old values.
        const double na = p.a * a + p.c * b, nb = p.b * a + p.d * b;
        const double nc = p.a * c + p.c * d, nd = p.b * c + p.d * d;
        const double ntx = p.a * tx + p.c * ty + p.tx, nty = p.b * tx + p.d * ty + p.ty;
        a = na, b = nb, c = nc, d = nd, tx = ntx, ty = nty;
    }
    const double w = img.texture.width, h = img.texture.height;
    const uint32_t rgba = vertexColor(img.color, img.alpha * alpha);
    const SubTexture& t = img.texture;
    // Corners run top left, top right, bottom right, bottom left, the order DrawCall expects.
    out[0] = {static_cast<float>(tx), static_cast<float>(ty), t.u0, t.v0, rgba};
    out[1] = {static_cast<float>(a * w + tx), static_cast<float>(b * w + ty), t.u1, t.v0, rgba};
    out[2] = {static_cast<float>(a * w + c * h + tx), static_cast<float>(b * w + d * h + ty), t.u1, t.v1,
              rgba};
    out[3] = {static_cast<float>(c * h + tx), static_cast<float>(d * h + ty), t.u0, t.v1, rgba};
}

}  // namespace

void imageQuad(const Image& img, const draw::Matrix& parent, double alpha, Vertex* out) {
    quadOf(img, &parent, alpha, out);
}

void transformVertices(const Vertex* in, size_t count, const draw::Matrix& m, double alpha, Vertex* out) {
    for (size_t i = 0; i < count; ++i) {
        const Vertex& v = in[i];
        out[i] = {static_cast<float>(m.a * v.x + m.c * v.y + m.tx),
                  static_cast<float>(m.b * v.x + m.d * v.y + m.ty), v.u, v.v, scaleColor(v.rgba, alpha)};
    }
}

void QuadBatch::touch() {
    version_ = nextVersion();
}

// Returns room for n vertices, which the caller must fill before the next grow(), as a resize
// moves the array. storage_.size() is the room and count_ the part in use: with 64 full, four more
// resize it to 128.
Vertex* QuadBatch::grow(size_t n) {
    if (count_ + n > storage_.size())
        storage_.resize(std::max({count_ + n, storage_.size() * 2, size_t{64}}));
    Vertex* at = storage_.data() + count_;
    count_ += n;
    touch();
    return at;
}

void QuadBatch::reset() {
    // An already empty batch keeps its version. Otherwise the storage stays for reuse.
    if (count_ == 0 && !texture_.valid()) return;
    count_ = 0;
    texture_ = {};
    touch();
}

void QuadBatch::addImage(const Image& image) {
    // The first image sets the texture. Later ones are not checked, so the caller must keep to the
    // same texture until reset().
    if (count_ == 0) texture_ = image.texture.texture;
    quadOf(image, nullptr, 1, grow(4));
}

void QuadBatch::addImage(const Image& image, const draw::Matrix& parent, double alpha) {
    if (count_ == 0) texture_ = image.texture.texture;
    quadOf(image, &parent, alpha, grow(4));
}

void QuadBatch::appendVertices(const Vertex* vertices, size_t count, const draw::Matrix& m, double alpha,
                               TextureId texture) {
    // Returns before touch(), so adding nothing leaves texture and version alone.
    if (count == 0) return;
    if (count_ == 0) texture_ = texture;
    transformVertices(vertices, count, m, alpha, grow(count));
}

}  // namespace display
