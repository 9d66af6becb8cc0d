// The world's food and leaderboard on screen: the moving pellets of each frame, the sector batches
// (made when the world reports a new sector batch, filled as pellets settle, rebuilt when one leaves),
// and the top ten rows of the leaderboard.
#include <string>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/QuadBatch.h"

namespace zozi {

namespace {

inline bool insideRect(Number x, Number y, Number x1, Number y1, Number x2, Number y2) {
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

}  // namespace

void MyZoziPutta::addFoodQuad(display::QuadBatch* batch, Int cv, Int cv2, Number x, Number y, Number alpha,
                              Number scale) {
    if (!batch || cv < 0 || static_cast<size_t>(cv) >= per_color_imgs.size()) return;
    const auto& imgs = per_color_imgs[static_cast<size_t>(cv)].imgs;
    if (cv2 < 0 || static_cast<size_t>(cv2) >= imgs.size() || !imgs[static_cast<size_t>(cv2)]) return;
    display::Image& im = *imgs[static_cast<size_t>(cv2)];
    im.x = x;
    im.y = y;
    im.scaleX = im.scaleY = scale;
    im.alpha = alpha;
    batch->addImage(im);
}

void MyZoziPutta::updateFood() {
    World::updateFood();
    drawFood();
}

void MyZoziPutta::drawFood() {
    if (has_moving_food) {
        has_moving_food = false;
        if (moving_food_batch) moving_food_batch->reset();
    }
    for (const MovingPellet& m : moving_food) {
        if (insideRect(m.x, m.y, fpx1, fpy1, fpx2, fpy2)) {
            addFoodQuad(moving_food_batch, m.cv, m.cv2, m.x, m.y, m.alpha, m.scale);
            has_moving_food = true;
        }
    }

    for (const SettledPellet& s : settled_food) {
        MyBusstems& b = *s.batch;
        if (!b.batch) {
            auto qb = std::make_unique<display::QuadBatch>();
            qb->visible = false;
            qb->touchable = false;
            qb->blendMode = display::BlendMode::Additive;
            b.batch = qb.get();
            if (food_layer) food_layer->addChild(qb.get());
            food_quad_batches.push_back(std::move(qb));
        }
        b.batch->x = b.xx;  // the batch may serve another sector than before
        b.batch->y = b.yy;
        addFoodQuad(b.batch, s.cv, s.cv2, s.x, s.y, 1, s.scale);
    }
    settled_food.clear();
}

void MyZoziPutta::clearFood() {
    World::clearFood();
    if (moving_food_batch) moving_food_batch->reset();
    has_moving_food = false;
    for (auto& b : food_batches) {
        if (b->batch) {
            b->batch->reset();
            b->batch->visible = false;
        }
    }
}

void MyZoziPutta::refreshFoodBatches() {
    for (auto& b : food_batches) {
        if (b->regenerating) {
            if (b->batch) b->batch->reset();
            any_regenerating = true;
        }
    }
    if (!any_regenerating) return;
    for (Int i = foods_cm1; i >= 0; --i) {
        const Mydtem& p = *foods[static_cast<size_t>(i)];
        if (p.fr == 1 && !p.eaten && p.food_batch && p.food_batch->regenerating) {
            addFoodQuad(p.food_batch->batch, p.cv, p.cv2, p.rx - p.food_batch->xx, p.ry - p.food_batch->yy, 1,
                        1.35 * (p.sz / 16 + 0.2));
        }
    }
    for (auto& b : food_batches) {
        b->regenerating = false;
        if (b->used && b->count == 0) {
            b->used = false;
            b->shown = false;
            if (b->batch) b->batch->visible = false;
        }
    }
    any_regenerating = false;
}

void MyZoziPutta::stepLeaderboard() {
    if (World::stepLeaderboard()) drawLeaderboardRows();
}

void MyZoziPutta::updateLeaderboard() {
    World::updateLeaderboard();
    drawLeaderboardRows();
}

void MyZoziPutta::drawLeaderboardRows() {
    if (!highscore_batch) return;
    highscore_batch->reset();
    // The top ten from the highest value down. A single-player match lays them out beyond the right
    // edge of the screen: kept up to date, never seen.
    const bool shown = dummyMultiplayer();
    const Number x_rank = shown ? 60 : 700, x_name = shown ? 80 : 800, x_value = shown ? 173 : 1730;
    const Int len = static_cast<Int>(fake_top.size());
    for (Int row = 1; row <= 10 && row <= len; ++row) {
        const FakeEntry& e = *fake_top[static_cast<size_t>(len - row)];
        const Number y = 10 + 14 * (row - 1) + (shown ? 15 : 0);
        const Number alpha = &e == fake_me ? 1 : 0.9;
        std::string rank_text = std::to_string(row);  // short texts stay inside the string: no allocation
        rank_text += '.';
        drawText(rank_text, highscore_batch, x_rank, y, 11, 0xFFFFFF, alpha);
        drawText(e.n, highscore_batch, x_name, y, 11, 0xFFFFFF, alpha, 0, 125);
        drawText(std::to_string(fakeScore(e.v)), highscore_batch, x_value, y, 11, 0xFFFFFF, alpha, 2);
    }
}

}  // namespace zozi
