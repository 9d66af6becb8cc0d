#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/motion_fixture.h"

using namespace zozi;
using motiontest::MotionWorld;

// The relative difference, for reference values quoted to a few significant digits.
static double rel(double got, double want) {
    return std::fabs(got - want) / std::fabs(want);
}

TEST(GrowthTables, HoldTheReferenceValuesAndALongTail) {
    MotionWorld w;
    auto& c = w.c;
    ASSERT_EQ(c.fmlts.size(), 2460u);
    ASSERT_EQ(c.fpsls.size(), 2460u);
    EXPECT_EQ(c.fmlts[0], 1);
    EXPECT_LT(rel(c.fmlts[2], 0.9891), 0.5e-4);
    EXPECT_LT(rel(c.fmlts[100], 0.534), 0.5e-3);
    EXPECT_LT(rel(c.fmlts[200], 0.223), 0.5e-3);
    EXPECT_LT(rel(c.fmlts[300], 0.0526), 0.5e-3);
    EXPECT_LT(rel(c.fmlts[410], 1.3148e-6), 0.5e-4);
    EXPECT_EQ(c.fmlts[411], c.fmlts[410]);
    EXPECT_EQ(c.fmlts.back(), c.fmlts[411]);
    EXPECT_EQ(c.fpsls[0], 0);
    EXPECT_EQ(c.fpsls[1], 1);
    EXPECT_EQ(c.fpsls[412], c.fpsls[411]);
    EXPECT_EQ(c.fpsls.back(), c.fpsls[411]);

    // The same size keeps the tables as they are; another size rebuilds them.
    const Number* before = c.fmlts.data();
    c.fmlts[5] = -1;
    c.setMscps(411);
    EXPECT_EQ(c.fmlts.data(), before);
    EXPECT_EQ(c.fmlts[5], -1);
    c.setMscps(300);
    EXPECT_EQ(c.mscps, 300);
    EXPECT_EQ(c.fmlts.size(), 300u + 1 + 2048);
    EXPECT_GT(c.fmlts[5], 0);
}

TEST(Score, MatchesTheReferenceScores) {
    MotionWorld w;
    const struct {
        Int points, score;
    } cases[] = {{2, 10}, {3, 25}, {10, 133}, {50, 845}, {100, 2029}, {200, 6371}, {300, 20245}};
    for (const auto& k : cases) EXPECT_EQ(w.c.scoreOf(k.points, 0), k.score) << k.points << " points";
    // Mass counts toward the next point at that point's price.
    EXPECT_GT(w.c.scoreOf(10, 0.5), w.c.scoreOf(10, 0));
    EXPECT_LT(w.c.scoreOf(10, 0.5), w.c.scoreOf(11, 0));
}

TEST(Score, LengthsPastTheTablesReadTheLastEntry) {
    MotionWorld w;
    // 3000 points lies past the 2460 entries: the read stays inside the table.
    EXPECT_EQ(w.c.scoreOf(3000, 0), w.c.scoreOf(2459, 0));
    EXPECT_EQ(w.c.scoreOf(-5, 0), w.c.scoreOf(0, 0));
    auto sk = w.makeSnake(2);
    sk->sct = 3000;
    sk->fam = 0.5;
    EXPECT_EQ(w.c.massFactor(*sk), w.c.fmlts[410]);  // the ledger's index stops at mscps - 1
}

TEST(SnakeScale, FollowsThePointCount) {
    MotionWorld w;
    const struct {
        Int sct;
        Number sc, lsz, scang, normal_speed;
    } cases[] = {
        {2, 1, 29, 1, 5.79},
        {108, 2, 58, 0.7342, 6.19},
        {532, 6, 174, 0.1542, 7.79},
        {900, 6, 174, 0.1542, 7.79},
    };
    for (const auto& k : cases) {
        auto sk = w.makeSnake(2);
        sk->sct = k.sct;
        sk->sp = 3.3;
        sk->sep = 77;
        w.c.applySnakeScale(*sk);
        EXPECT_DOUBLE_EQ(sk->sc, k.sc) << k.sct;
        EXPECT_DOUBLE_EQ(sk->lsz, k.lsz) << k.sct;
        EXPECT_NEAR(sk->scang, k.scang, 0.5e-4) << k.sct;
        EXPECT_DOUBLE_EQ(sk->normal_speed, k.normal_speed) << k.sct;
        EXPECT_DOUBLE_EQ(sk->ssp, sk->normal_speed);
        EXPECT_DOUBLE_EQ(sk->fsp, sk->ssp + 0.1);
        EXPECT_DOUBLE_EQ(sk->sc13, std::pow(k.sc, 1.3));
        EXPECT_DOUBLE_EQ(sk->wsep, 8.5 * k.sc);
        EXPECT_EQ(sk->sp, 3.3);  // only the speed ramp changes sp
        EXPECT_EQ(sk->sep, 77);  // the plain variant leaves the drawing spacing to the renderer
    }
}

TEST(SnakeScale, CallSiteVariants) {
    MotionWorld w;
    auto sk = w.makeSnake(2);

    // A new snake starts drawing at its target spacing; the floor follows the zoom.
    w.c.gsc = 0.5;
    sk->sep = 1;
    w.c.applySnakeScale(*sk, MyZoziPutta::ScaleSite::Start);
    EXPECT_DOUBLE_EQ(sk->wsep, 9);
    EXPECT_DOUBLE_EQ(sk->sep, 9);

    // The preview keeps scale 1 however long it is.
    w.c.gsc = 1;
    sk->sct = 300;
    w.c.applySnakeScale(*sk, MyZoziPutta::ScaleSite::Preview);
    EXPECT_EQ(sk->sc, 1);
    EXPECT_EQ(sk->sc13, 1);
    EXPECT_EQ(sk->scang, 1);
    EXPECT_EQ(sk->lsz, 29);
    EXPECT_DOUBLE_EQ(sk->normal_speed, 5.79);
    EXPECT_DOUBLE_EQ(sk->wsep, 8.5);
    EXPECT_DOUBLE_EQ(sk->sep, 8.5);
}

TEST(MassLedger, EatingAddsMassByPelletSize) {
    MotionWorld w;
    auto sk = w.makeSnake(2);
    w.c.feedSnake(*sk, 16);
    EXPECT_NEAR(sk->fam, 0.807, 0.5e-3);
    EXPECT_DOUBLE_EQ(sk->tl, 2 + sk->fam);
    sk->fam = 0;
    w.c.feedSnake(*sk, 2);
    EXPECT_NEAR(sk->fam, 0.0126, 0.5e-4);
    // A long snake gains less from the same pellet.
    auto big = w.makeSnake(200);
    w.c.feedSnake(*big, 16);
    EXPECT_NEAR(big->fam, w.c.fmlts[200] * 256 * 25 / 7845, 1e-15);
}

TEST(MassLedger, BoostTicks) {
    struct Case {
        Int points, dyingAtTail;
        Number fam;
        Int sctAfter;
        Number famAfter;
        bool stillBoosting;
    };
    const Case cases[] = {
        {2, 0, 0.1, 2, 0, false},                                    // two points cannot boost
        {2, 0, 0.2, 2, 0.2 - 0.16 * 0.98908, true},                  // enough mass: the boost goes on
        {10, 1, 0.05, 9, 0.05 - 0.16 * 0.9462 + 0.999999999, true},  // a point is given up
    };
    for (const auto& k : cases) {
        MotionWorld w;
        auto sk = w.makeSnake(k.points + k.dyingAtTail);
        for (Int i = 0; i < k.dyingAtTail; ++i) sk->pts[i]->dying = true;
        sk->sct = k.points;
        sk->fam = k.fam;
        sk->accelerating = true;
        w.c.payBoost(*sk);
        EXPECT_EQ(sk->sct, k.sctAfter) << k.points;
        EXPECT_NEAR(sk->fam, k.famAfter, 1e-4) << k.points;
        EXPECT_EQ(sk->accelerating, k.stillBoosting) << k.points;
        EXPECT_DOUBLE_EQ(sk->tl, sk->sct + std::min<Number>(1, sk->fam));
        // The oldest live point starts dying: the dying run grows by one, only when a point was given up.
        Int dying = 0;
        for (const auto& p : sk->pts) dying += p->dying;
        EXPECT_EQ(dying, k.dyingAtTail + (k.points - k.sctAfter)) << k.points;
        EXPECT_EQ(dying + sk->sct, static_cast<Int>(sk->pts.size()));
        if (k.points == 10) {
            EXPECT_TRUE(sk->pts[1]->dying);
        }
    }
}

TEST(Length, SmoothedOnlyWhenSeenAndRedrawsTheScoreLineForThePlayer) {
    MotionWorld w;
    auto& c = w.c;

    // Not drawn yet: the true length is taken as it is, the ring is untouched.
    auto bot = w.makeSnake(10);
    bot->sp = 0;  // standing still: no point is laid in between
    c.wumsts = false;
    bot->fam = 0.5;
    c.snl(*bot);
    EXPECT_DOUBLE_EQ(bot->tl, 10.5);
    EXPECT_EQ(bot->fltg, 0);
    for (Number v : bot->fls) EXPECT_EQ(v, 0);
    w.step(2);
    EXPECT_DOUBLE_EQ(bot->cfl, 10.5);
    EXPECT_FALSE(c.wumsts);

    // The player's snake on screen: cfl keeps its value at the jump, then glides to tl in 128 units.
    auto me = w.makeSnake(10);
    me->sp = 0;
    c.snake = me;
    me->iiv = true;
    w.step(2);
    ASSERT_DOUBLE_EQ(me->cfl, 10);
    me->fam = 3;  // more than a point's worth shows as one point until it is laid
    c.snl(*me);
    EXPECT_TRUE(c.wumsts);
    EXPECT_DOUBLE_EQ(me->tl, 11);
    EXPECT_EQ(me->fltg, 128);
    EXPECT_NEAR(me->tl + me->fl, 10, 1e-12);
    Number last = 10;
    Number units = 0;
    while (units < 126) {
        w.step(2);
        units += 2;
        EXPECT_GE(me->cfl, last - 1e-12);
        EXPECT_LT(me->cfl, 11);
        last = me->cfl;
    }
    for (int i = 0; i < 3; ++i) w.step(2);
    EXPECT_EQ(me->cfl, 11);
    EXPECT_EQ(me->fltg, -1);
}
