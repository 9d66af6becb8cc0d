// The camera, the zoom and the view rectangles: the first step of every redraw. The rectangles are
// what the simulation culls with (moving food, far bots) in the frames that follow. Also the
// own-location dot of the HUD, which follows the same head once a second.
#include <algorithm>
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/QuadBatch.h"

namespace zozi {

Number MyZoziPutta::zoomTarget(Int sct) {
    return 0.35 + 0.35 / std::max<Number>(1, (sct + 16) / 36.0);
}

void MyZoziPutta::grsz() {
    if (!gameholder_layer) return;
    gameholder_layer->scaleX = gsc;
    gameholder_layer->scaleY = gsc;
}

bool MyZoziPutta::inBodyView(Number x, Number y) const {
    return x >= bpx1 && x <= bpx2 && y >= bpy1 && y <= bpy2;
}

void MyZoziPutta::updateViewRects() {
    if (!snake) return;  // before the first match everything keeps its defaults

    dgsc = zoomTarget(snake->sct);
    if (gsc != dgsc) {
        if (gsc > 1) {
            gsc = dgsc;  // a match start leaves 1.01 here: the first frame shows the target at once
        } else if (gsc < dgsc) {
            gsc = std::min(dgsc, gsc + 0.0002);
        } else {
            gsc = std::max(dgsc, gsc - 0.0002);
        }
        grsz();
    }

    // The camera sits exactly on the head of the player's snake (online, after a death, on its killer's).
    lvx = view_xx;
    lvy = view_yy;
    const MyZozi& eye = watch_snake ? *watch_snake : *snake;
    view_xx = eye.xx;
    view_yy = eye.yy;
    if (choosing_skin) {
        // The preview snake stands right of the centre, beside the chooser's controls, at zoom 1. The
        // layer takes the 1 at the next call; the rectangles below use it already.
        view_xx -= 104;
        gsc = dgsc = 1;
    }
    if (game_layer) {
        game_layer->x = -view_xx;
        game_layer->y = -view_yy;
    }

    // The background moves with the world, modulo one tile; one correction per call is enough since
    // the camera never jumps by more than a tile between frames of a match.
    bgx -= view_xx - lvx;
    bgy -= view_yy - lvy;
    if (bgx > bgw2) {
        bgx -= bgw;
    } else if (bgx < -bgw2) {
        bgx += bgw;
    }
    if (bgy > bgh2) {
        bgy -= bgh;
    } else if (bgy < -bgh2) {
        bgy += bgh;
    }
    if (bg_layer) {
        bg_layer->x = bgx;
        bg_layer->y = bgy;
    }

    const Number dx = view_xx - grd, dy = view_yy - grd;
    view_ang = std::atan2(dy, dx);
    view_dist = std::sqrt(dx * dx + dy * dy);

    // Half the screen in world units; each rectangle adds its own margin.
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

void MyZoziPutta::moveOwnLocationDot() {
    if (!snake || ctm - locu_mtm <= 1000) return;
    locu_mtm = ctm;
    if (!myloc_ii) return;
    // The world disc maps onto a disc of radius 37 centred 47 units right of and below the map corner.
    myloc_ii->x = 47 + mmx + 37 * (snake->xx - grd) / grd;
    myloc_ii->y = 47 + mmy + 37 * (snake->yy - grd) / grd;
}

}  // namespace zozi
