/*
 * Turns the overlay into one textured image, redone only when its signature changes. The
 * constructor hangs a hidden image on the renderer's overlay sprite and has update() run on every
 * frame event.
 */
#include "platform/common/OverlayPresenter.h"

#include <cmath>

#include "platform/draw/Bitmap.h"

namespace platform {

OverlayPresenter::OverlayPresenter(display::Renderer& renderer, const NativeOverlay& overlay,
                                   const Clock& clock)
    : renderer_(renderer), overlay_(overlay), clock_(clock) {
    image_.visible = false;
    renderer_.overlay().addChild(&image_);
    renderer_.addEnterFrameListener([this] { update(); });
}

OverlayPresenter::~OverlayPresenter() {
    image_.removeFromParent();
}

void OverlayPresenter::update() {
    const double now = clock_.nowMs();
    const uint64_t sig = overlay_.signature(now);
    // 0 in shown_ means nothing has been shown yet, so the first frame always goes on.
    if (sig == shown_ && shown_ != 0) return;
    shown_ = sig;

    // The box the items cover, whole pixels, no larger than the target can show.
    const draw::Rect b = overlay_.bounds();
    // Rounded outwards and cut at 0 and at four times the viewport: x -5.5 with width 20 gives 0
    // to 15.
    const double x1 = std::max(0.0, std::floor(b.x)), y1 = std::max(0.0, std::floor(b.y));
    const double x2 = std::min<double>(renderer_.desc().viewportWidth * 4.0, std::ceil(b.x + b.width));
    const double y2 = std::min<double>(renderer_.desc().viewportHeight * 4.0, std::ceil(b.y + b.height));
    if (b.width <= 0 || b.height <= 0 || x2 <= x1 || y2 <= y1) {
        image_.visible = false;
        texture_.release();
        return;
    }
    auto bitmap = std::make_shared<draw::Bitmap>(static_cast<int>(x2 - x1), static_cast<int>(y2 - y1));
    overlay_.draw(*bitmap, x1, y1, now);
    texture_ = renderer_.createTexture(bitmap);
    image_.texture = texture_.whole();
    image_.x = x1;
    // The bitmap was drawn with (x1, y1) as its origin, so the image must sit there.
    image_.y = y1;
    image_.visible = static_cast<bool>(texture_);
}

}  // namespace platform
