// The camera, zoom and view rectangles computed at the start of every redraw, and which sector food
// batches they show.
#include <gtest/gtest.h>

#include "tests/arena/ArenaFixture.h"

namespace arena_test {
namespace {

TEST(ViewRects, ZoomSnapsAtAMatchStartThenEasesAndTheRectanglesFollowTheHead) {
    Arena a;  // the match start left gsc at 1.01 and the fixture's first redraw snapped it
    auto& c = a.c;
    EXPECT_DOUBLE_EQ(c.gsc, 0.7);  // 2 points: target 0.7
    c.snake->sct = 56;
    c.updateViewRects();
    EXPECT_DOUBLE_EQ(c.dgsc, 0.525);
    EXPECT_DOUBLE_EQ(c.gsc, 0.7 - 0.0002);

    c.snake->xx += 100;
    c.updateViewRects();
    EXPECT_EQ(c.view_xx, c.snake->xx);
    EXPECT_EQ(c.lvx, c.snake->xx - 100);
    const Number tx = 427 / c.gsc, ty = 240 / c.gsc;
    EXPECT_NEAR(c.bpx2 - c.view_xx, tx + 84, 1e-9);
    EXPECT_NEAR(c.view_yy - c.fpy1, ty + 24, 1e-9);
    EXPECT_NEAR(c.spx2 - c.view_xx, tx + 1500, 1e-9);
    EXPECT_NEAR(c.view_yy - c.spy1, ty + 1500, 1e-9);
}

TEST(ViewRects, SectorBatchShownWhileItsSquareTouchesTheFoodRectangle) {
    Arena a;
    a.clearWorld();
    auto& c = a.c;
    a.addSnake(1, c.grd, c.grd, 0, 2, true);
    c.updateViewRects();
    // A settled pellet in the sector just right of the view.
    const Int sx = Int(c.fpx2 / 450) + 1;
    auto f = a.addFood(sx * 450 + 10, c.grd);
    a.c.vfr = 5;
    for (Int i = 0; i < 40; ++i) c.updateFood();
    ASSERT_NE(f->food_batch, nullptr);
    zozi::MyBusstems& b = *f->food_batch;
    EXPECT_FALSE(b.shown);
    EXPECT_FALSE(b.batch->visible);
    const Number reach = c.fpx2 - c.snake->xx;
    struct Case {
        Number overlap;  // how far the rectangle reaches into the batch's square
        bool shown;
    };
    for (const Case& k : {Case{0.5, true}, Case{-0.5, false}, Case{300, true}}) {
        c.snake->xx = b.xx - reach + k.overlap;
        c.updateViewRects();
        EXPECT_EQ(b.shown, k.shown) << k.overlap;
        EXPECT_EQ(b.batch->visible, k.shown) << k.overlap;
    }
}

}  // namespace
}  // namespace arena_test
