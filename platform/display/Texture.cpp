/*
 * Hands a texture's table slot from owner to owner, frees it once, and cuts regions that carry
 * only its id.
 */
#include "platform/display/Texture.h"

#include "platform/display/TextureTable.h"

namespace display {

Texture::Texture(Texture&& other) noexcept
    : table_(std::move(other.table_)), id_(other.id_), width_(other.width_), height_(other.height_) {
    // The id is copied, not moved, so without this `other` would still test true.
    other.id_ = {};
}

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) {
        // Must come before the id is overwritten, or the old slot stays live with no owner.
        release();
        table_ = std::move(other.table_);
        id_ = other.id_;
        width_ = other.width_;
        height_ = other.height_;
        other.id_ = {};
    }
    return *this;
}

Texture::~Texture() {
    release();
}

void Texture::release() {
    if (table_ && id_.valid()) table_->release(id_);
    table_.reset();
    id_ = {};
}

SubTexture Texture::region(double x, double y, double w, double h) const {
    SubTexture s;
    s.texture = id_;
    s.width = w;
    s.height = h;
    // Width 256, x = 64, w = 32 give u0 = 0.25, u1 = 0.375; a zero size skips the division.
    if (width_ > 0 && height_ > 0) {
        s.u0 = static_cast<float>(x / width_);
        s.v0 = static_cast<float>(y / height_);
        s.u1 = static_cast<float>((x + w) / width_);
        s.v1 = static_cast<float>((y + h) / height_);
    }
    return s;
}

}  // namespace display
