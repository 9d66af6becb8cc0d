/*
 * Stores all four sizes first, then calls the resize listeners only if the drawable width or
 * height changed.
 */
#include "platform/runtime/Stage.h"

namespace platform {

void Stage::setSize(int width, int height, int fullWidth, int fullHeight) {
    const bool changed = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    fullWidth_ = fullWidth;
    fullHeight_ = fullHeight;
    if (changed)
        for (auto& l : resize_) l();
}

}  // namespace platform
