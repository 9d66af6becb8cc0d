#pragma once
// The one walk of the display tree, shared by the frame's drawing and by Sprite::flatten, so that a
// baked subtree draws exactly as the live one did. In tree order it skips hidden and fully transparent
// objects (with everything below them), multiplies opacity down the tree, composes each object's local
// matrix with its parent's, and makes additive blending stick to a whole subtree. The visitor gets:
//   image(const Image&, const draw::Matrix& parent, double parentAlpha, BlendMode)
//       a loose image, seen through its parent's matrix at its parent's opacity (the image's own
//       transform and opacity are applied by whoever makes its quad);
//   batch(const QuadBatch&, const draw::Matrix& world, double alpha, BlendMode)
//       a batch, or one baked batch of a flattened sprite, with its units-to-root matrix and opacity.
// The walk allocates nothing; the visitor is a template parameter so its calls inline.
#include "platform/display/DisplayObject.h"
#include "platform/display/Image.h"
#include "platform/display/QuadBatch.h"

namespace display {

template <class Visitor>
void walkTree(const DisplayObject& o, const draw::Matrix& parent, double parentAlpha, bool additive,
              Visitor& visit) {
    if (!o.visible) return;
    const double alpha = parentAlpha * o.alpha;
    if (alpha <= 0) return;
    additive = additive || o.blendMode == BlendMode::Additive;
    const BlendMode blend = additive ? BlendMode::Additive : BlendMode::Normal;
    switch (o.kind()) {
        case DisplayObject::Kind::Image:
            visit.image(static_cast<const Image&>(o), parent, parentAlpha, blend);
            break;
        case DisplayObject::Kind::Batch:
            visit.batch(static_cast<const QuadBatch&>(o), o.localMatrix().then(parent), alpha, blend);
            break;
        case DisplayObject::Kind::Container: {
            const auto& s = static_cast<const Sprite&>(o);
            const draw::Matrix world = o.localMatrix().then(parent);
            if (s.isFlattened()) {
                for (const auto& b : s.flattenedBatches())
                    visit.batch(*b, world, alpha,
                                additive || b->blendMode == BlendMode::Additive ? BlendMode::Additive
                                                                                : BlendMode::Normal);
            } else {
                for (const DisplayObject* c : s.children()) walkTree(*c, world, alpha, additive, visit);
            }
            break;
        }
        case DisplayObject::Kind::Other:
            break;
    }
}

}  // namespace display
