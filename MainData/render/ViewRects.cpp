// The camera, the zoom and the view rectangles: the first step of every redraw. The rectangles are
// what the simulation culls with (moving food, far bots) in the frames that follow.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/QuadBatch.h"

namespace zozi {

void MyZoziPutta::updateViewRects() {
    if (!snake) return;  // before the first match everything keeps its defaults

    // The zoom target falls as the player grows: 0.7 up to 20 points, towards 0.35 for long snakes.
    dgsc = 0.35 + 0.35 / std::max<Number>(1, (snake->sct + 16) / 36.0);
    if (gsc != dgsc) {
        if (gsc > 1) {
            gsc = dgsc;  // a match start (1.01) snaps to the target
        } else if (gsc < dgsc) {
            gsc = std::min(dgsc, gsc + 0.0002);
        } else {
            gsc = std::max(dgsc, gsc - 0.0002);
        }
    }

    lvx = view_xx;
    lvy = view_yy;
    view_xx = snake->xx;
    view_yy = snake->yy;
    if (choosing_skin) {
        view_xx -= 104;
        gsc = dgsc = 1;
    }

    view_ang = std::atan2(view_yy - grd, view_xx - grd);
    const Number dx = view_xx - grd, dy = view_yy - grd;
    view_dist = std::sqrt(dx * dx + dy * dy);

    const Number tx = mww2 / gsc, ty = mhh2 / gsc;
    bpx1 = view_xx - (tx + 84);
    bpy1 = view_yy - (ty + 84);
    bpx2 = view_xx + (tx + 84);
    bpy2 = view_yy + (ty + 84);
    fpx1 = view_xx - (tx + 24);
    fpy1 = view_yy - (ty + 24);
    fpx2 = view_xx + (tx + 24);
    fpy2 = view_yy + (ty + 24);
    spx1 = view_xx - (tx + 1500);
    spy1 = view_yy - (ty + 1500);
    spx2 = view_xx + (tx + 1500);
    spy2 = view_yy + (ty + 1500);

    // A used sector batch is shown while its square touches the food view rectangle.
    for (auto& b : food_batches) {
        if (!b->used) continue;
        const bool want = b->xx2 >= fpx1 && b->yy2 >= fpy1 && b->xx <= fpx2 && b->yy <= fpy2;
        if (want != b->shown) {
            b->shown = want;
            if (b->batch) b->batch->visible = want;
        }
    }
}

}  // namespace zozi
