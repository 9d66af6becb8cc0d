// The segment layout: the chain of curves through a snake's points, sampled in quarter steps, cut at
// the smoothed length, with a disc every `sep` units and the tail tip at the last sample.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/RedrawFixture.h"

namespace render_test {
namespace {

// A straight body along -x behind a head at (hx, hy): the first curve runs from the head to the
// midpoint between it and the newest point (21 units), every later one 42 units between midpoints.
struct StraightBody : ::testing::Test {
    Scene s;
    zozi::SnakePtr sk;
    Number hx = 0, hy = 0;

    void SetUp() override {
        s.clearBots();
        hx = s.c.snake->xx + 300;
        hy = s.c.snake->yy + 50;
        sk = s.addSnake(9, hx, hy, 0, 6);
        s.c.redraw();  // rectangles around the player's head; the body lies inside
        sk->sep = sk->wsep = 8.5;
    }
};

TEST_F(StraightBody, TheBodyEndsAtItsFractionalLength) {
    struct Case {
        Number chl, fchl, cfl;
        Number tail;  // distance of the tail tip behind the head
    } cases[] = {
        // R starts at 3.3: three curves whole; on the fourth R is 0.05 after the first sample and -0.2
        // after the second, so the third sample is pulled back to 0.2 of its step (105 + 21 + 2.1).
        {0, 0, 2.3, 128.1},
        // Phase 0.1: samples at t = 0.15, 0.4, ... and R = 3.05; the second sample of the fourth curve
        // is pulled back (105 + 6.3 + 2.1). Only the sum chl + fchl counts.
        {0.1, 0, 2.3, 113.4},
        {0.05, 0.05, 2.3, 113.4},
        // A whole number of points: R reaches exactly 0 after the fourth curve's last sample, so the
        // walk ends one sample later on the fifth, at its first sample.
        {0, 0, 3, 147 + 10.5},
    };
    for (const Case& k : cases) {
        sk->chl = k.chl;
        sk->fchl = k.fchl;
        sk->cfl = k.cfl;
        s.c.layoutSegments(*sk);
        const auto& segs = s.c.segs;
        const Int n = s.c.sgp;
        ASSERT_GE(n, 3);
        EXPECT_DOUBLE_EQ(segs[0].x, hx);
        EXPECT_DOUBLE_EQ(segs[0].y, hy);
        EXPECT_DOUBLE_EQ(segs[0].ang, 0);
        EXPECT_NEAR(segs[n - 1].x, hx - k.tail, 1e-9) << k.cfl << " " << k.chl;
        EXPECT_NEAR(segs[n - 1].y, hy, 1e-9);
        // Discs about every 8.5 units in between (short steps are measured with the distance table),
        // facing along the walk, towards the tail.
        for (Int j = 1; j + 1 < n; ++j) {
            EXPECT_NEAR(segs[j - 1].x - segs[j].x, 8.5, 0.1) << j;
            EXPECT_NEAR(std::fabs(segs[j].ang), M_PI, 1e-12);
            EXPECT_TRUE(segs[j].iiv);
        }
        EXPECT_LT(segs[n - 2].x - segs[n - 1].x, 8.6);
        EXPECT_EQ(n, static_cast<Int>(std::floor(k.tail / 8.5 * 10.5 / 10.53)) + 2) << k.cfl;
    }
}

TEST_F(StraightBody, SpacingEasesTowardsItsTargetAndThePoolIsReused) {
    sk->cfl = 5.5;
    s.c.layoutSegments(*sk);
    const Int longest = s.c.sgc;
    EXPECT_EQ(longest, s.c.sgp);
    sk->cfl = 1;
    sk->sep = 9;
    s.c.layoutSegments(*sk);
    EXPECT_NEAR(sk->sep, 9 - 0.003, 1e-12);
    EXPECT_EQ(s.c.sgc, longest);  // kept, not shrunk
    EXPECT_LT(s.c.sgp, longest);
    sk->sep = 8.5 - 0.001;
    s.c.layoutSegments(*sk);
    EXPECT_DOUBLE_EQ(sk->sep, 8.5);  // never passes it
}

TEST_F(StraightBody, SegmentsOutsideTheBodyRectangleAreNotDrawn) {
    // Bend the body out of view: the tail points far right of the rectangle.
    sk->cfl = 5.5;
    for (auto& p : sk->pts) p->yy = s.c.bpy2 + 400;
    sk->pts.back()->yy = hy;
    s.c.layoutSegments(*sk);
    Int in = 0, out = 0;
    for (Int j = 0; j < s.c.sgp; ++j) (s.c.segs[j].iiv ? in : out) += 1;
    EXPECT_GT(in, 0);
    EXPECT_GT(out, 0);
    for (Int j = 0; j < s.c.sgp; ++j)
        EXPECT_EQ(s.c.segs[j].iiv, s.c.inBodyView(s.c.segs[j].x, s.c.segs[j].y));
}

}  // namespace
}  // namespace render_test
