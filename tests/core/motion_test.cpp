#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/core/motion_fixture.h"
#include "world/Angles.h"

using namespace zozi;
using motiontest::MotionWorld;

namespace {

std::vector<const MybussDari*> pointers(const MyZozi& sk) {
    std::vector<const MybussDari*> v;
    for (const auto& p : sk.pts) v.push_back(p.get());
    return v;
}

Int dyingRun(const MyZozi& sk) {
    Int n = 0;
    while (n < static_cast<Int>(sk.pts.size()) && sk.pts[n]->dying) ++n;
    return n;
}

}  // namespace

TEST(Turning, EndsExactlyOnTheWantedHeadingTheShortWayRound) {
    struct Case {
        Number from, to;
        Int dir;
    };
    const Case turns[] = {
        {0.4, 0.4 + MyZoziPutta::pih, 2},  // a quarter turn
        {6.1, 0.3, 2},                     // increasing through 0
        {0.2, 6.0, 1},                     // decreasing through 0
        {3.0, 3.0 - MyZoziPutta::pih, 1},
    };
    for (Number units : {1.56, 1.777, 2.028, 2.08, 2.7, 3.3, 5.0, 6.5}) {
        for (const auto& t : turns) {
            MotionWorld w;
            auto sk = w.makeSnake(2, t.from);  // scale 1: the full turn rate
            sk->sp = 0;
            sk->wang = t.to;
            sk->dir = t.dir;
            const Number span = std::fabs(angleDiff(t.to, t.from));
            int frames = 0;
            while (sk->dir != 0 && frames < 1000) {
                w.step(units);
                ++frames;
                const Number left = angleDiff(t.to, sk->ang);
                // Never past the target, never the long way, always a proper heading.
                EXPECT_TRUE(t.dir == 2 ? left >= 0 : left <= 0) << units << " " << t.from << " " << frames;
                EXPECT_LE(std::fabs(left), span);
                EXPECT_GE(sk->ang, 0);
                EXPECT_LT(sk->ang, MyZoziPutta::pi2);
            }
            EXPECT_EQ(sk->ang, t.to) << units << " " << t.from;
            EXPECT_NEAR(frames, span / (w.c.mamu * units), 1.0001) << units;
            w.step(units);
            EXPECT_EQ(sk->ang, t.to);
        }
    }
}

TEST(SpeedRamp, SettlesExactlyOnTheNormalSpeedAndBigSnakesRampSlower) {
    for (Number units : {2.028, 2.7, 6.5}) {
        int framesToFull[2] = {0, 0};
        for (int big = 0; big < 2; ++big) {
            MotionWorld w;
            auto sk = w.makeSnake(big ? 600 : 2);
            sk->sct = big ? 600 : 2;
            w.c.applySnakeScale(*sk);
            sk->accelerating = true;
            while (sk->acceleration_amount < 0.9999 && framesToFull[big] < 1000) {
                w.clock(units);
                w.c.rampSpeeds();
                ++framesToFull[big];
                EXPECT_LE(sk->sp, w.c.nsp3);
                EXPECT_EQ(sk->spang, std::min<Number>(1, sk->sp / w.c.spangdv));
            }
            EXPECT_NEAR(sk->sp, w.c.nsp3, 1e-3);

            // Growing during the boost moves the speed it comes back to.
            sk->sct += 40;
            w.c.applySnakeScale(*sk);
            sk->accelerating = false;
            for (int f = 0; f < 400; ++f) {
                w.clock(units);
                w.c.rampSpeeds();
            }
            EXPECT_EQ(sk->acceleration_amount, 0);
            EXPECT_EQ(sk->sp, sk->normal_speed) << units << " big " << big;
        }
        const double ratio = static_cast<double>(framesToFull[1]) / framesToFull[0];
        EXPECT_NEAR(ratio, 2.525, 0.2) << units;  // g = 1 + 0.305 * 5 at scale 6
    }
}

TEST(PointLaying, MassTurnsIntoLengthOnePointPerLaying) {
    struct Case {
        Number fam;
        Int layings;
        Int grown;
        Number famLeft;
    };
    const Case cases[] = {{1.5, 1, 1, 0.5}, {0.5, 1, 0, 0.5}, {2.3, 2, 2, 0.3}, {2.3, 3, 2, 0.3}};
    for (const auto& k : cases) {
        MotionWorld w;
        auto sk = w.makeSnake(6);
        sk->fam = k.fam;
        w.c.snl(*sk);
        for (Int i = 0; i < k.layings; ++i) {
            ASSERT_GT(w.stepUntilLaid(*sk, 2.7), 0);
            const MybussDari& newest = *sk->pts.back();
            EXPECT_EQ(newest.xx, sk->xx);  // the new point is laid at the head
            EXPECT_EQ(newest.yy, sk->yy);
            EXPECT_EQ(sk->chl, 0);
        }
        EXPECT_EQ(sk->sct, 6 + k.grown) << k.fam;
        EXPECT_NEAR(sk->fam, k.famLeft, 1e-12) << k.fam;
        EXPECT_EQ(dyingRun(*sk), k.layings - k.grown) << k.fam;
        EXPECT_EQ(static_cast<Int>(sk->pts.size()), 6 + k.layings);
        EXPECT_DOUBLE_EQ(sk->tl, sk->sct + std::min<Number>(1, sk->fam));
    }
}

TEST(PointLaying, PulledPointsEaseOnlyOnScreen) {
    MotionWorld w;
    auto shown = w.makeSnake(20, 0.3);
    auto hidden = w.makeSnake(20, 0.3, 1, 16384, 17384);
    shown->iiv = true;
    // Both curve, so the pull moves points sideways as well.
    for (auto* sk : {shown.get(), hidden.get()}) {
        sk->wang = 1.5;
        sk->dir = 2;
        sk->fam = 0.4;
        w.c.snl(*sk);
    }
    ASSERT_GT(w.stepUntilLaid(*shown, 2.08), 0);
    ASSERT_EQ(hidden->ehl, 0);  // both laid in the same frame

    // Out of view: pulled without easing, the phase jumps, the length is the true one.
    for (const auto& p : hidden->pts) {
        EXPECT_EQ(p->eiu, 0);
        EXPECT_EQ(p->fx, 0);
        EXPECT_EQ(p->fy, 0);
    }
    EXPECT_EQ(hidden->ftg, -1);  // idle ring
    EXPECT_EQ(hidden->fchl, 0);
    EXPECT_EQ(hidden->cfl, hidden->tl);

    // On screen every point but the three nearest the head got one entry, and the phase glides.
    const Int n = static_cast<Int>(shown->pts.size());
    for (Int i = 0; i < n; ++i) EXPECT_EQ(shown->pts[i]->eiu, i <= n - 4 ? 1 : 0) << i;
    EXPECT_GT(std::hypot(shown->pts[0]->fx, shown->pts[0]->fy), 0.1);
    EXPECT_EQ(shown->ftg, 42 - w.c.vfrb);  // spread over 42 units, this frame's already taken

    // A rate-2 entry is gone after 46 units; the vectors keep their room.
    shown->fam = 0;
    shown->sp = 0;  // no further layings
    Number lastOffset = std::hypot(shown->pts[0]->fx, shown->pts[0]->fy);
    for (int f = 0; f < 23; ++f) {
        w.step(2.08);
        const Number off = std::hypot(shown->pts[0]->fx, shown->pts[0]->fy);
        EXPECT_LE(off, lastOffset + 1e-12);
        lastOffset = off;
    }
    for (const auto& p : shown->pts) {
        EXPECT_EQ(p->eiu, 0);
        EXPECT_EQ(p->fx, 0);
        EXPECT_EQ(p->fy, 0);
    }
    EXPECT_EQ(shown->pts[0]->exs.size(), 1u);
}

TEST(DyingPoints, LeaveTheTailInOrderAndAreReused) {
    MotionWorld w;
    auto sk = w.makeSnake(30);
    sk->iiv = true;
    sk->fam = 0;
    auto& pool = w.c.points_dp;
    Number units = 0;
    int removed = 0;
    while (removed < 3) {
        const auto before = pointers(*sk);
        const MybussDari* tail = sk->pts.front().get();
        const Int poolBefore = pool.end_pos;
        w.step(3);
        units += 3;
        ASSERT_LT(units, 2000);
        const auto after = pointers(*sk);
        const bool laid = sk->ehl == 0;
        // Nothing is reordered: what is left of the old body comes first, in its old order.
        auto it = before.begin();
        for (size_t i = 0; i + (laid ? 1 : 0) < after.size(); ++i) {
            auto hit = std::find(it, before.end(), after[i]);
            ASSERT_NE(hit, before.end()) << i;
            it = hit + 1;
        }
        if (after.front() != tail) {
            ++removed;
            EXPECT_EQ(after.size() + 1, before.size() + (laid ? 1 : 0));
            EXPECT_FALSE(tail->dying);
            if (!laid) {
                EXPECT_EQ(pool.end_pos, poolBefore + 1);
            }
        }
        const Int run = dyingRun(*sk);
        EXPECT_EQ(run + sk->sct, static_cast<Int>(sk->pts.size()));
        for (size_t i = run; i < sk->pts.size(); ++i) EXPECT_FALSE(sk->pts[i]->dying);
        EXPECT_EQ(sk->sct, 30);
    }
    // About 667 units after it started dying; the first one started at the first laying.
    EXPECT_GT(units, 667);

    // A recycled point starts without easing but keeps the room its vectors had.
    while (pool.get()) {
    }
    auto reused = std::make_unique<MybussDari>();
    reused->exs.assign(3, 5);
    reused->eys.assign(3, 5);
    reused->efs.assign(3, 0);
    reused->ems.assign(3, 2);
    reused->eiu = 2;
    reused->fx = 9;
    reused->da = 2;
    const MybussDari* raw = reused.get();
    pool.add(std::move(reused));
    ASSERT_GT(w.stepUntilLaid(*sk, 3), 0);
    ASSERT_EQ(sk->pts.back().get(), raw);
    EXPECT_EQ(raw->fx, 0);
    EXPECT_EQ(raw->da, 0);
    EXPECT_EQ(raw->exs.size(), 3u);
    EXPECT_EQ(raw->eiu, 0);
}

TEST(Fading, InAfterCreationOutAfterDeathThenRemoved) {
    MotionWorld w;
    auto sk = w.makeSnake(10);
    w.step(2);
    EXPECT_DOUBLE_EQ(sk->alive_amt, 0.03);
    for (int f = 0; f < 40; ++f) w.step(2);
    EXPECT_EQ(sk->alive_amt, 1);

    // 0.02 * 3.125 is exactly 1/16, so 50 units are exactly 16 frames.
    sk->dead = true;
    sk->pts[0]->dying = true;
    sk->wang = 2;
    sk->dir = 2;
    const Number x = sk->xx;
    const Int poolBefore = w.c.points_dp.end_pos;
    for (int f = 0; f < 15; ++f) w.step(3.125);
    ASSERT_EQ(w.c.snakes.size(), 1u);
    EXPECT_EQ(sk->xx, x);          // dead snakes do not move
    EXPECT_NE(sk->ang, 0);         // but still turn
    EXPECT_GT(sk->pts[0]->da, 0);  // and their dying points go on fading
    w.step(3.125);
    EXPECT_TRUE(w.c.snakes.empty());
    EXPECT_EQ(w.c.points_dp.end_pos, poolBefore);  // its points stay with it
}

TEST(PlayerName, ShownFor500UnitsThenFadesOver1000) {
    MotionWorld w;
    w.c.snake = w.makeSnake(2);
    auto& sk = *w.c.snake;
    for (int f = 0; f < 250; ++f) {
        w.clock(2);
        w.c.fadePlayerName();
    }
    EXPECT_EQ(sk.fnfr, 500);
    EXPECT_EQ(sk.na, 1);
    w.clock(2);
    w.c.fadePlayerName();
    EXPECT_DOUBLE_EQ(sk.na, 0.998);
    for (int f = 0; f < 600; ++f) {
        w.clock(2);
        w.c.fadePlayerName();
    }
    EXPECT_EQ(sk.na, 0);
    const Int counted = sk.fnfr;
    w.clock(2);
    w.c.fadePlayerName();
    EXPECT_EQ(sk.fnfr, counted);  // counting stops with the name gone
}

TEST(Boost, SwitchWorksOnlyInAMatchOutsideTheChooser) {
    MotionWorld w;
    w.c.snake = w.makeSnake(2);
    w.c.setAcceleration(true);
    EXPECT_FALSE(w.c.snake->accelerating);
    w.c.single_player = true;
    w.c.choosing_skin = true;
    w.c.setAcceleration(true);
    EXPECT_FALSE(w.c.snake->accelerating);
    w.c.choosing_skin = false;
    w.c.setAcceleration(true);
    EXPECT_TRUE(w.c.snake->accelerating);
    w.c.setAcceleration(false);
    EXPECT_FALSE(w.c.snake->accelerating);
}

TEST(FrameLoop, SnakesStandStillWhileTheChooserIsOpen) {
    MotionWorld w;
    auto sk = w.makeSnake(5);
    sk->wang = 1;
    sk->dir = 2;
    w.c.choosing_skin = true;
    for (int f = 0; f < 5; ++f) w.g.rt.frame(16);
    EXPECT_EQ(sk->xx, 16384);
    EXPECT_EQ(sk->ang, 0);
    w.c.choosing_skin = false;
    w.g.rt.frame(16);
    EXPECT_GT(sk->xx, 16384);
    EXPECT_GT(sk->ang, 0);
}

TEST(PointLaying, ASnakeWithoutPointsMovesButLaysNothing) {
    MotionWorld w;
    auto sk = w.c.newSnake(9, 16384, 16384, 0, 0);
    sk->sp = w.c.nsp1;
    for (int f = 0; f < 40; ++f) w.step(2.7);  // far past one spacing
    EXPECT_GT(sk->xx, 16384 + 42);
    EXPECT_TRUE(sk->pts.empty());
    EXPECT_EQ(sk->sct, 0);
}
