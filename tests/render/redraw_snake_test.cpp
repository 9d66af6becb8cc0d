// Drawing the snakes: the order of shadows, body discs and eyes, the stripe colours, the boost and
// death glows; and the score line of the HUD.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/RedrawFixture.h"

namespace render_test {
namespace {

struct OneSnake : ::testing::Test {
    Scene s;
    zozi::SnakePtr sk;

    void SetUp() override {
        // The camera keeps following the player's head, but only the test snake is in the list.
        s.clearBots();
        s.c.snakes.clear();
        sk = s.addSnake(9, s.c.view_xx + 100, s.c.view_yy, 0, 6, 15);  // skin 15: colours 0..8 in turn
        sk->sep = sk->wsep;
        sk->cfl = 5.2;
        sk->rex = 1.5;
        sk->rey = -2;
    }
    void draw() {
        s.c.redraw();
        ASSERT_TRUE(sk->iiv);
    }
};

TEST_F(OneSnake, ShadowsBodyAndEyesGoInTheirOrder) {
    draw();
    const Int n = s.c.sgp;
    const auto q = quadsOf(s.snake_batch);
    const Int head = std::min<Int>(8, n - 1) + 1;
    ASSERT_EQ(static_cast<Int>(q.size()), head + (n - 2) + n + 4);
    size_t i = 0;
    // Head-end shadows from segment min(8, n - 1) down to the head, fading towards the tail.
    for (Int j = head - 1; j >= 0; --j, ++i) {
        EXPECT_EQ(q[i].region, kShadow);
        EXPECT_NEAR(q[i].alpha, 0.4 * (1 - j / 9.0), 1.0 / 255);
        EXPECT_NEAR(q[i].cx, s.c.segs[j].x, 0.01);
    }
    // Tail to head: the shadow two places nearer the head, then the disc, in the stripe colour and
    // the brightness wave.
    for (Int j = n - 1; j >= 0; --j) {
        if (j >= 2) {
            EXPECT_EQ(q[i].region, kShadow);
            EXPECT_NEAR(q[i].alpha, j - 2 < 9 ? 0.4 * (j - 2) / 9.0 : 0.4, 1.0 / 255);
            ++i;
        }
        const Int w = j % 12;
        EXPECT_EQ(q[i].region, kBody + (j % 9) * 7 + (w < 6 ? w : 11 - w)) << j;
        EXPECT_NEAR(q[i].w, 29 * sk->sc, 0.01);  // 29 units across at scale 1
        EXPECT_NEAR(q[i].alpha, 1, 1e-9);
        ++i;
    }
    // Eyes on top: two whites, then two pupils, 6 units ahead of the head and 6.5 / 6 to its sides.
    const Number sc = sk->sc;
    const Number ahead[] = {6 * sc, 6 * sc, 6 * sc + 0.5 + sk->rex * sc, 6 * sc + 0.5 + sk->rex * sc};
    const Number side[] = {-(6 * sc + 0.5), 6 * sc + 0.5, -6 * sc + sk->rey * sc, 6 * sc + sk->rey * sc};
    for (int k = 0; k < 4; ++k, ++i) {
        EXPECT_EQ(q[i].region, kEye);
        EXPECT_NEAR(q[i].w, (k < 2 ? 12 : 7) * sc, 0.01);
        EXPECT_NEAR(q[i].cx, sk->xx + ahead[k], 0.01) << k;
        EXPECT_NEAR(q[i].cy, sk->yy + side[k], 0.01) << k;
    }
    EXPECT_TRUE(quadsOf(s.snake_add).empty());  // no glow while cruising and alive
}

TEST_F(OneSnake, AtFullBoostShadowsVanishAndTheLightRunsAlongTheBody) {
    sk->tsp = sk->msp;  // full strength
    sk->sfr = 1.3;
    draw();
    for (const Quad& q : quadsOf(s.snake_batch)) {
        if (q.region == kShadow) {
            EXPECT_EQ(q.alpha, 0);
        }
    }
    const auto glow = quadsOf(s.snake_add);
    ASSERT_EQ(static_cast<Int>(glow.size()), (s.c.sgp + 2) / 3);  // every third segment
    Int j = (s.c.sgp - 1) / 3 * 3;
    for (const Quad& q : glow) {
        EXPECT_EQ(q.region, kGlow + j % 9);
        EXPECT_NEAR(q.alpha, 0.5 + 0.5 * std::cos(j / 4.0 - 1.3), 1.0 / 255 + 1e-4) << j;
        EXPECT_NEAR(q.w, 1.5 * 96 * 29 * sk->sc / 64.0, 0.01);
        j -= 3;
    }
}

TEST(RedrawDeath, GlowFactorRisesAndFallsOnceOverTheFade) {
    struct Case {
        Number dead_amt, F;
    } cases[] = {
        {0, 0}, {0.5, 0.6}, {1, 0}, {0.1, (0.3 + 0.3 * std::fabs(std::sin(M_PI / 2))) * std::sin(M_PI / 10)}};
    for (const Case& k : cases)
        EXPECT_NEAR(zozi::MyZoziPutta::deathGlow(k.dead_amt), k.F, 1e-12) << k.dead_amt;
}

TEST_F(OneSnake, ADyingSnakeFlaresInItsMainColour) {
    sk->dead = true;
    sk->dead_amt = 0.5;
    draw();
    const auto glow = quadsOf(s.snake_add);
    ASSERT_EQ(static_cast<Int>(glow.size()), (s.c.sgp + 2) / 3);
    Int j = (s.c.sgp - 1) / 3 * 3;
    for (const Quad& q : glow) {
        EXPECT_EQ(q.region, kGlow + sk->cv);
        EXPECT_NEAR(q.alpha, 0.6 * (0.6 + 0.4 * std::cos(j / 4.0 - 7.5)), 1.0 / 255 + 1e-4) << j;
        EXPECT_NEAR(q.w, 96 * 29 * sk->sc / 64.0, 0.01);  // no 1.5 factor
        j -= 3;
    }
    for (const Quad& q : quadsOf(s.snake_batch)) {
        if (q.region >= kBody && q.region < kGlow) {
            EXPECT_NEAR(q.alpha, 0.25, 1.0 / 255);  // (1 - 0.5)^2
        }
    }
}

TEST(RedrawScore, NoScoreLineWhileThereIsNoRank) {
    Scene s;
    auto& c = s.c;
    s.length.addImage(s.myloc);  // what the line showed before
    c.wumsts = true;
    c.rank = 0;
    c.redraw();
    EXPECT_TRUE(c.wumsts);  // the request waits
    EXPECT_EQ(s.length.numQuads(), 1);

    c.rank = 12;
    c.redraw();
    EXPECT_FALSE(c.wumsts);
    EXPECT_EQ(s.length.numQuads(), 0);  // emptied for the new line
    // Drawn once, then left as it is until the next request.
    s.length.addImage(s.myloc);
    c.redraw();
    EXPECT_EQ(s.length.numQuads(), 1);
}

}  // namespace
}  // namespace render_test
