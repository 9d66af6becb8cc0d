/*
 * Keeps vertex buffers in memory and turns each draw call into quads as it arrives, so later
 * buffer updates do not alter what was recorded. beginFrame drops the recorded draws, while
 * textures and buffers last until they are destroyed or the context is reset.
 */
#include "platform/display/recording/RecordingBackend.h"

#include <algorithm>
#include <cstring>

#include "platform/draw/Bitmap.h"

namespace display {

// Undoes the premultiplication and swaps the byte order. For rgba 0x80000040, alpha is 128 and red
// 64, which gives (64 * 255 + 64) / 128 = 128, so 0x800000.
uint32_t RecordedQuad::tint() const {
    const uint32_t a = rgba >> 24;
    if (a == 0) return 0;
    const auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return un(rgba & 0xFF) << 16 | un(rgba >> 8 & 0xFF) << 8 | un(rgba >> 16 & 0xFF);
}

void RecordingBackend::beginFrame(int widthPx, int heightPx, unsigned) {
    width_ = widthPx;
    height_ = heightPx;
    draws_.clear();
}

GpuHandle RecordingBackend::createTexture(const draw::Bitmap& bitmap, bool mipmaps) {
    // Textures and buffers share one counter that resetContext leaves running, so a stale handle
    // does not come to name a newer object.
    const GpuHandle h = ++next_;
    textures_[h] = RecordedTexture{bitmap.width(), bitmap.height(), mipmaps, 1, nullptr};
    if (keepPixels) textures_[h].pixels = std::make_shared<const draw::Bitmap>(bitmap);
    return h;
}

void RecordingBackend::destroyTexture(GpuHandle texture) {
    textures_.erase(texture);
}

GpuHandle RecordingBackend::createBuffer() {
    const GpuHandle h = ++next_;
    // The lookup itself inserts an empty buffer, which liveBuffers counts from now on.
    buffers_[h];
    return h;
}

void RecordingBackend::destroyBuffer(GpuHandle buffer) {
    buffers_.erase(buffer);
}

void RecordingBackend::allocateBuffer(GpuHandle buffer, size_t bytes) {
    auto& b = buffers_[buffer];
    // Bytes beyond the last whole vertex are dropped.
    b.assign(bytes / sizeof(Vertex), Vertex{});
}

void RecordingBackend::updateBuffer(GpuHandle buffer, size_t offset, const void* data, size_t bytes) {
    auto& b = buffers_[buffer];
    // Writing past the allocated room is a renderer fault; keep the bytes that fit, as a GPU would fail.
    const size_t room = b.size() * sizeof(Vertex);
    // Also keeps the unsigned `room - offset` below from wrapping.
    if (offset >= room) return;
    std::memcpy(reinterpret_cast<char*>(b.data()) + offset, data, std::min(bytes, room - offset));
}

void RecordingBackend::draw(const DrawCall& call) {
    RecordedDraw d{call, {}};
    if (captureQuads) {
        const auto it = buffers_.find(call.buffer);
        const float* m = call.matrix;
        for (int q = call.firstQuad; it != buffers_.end() && q < call.firstQuad + call.quadCount; ++q) {
            // Stops at the first quad not wholly in the buffer: with 10 vertices, quads 0 and 1
            // are kept and quad 2 would need 12.
            if (static_cast<size_t>(q + 1) * 4 > it->second.size()) break;
            RecordedQuad rq;
            rq.texture = call.texture;
            rq.blend = call.blend;
            for (int k = 0; k < 4; ++k) {
                const Vertex& v = it->second[static_cast<size_t>(q) * 4 + k];
                rq.corners[k] = {m[0] * v.x + m[2] * v.y + m[4], m[1] * v.x + m[3] * v.y + m[5]};
                rq.uvs[k] = {v.u, v.v};
                // The first corner's colour stands for the whole quad.
                if (k == 0) {
                    uint32_t out = 0;
                    for (int shift = 0; shift < 32; shift += 8)
                        out |= static_cast<uint32_t>((v.rgba >> shift & 0xFF) * call.alpha + 0.5f) << shift;
                    rq.rgba = out;
                }
            }
            d.quads.push_back(rq);
        }
    }
    draws_.push_back(std::move(d));
}

void RecordingBackend::resetContext() {
    textures_.clear();
    buffers_.clear();
}

std::vector<RecordedQuad> RecordingBackend::quads() const {
    std::vector<RecordedQuad> all;
    for (const RecordedDraw& d : draws_) all.insert(all.end(), d.quads.begin(), d.quads.end());
    return all;
}

}  // namespace display
