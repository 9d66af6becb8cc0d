/*
 * Keeps the parent and child links of the display tree consistent and bakes subtrees into quad
 * batches. Both ends of a link change together in addChildAt() and removeChild(), and the
 * destructors undo links from either side.
 */
#include "platform/display/DisplayObject.h"

#include <algorithm>
#include <cmath>

#include "platform/display/QuadBatch.h"
#include "platform/display/TreeWalk.h"

namespace display {

DisplayObject::~DisplayObject() {
    removeFromParent();
}

draw::Matrix DisplayObject::localMatrix() const {
    double cs = 1, sn = 0;
    if (rotation != 0) {
        cs = std::cos(rotation);
        sn = std::sin(rotation);
    }
    const double a = cs * scaleX, b = sn * scaleX, c = -sn * scaleY, d = cs * scaleY;
    // The translation puts the pivot on (x, y): with x 100, pivotX 10, scaleX 2 and no rotation it
    // is 80, and 2 * 10 + 80 = 100.
    return {a, b, c, d, x - (a * pivotX + c * pivotY), y - (b * pivotX + d * pivotY)};
}

void DisplayObject::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

Sprite::Sprite() : DisplayObject(Kind::Container) {}

Sprite::~Sprite() {
    // The children live on, and a link left behind would have their destructors call into a dead
    // sprite.
    for (auto* c : children_) c->parent_ = nullptr;
    children_.clear();
}

void Sprite::addChild(DisplayObject* child) {
    addChildAt(child, children_.size());
}

void Sprite::addChildAt(DisplayObject* child, size_t index) {
    if (!child || child == this) return;
    // Taken out first, then the index is clamped: re-adding one of three children at 3 leaves two,
    // so it goes in at 2.
    child->removeFromParent();
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->parent_ = this;
}

void Sprite::removeChild(DisplayObject* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    child->parent_ = nullptr;
}

namespace {

// Appends the quads of one source to the baked batches, starting a new batch whenever the texture or
// the blend mode changes.
struct Baker {
    std::vector<std::unique_ptr<QuadBatch>>& out;

    QuadBatch& target(TextureId tex, BlendMode blend) {
        // Only the last batch is compared. Merging into an earlier one would change the drawing
        // order.
        if (out.empty() || out.back()->texture() != tex || out.back()->blendMode != blend) {
            out.push_back(std::make_unique<QuadBatch>());
            out.back()->blendMode = blend;
        }
        return *out.back();
    }

    void image(const Image& img, const draw::Matrix& parent, double parentAlpha, BlendMode blend) {
        target(img.texture.texture, blend).addImage(img, parent, parentAlpha);
    }

    void batch(const QuadBatch& b, const draw::Matrix& world, double alpha, BlendMode blend) {
        if (b.empty()) return;
        target(b.texture(), blend)
            .appendVertices(b.vertices().data(), b.vertices().size(), world, alpha, b.texture());
    }
};

}  // namespace

void Sprite::flatten() {
    std::vector<std::unique_ptr<QuadBatch>> baked;
    Baker baker{baked};
    // The children as seen from the sprite: its own transform, opacity and blend mode stay live.
    for (const DisplayObject* c : children_) walkTree(*c, draw::Matrix{}, 1, false, baker);
    baked_ = std::move(baked);
    flattened_ = true;
}

void Sprite::unflatten() {
    baked_.clear();
    flattened_ = false;
}

}  // namespace display
