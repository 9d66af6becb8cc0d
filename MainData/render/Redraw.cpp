// redraw: the state of the world into the quads of one frame, in a fixed order (camera and culling
// first, then the finger arrows, the food batches, the snakes, the border band and the score line).
// It runs after the simulation with vfr = 0, so its easings move by a fixed step per call.
#include <cmath>
#include <string>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/QuadBatch.h"

namespace zozi {

void MyZoziPutta::redraw() {
    updateViewRects();
    drawFingerArrows();
    refreshFoodBatches();

    drawSnakeLabels();
    // Second pass: newer snakes sit at the front of `snakes`, so walking from the back puts them on top.
    for (size_t i = snakes.size(); i-- > 0;) {
        MyZozi& sk = *snakes[i];
        if (!sk.iiv) continue;
        layoutSegments(sk);
        drawSnake(sk);
    }

    drawBorder();
    drawScoreLine();
}

void MyZoziPutta::drawSnakeLabels() {
    if (snake_batch) snake_batch->reset();
    if (snake_add_batch) snake_add_batch->reset();
    const bool labels = dummyMultiplayer() && snake_batch;
    for (size_t i = snakes.size(); i-- > 0;) {
        MyZozi& sk = *snakes[i];
        // In view when any body point, as drawn, lies in the body view rectangle; the newest points
        // are the likeliest, so the walk starts there.
        sk.iiv = false;
        for (size_t k = sk.pts.size(); k-- > 0;) {
            const MybussDari& p = *sk.pts[k];
            if (inBodyView(p.xx + p.fx, p.yy + p.fy)) {
                sk.iiv = true;
                break;
            }
        }
        // Name labels go in before any body, so every body covers them.
        if (!labels || sk.na <= 0) continue;
        const Number tx = sk.xx, ty = sk.yy + 30 + 13 * sk.sc;
        if (tx >= bpx1 - 100 && tx <= bpx2 + 100 && ty >= bpy1 && ty <= bpy2) {
            if (onlineMatchOn())
                drawOnlineName(sk, tx, ty);
            else
                drawText(sk.nick, snake_batch, tx, ty, 16, sk.cs, 0.8 * sk.na * (1 - sk.dead_amt), 1);
        }
    }
}

// The radius the border's band is laid out by: a match's world of radius grd has its border at grd98
// and keeps the game's own spacing; an online arena's border moves with its population, and grd98 is
// the server's last word on it while grd stays the world's frame.
Number MyZoziPutta::borderBandRadius() const {
    return onlineMatchOn() ? grd98 : grd;
}

bool MyZoziPutta::borderInView() const {
    return std::fabs(borderBandRadius() - view_dist) < 4000;
}

std::array<MyZoziPutta::BorderQuad, MyZoziPutta::kBorderQuads> MyZoziPutta::borderQuads() const {
    std::array<BorderQuad, kBorderQuads> out;
    for (Int k = 0; k < kBorderQuads; ++k) {
        const Number j = -2000 + 100 * k;
        const Number a = view_ang + j / borderBandRadius();
        out[static_cast<size_t>(k)] = {grd + std::cos(a) * grd98, grd + std::sin(a) * grd98, a};
    }
    return out;
}

void MyZoziPutta::drawBorder() {
    // Quads of 1200 x 240 units about 98 apart along the circle of radius grd98: one dark band
    // outside the playable disc, over about 4000 units of arc around the camera, over the snakes.
    if (!border_ii || !snake_batch || !borderInView()) return;
    display::Image& im = *border_ii;
    im.scaleX = im.scaleY = 20;
    for (const BorderQuad& q : borderQuads()) {
        im.x = q.x;
        im.y = q.y;
        im.rotation = q.ang;
        snake_batch->addImage(im);
    }
}

void MyZoziPutta::drawScoreLine() {
    // The request waits while there is no rank to show (the skin chooser, the menu).
    if (!wumsts || rank <= 0 || snake_count <= 0 || !snake) return;
    wumsts = false;
    if (!length_batch) return;
    length_batch->reset();
    // The batch's origin is the screen's bottom-left corner: y = -475 is 5 units below the top edge.
    score_text = "Score: ";
    score_text += std::to_string(playerScore());
    drawText(score_text, length_batch, 4, -475, 20, 0xFFFFFF, 1, 0);
    score_text = "Rank: ";
    score_text += std::to_string(rank);
    // On a 16:9 screen the rank stands at 370 (multiplayer) or 750 and the heading at 720. On other
    // screens the multiplayer rank keeps its distance from the centre and the others theirs from the
    // right edge, so the heading stays over the leaderboard column and nothing leaves the screen.
    const Number fromRight = mww - kWideScreenUnits;
    if (dummyMultiplayer()) {
        drawText(score_text, length_batch, mww / 2 - (kWideScreenUnits / 2 - 370), -475, 20, 0xFFFFFF, 1, 0);
        drawText("TOP PLAYERS", length_batch, 720 + fromRight, -475, 15, 0xFFFFFF, 1, 0);
        if (onlineMatchOn()) drawOnlineHud();
    } else {
        drawText(score_text, length_batch, 750 + fromRight, -475, 20, 0xFFFFFF, 1, 0);
    }
}

}  // namespace zozi
