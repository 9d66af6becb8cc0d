/*
 * Checks what newSnake builds and registers. It settles the skin number, takes over a list of body
 * points when given one, sets the starting speeds and angles, and enters the snake in both the
 * ordered list and the map by id. Expected positions and counts are worked out from the arguments
 * passed in.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/FakeRuntime.h"

using namespace zozi;

TEST(NewSnake, FoldsSkinNumbersAboveTheChooserExcept42) {
    coretest::Game g;
    struct Case {
        Int asked, applied;
    };
    // The expected results are remainders by 40: 44 gives 4 and 1000 gives 0, while 42 is kept
    // because it has a sequence of its own.
    const Case cases[] = {{44, 4}, {42, 42}, {40, 0}, {41, 1}, {39, 39}, {1000, 0}};
    for (const auto& k : cases) {
        auto sk = g.c().newSnake(7, 100, 200, k.asked, 0);
        EXPECT_EQ(sk->rcv, k.applied) << k.asked;
        EXPECT_EQ(sk->rbcs, &g.c().rbcs_pre[k.applied]) << k.asked;  // shared, not copied
    }
}

TEST(NewSnake, On_iOS_Skin42ShowsTheStripesOfSkin2) {
    coretest::FakeRuntime rt;
    Zozi host(rt);
    MyZoziPutta c(rt, &host, false, /*is_android=*/false, /*is_kindle=*/false, true);
    ASSERT_TRUE(c.is_ios);
    auto sk = c.newSnake(1, 0, 0, 42, 0);
    // The requested number stays 42; only the stripes differ, a single colour 2 instead of the
    // 32-entry sequence.
    EXPECT_EQ(sk->rcv, 42);
    EXPECT_EQ(sk->rbl, 1);
    EXPECT_EQ(sk->cv, 2);
}

TEST(NewSnake, TakesTheBodyAndDoesNotCountADyingTailPoint) {
    coretest::Game g;
    for (bool firstDying : {false, true}) {
        PointList body;
        for (int i = 0; i < 5; ++i) body.push_back(std::make_unique<MybussDari>());
        body.front()->dying = firstDying;
        // The address is taken before the call because newSnake empties the list; finding it again
        // afterwards shows that the points were moved, not copied.
        MybussDari* tail = body.front().get();
        auto sk = g.c().newSnake(3, 0, 0, 0, 0, &body);
        EXPECT_EQ(sk->sct, firstDying ? 4 : 5);
        EXPECT_DOUBLE_EQ(sk->tl, sk->sct);
        ASSERT_EQ(sk->pts.size(), 5u);
        EXPECT_EQ(sk->pts.front().get(), tail);
        EXPECT_TRUE(body.empty());
    }
    PointList none;
    EXPECT_EQ(g.c().newSnake(4, 0, 0, 0, 0, &none)->sct, 0);  // an empty body has no first point
}

TEST(NewSnake, RegistersAtTheFrontAndSetsItsStartState) {
    coretest::Game g;
    auto& c = g.c();
    auto a = c.newSnake(5, 1000, 2000, 3, 1.0);
    auto b = c.newSnake(-9, 0, 0, 3, 0);
    ASSERT_EQ(c.snakes.size(), 2u);
    // The newest snake comes first, so creating one shifts the index of those already there.
    EXPECT_EQ(c.snakes[0], b);
    EXPECT_EQ(c.snakes[1], a);
    EXPECT_EQ(c.os.at("s5"), a);
    EXPECT_EQ(c.os.at("s-9"), b);

    // The tip starts 14.5 units from the snake's position along its angle.
    EXPECT_DOUBLE_EQ(a->ltipx, 1000 + std::cos(1.0) * 14.5);
    EXPECT_DOUBLE_EQ(a->ltipy, 2000 + std::sin(1.0) * 14.5);
    EXPECT_TRUE(a->hlt);
    EXPECT_DOUBLE_EQ(a->ssp, 4.75);
    EXPECT_DOUBLE_EQ(a->fsp, 4.85);
    EXPECT_DOUBLE_EQ(a->normal_speed, 4.75);
    EXPECT_DOUBLE_EQ(a->msp, 12);
    EXPECT_DOUBLE_EQ(a->sep, 8.5);
    EXPECT_DOUBLE_EQ(a->sp, 2);
    EXPECT_DOUBLE_EQ(a->wang, 1.0);
    EXPECT_DOUBLE_EQ(a->ehang, 1.0);
    EXPECT_EQ(a->fchls.size(), 42u);
    EXPECT_EQ(a->fls.size(), 128u);
}
