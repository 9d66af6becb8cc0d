// A match frame goes out in a handful of draw calls, however many sector food batches are visible:
// every picture of the game is on one sheet, so the renderer merges neighbouring batches of the same
// blend into one call.
#include <gtest/gtest.h>

#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "tests/render/GameFixture.h"
#include "tests/render/MatchLayout.h"

namespace {

TEST(RedrawDrawCalls, AFullMatchFrameTakesAtMost16DrawCalls) {
    rendertest::GameFixture g;
    g.frame();  // root created: the art and the atlas
    zozi::MyZoziPutta& c = g.c();
    c.startMatch();
    rendertest::skipMenuFade(c);
    c.snake->sct = 300;  // zoomed out: some twenty sectors in view
    c.gsc = 1.01;
    c.redraw();  // the view rectangles around the player

    // Settled pellets in every sector the food rectangle touches.
    c.clearFood();
    const zozi::Int n = c.sector_size;
    for (zozi::Int sx = zozi::Int(c.fpx1 / n); sx <= zozi::Int(c.fpx2 / n); ++sx) {
        for (zozi::Int sy = zozi::Int(c.fpy1 / n); sy <= zozi::Int(c.fpy2 / n); ++sy) {
            for (int k = 0; k < 4; ++k) {
                auto f = c.newFood(sx * n + 50 + 90 * k, sy * n + 60 + 70 * k, 4 + 3 * k, false, sx + sy + k);
                c.setFoodSector(*f);
                f->fr = 0.9999;
            }
        }
    }
    c.vfr = 1;
    c.updateFood();
    // Bots all around, one boosting, one dying; the player with a held finger arrow.
    for (zozi::Int i = 0; i < 14; ++i) {
        const double a = i * 6.283185307179586 / 14;
        const double x = c.snake->xx + std::cos(a) * 700, y = c.snake->yy + std::sin(a) * 400;
        zozi::PointList body;
        for (int k = 20; k >= 1; --k) {
            auto p = std::make_unique<zozi::MybussDari>();
            p->xx = x - std::cos(a) * 42 * k;
            p->yy = y - std::sin(a) * 42 * k;
            body.push_back(std::move(p));
        }
        auto b = c.newSnake(100 + i, x, y, i * 3, a, &body);
        b->sct = 20;
        b->cfl = 20;
        b->alive_amt = 1;
        c.applySnakeScale(*b, zozi::MyZoziPutta::ScaleSite::Start);
    }
    c.snakes[0]->tsp = c.snakes[0]->msp;
    c.snakes[1]->dead = true;
    c.snakes[1]->dead_amt = 0.5;
    c.fingers.push_back(std::make_unique<zozi::MyZoziVelu>());
    c.fingers.back()->a = 0.8;
    c.fingers.back()->accel_a = 1;
    c.finger_count = 1;
    c.wumsts = true;

    g.frame();
    int shown = 0;
    for (const auto& b : c.food_batches) shown += b->shown;
    EXPECT_GE(shown, 15);
    const display::FrameStats& st = g.renderer().lastFrameStats();
    EXPECT_GT(st.quads, 1000);
    EXPECT_LE(st.drawCalls, 16);
}

}  // namespace
