// The finger arrows of the arrow control, in screen units from the centre (unzoomed): one arrow per
// finger, eased towards its finger, pointing away from the screen centre, with an additive pulse while
// the snake boosts. A released arrow flies off along the heading it had and fades.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/QuadBatch.h"

namespace zozi {

void MyZoziPutta::drawFingerArrows() {
    if (finger_count <= 0) {
        if (had_fingers) {
            if (arrow_batch) arrow_batch->reset();
            if (arrow_add_batch) arrow_add_batch->reset();
            had_fingers = false;
        }
        return;
    }
    if (!snake || snake->dead) {
        finger_count = 0;  // the fingers go with the snake; the arrows are cleared next frame
        return;
    }
    if (arrow_batch) arrow_batch->reset();
    if (arrow_add_batch) arrow_add_batch->reset();
    for (Int i = finger_count - 1; i >= 0; --i) {
        MyZoziVelu& f = *fingers[static_cast<size_t>(i)];
        // Close to its finger the arrow follows softly; far from it, quickly.
        const Number k = std::fabs(f.xx - f.rx) + std::fabs(f.yy - f.ry) < 40 ? 0.2 : 0.6;
        f.rx += (f.xx - f.rx) * k;
        f.ry += (f.yy - f.ry) * k;

        Number x = f.rx, y = f.ry, rot = 0;
        if (f.dead) {
            const Number d = std::pow(f.dead_fr, 2.5);
            x += f.avx * d * 260;
            y += f.avy * d * 260;
            rot = twang;
        } else {
            rot = std::atan2(f.ry, f.rx);
        }
        const Number scale = 0.5 + 0.25 * f.accel_a;
        const auto tint = static_cast<uint32_t>(snake->arrow_color);
        if (arrow_ii && arrow_batch) {
            display::Image& im = *arrow_ii;
            im.x = x;
            im.y = y;
            im.rotation = rot;
            im.scaleX = im.scaleY = scale;
            im.color = tint;
            im.alpha = f.a;
            arrow_batch->addImage(im);
        }
        if (f.accel_a > 0 && arrow_add_ii && arrow_add_batch) {
            display::Image& im = *arrow_add_ii;
            im.x = x;
            im.y = y;
            im.rotation = rot;
            im.scaleX = im.scaleY = scale;
            im.color = tint;
            im.alpha = f.a * f.accel_a * (0.5 + 0.5 * std::cos(f.accel_fr));
            arrow_add_batch->addImage(im);
        }
    }
}

}  // namespace zozi
