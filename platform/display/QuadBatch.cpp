#include "platform/display/QuadBatch.h"

#include <algorithm>
#include <cmath>

namespace display {
namespace {

uint64_t nextVersion() {
    static uint64_t counter = 0;
    return ++counter;
}

inline uint32_t scaleColor(uint32_t rgba, double alpha) {
    if (alpha >= 1) return rgba;
    const auto k = static_cast<uint32_t>(std::clamp(alpha, 0.0, 1.0) * 256 + 0.5);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= (((rgba >> shift & 0xFF) * k) >> 8) << shift;
    return out;
}

}  // namespace

uint32_t vertexColor(uint32_t rgb, double alpha) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    const auto byte = [a](uint32_t c) { return static_cast<uint32_t>(c * a + 0.5); };
    return byte(rgb >> 16 & 0xFF) | byte(rgb >> 8 & 0xFF) << 8 | byte(rgb & 0xFF) << 16 |
           static_cast<uint32_t>(a * 255 + 0.5) << 24;
}

void imageQuad(const Image& img, const draw::Matrix& parent, double alpha, Vertex* out) {
    // The image's own matrix (scale about the pivot, rotate, move), written out: this runs for every
    // quad the game draws.
    double cs = 1, sn = 0;
    if (img.rotation != 0) {
        cs = std::cos(img.rotation);
        sn = std::sin(img.rotation);
    }
    const double la = cs * img.scaleX, lb = sn * img.scaleX, lc = -sn * img.scaleY, ld = cs * img.scaleY;
    const double ltx = img.x - (la * img.pivotX + lc * img.pivotY);
    const double lty = img.y - (lb * img.pivotX + ld * img.pivotY);
    const double a = parent.a * la + parent.c * lb, b = parent.b * la + parent.d * lb;
    const double c = parent.a * lc + parent.c * ld, d = parent.b * lc + parent.d * ld;
    const double tx = parent.a * ltx + parent.c * lty + parent.tx;
    const double ty = parent.b * ltx + parent.d * lty + parent.ty;
    const double w = img.texture.width, h = img.texture.height;
    const uint32_t rgba = vertexColor(img.color, img.alpha * alpha);
    const SubTexture& t = img.texture;
    out[0] = {static_cast<float>(tx), static_cast<float>(ty), t.u0, t.v0, rgba};
    out[1] = {static_cast<float>(a * w + tx), static_cast<float>(b * w + ty), t.u1, t.v0, rgba};
    out[2] = {static_cast<float>(a * w + c * h + tx), static_cast<float>(b * w + d * h + ty), t.u1, t.v1,
              rgba};
    out[3] = {static_cast<float>(c * h + tx), static_cast<float>(d * h + ty), t.u0, t.v1, rgba};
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

void QuadBatch::reset() {
    if (vertices_.empty() && !texture_.valid()) return;
    vertices_.clear();
    texture_ = {};
    touch();
}

void QuadBatch::addImage(const Image& image) {
    if (vertices_.empty()) texture_ = image.texture.texture;
    const size_t n = vertices_.size();
    vertices_.resize(n + 4);
    imageQuad(image, draw::Matrix{}, 1, &vertices_[n]);
    touch();
}

void QuadBatch::addImage(const Image& image, const draw::Matrix& parent, double alpha) {
    if (vertices_.empty()) texture_ = image.texture.texture;
    const size_t n = vertices_.size();
    vertices_.resize(n + 4);
    imageQuad(image, parent, alpha, &vertices_[n]);
    touch();
}

void QuadBatch::appendVertices(const Vertex* vertices, size_t count, const draw::Matrix& m, double alpha,
                               TextureId texture) {
    if (count == 0) return;
    if (vertices_.empty()) texture_ = texture;
    const size_t n = vertices_.size();
    vertices_.resize(n + count);
    transformVertices(vertices, count, m, alpha, &vertices_[n]);
    touch();
}

}  // namespace display
