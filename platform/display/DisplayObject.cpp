#include "platform/display/DisplayObject.h"

#include <algorithm>

namespace display {

void DisplayObject::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

Sprite::~Sprite() {
    for (auto* c : children_) c->parent_ = nullptr;
}

void Sprite::addChild(DisplayObject* child) {
    addChildAt(child, children_.size());
}

void Sprite::addChildAt(DisplayObject* child, size_t index) {
    if (!child) return;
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

}  // namespace display
