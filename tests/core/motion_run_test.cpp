// A long scripted run of one snake on the headless runtime: steered in circles and back toward the
// centre, fed, boosting now and then, on and off screen, at a fixed 16 ms step. The body's invariants
// are checked after every frame and the end state is hashed against a stored value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/support/StateHash.h"
#include "world/Angles.h"

using namespace zozi;

namespace {

using testing_support::Hasher;

// The body invariants: a dying run at the front, then exactly sct live points, the newest last and
// no farther behind the head than a spacing plus this frame's step; easing bookkeeping in range.
::testing::AssertionResult bodyHolds(const MyZoziPutta& c, const MyZozi& sk, Number tlBeforeStep) {
    const size_t n = sk.pts.size();
    size_t run = 0;
    while (run < n && sk.pts[run]->dying) ++run;
    if (run + static_cast<size_t>(sk.sct) != n)
        return ::testing::AssertionFailure() << run << " dying + " << sk.sct << " live != " << n;
    for (size_t i = run; i < n; ++i)
        if (sk.pts[i]->dying)
            return ::testing::AssertionFailure() << "dying point " << i << " among live ones";
    const MybussDari& newest = *sk.pts.back();
    Number step = sk.sp * c.vfr / 4;
    if (step > sk.msl) step = sk.msl;
    const Number lead = std::hypot(sk.xx - newest.xx, sk.yy - newest.yy);
    if (lead > sk.msl + step + 1e-9) return ::testing::AssertionFailure() << "head " << lead << " ahead";
    if (sk.tl != sk.sct + std::min<Number>(1, sk.fam)) return ::testing::AssertionFailure() << "tl " << sk.tl;
    // Off screen the displayed length is the true one as the step found it (a growth during the step
    // shows from the next frame on).
    if (!sk.iiv && sk.cfl != tlBeforeStep)
        return ::testing::AssertionFailure() << "cfl off screen " << sk.cfl;
    if (sk.fam < 0 || sk.sct < 2) return ::testing::AssertionFailure() << "mass " << sk.fam << " " << sk.sct;
    if (!(sk.ang >= 0 && sk.ang < MyZoziPutta::pi2)) return ::testing::AssertionFailure() << "ang " << sk.ang;
    if (sk.sc < 1 || sk.sc > 6) return ::testing::AssertionFailure() << "sc " << sk.sc;
    for (size_t i = 0; i < n; ++i) {
        const MybussDari& p = *sk.pts[i];
        const size_t room = p.exs.size();
        if (p.eiu < 0 || static_cast<size_t>(p.eiu) > room || p.eys.size() != room || p.efs.size() != room ||
            p.ems.size() != room)
            return ::testing::AssertionFailure() << "easing vectors of point " << i;
        for (Int j = 0; j < p.eiu; ++j)
            if (p.efs[j] < 0 || p.efs[j] >= MyZoziPutta::hfc)
                return ::testing::AssertionFailure() << "easing age " << p.efs[j];
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(MotionRun, TwentyThousandFramesKeepTheBodyWholeAndReplayExactly) {
    platform::headless::HeadlessRuntime rt;
    Zozi host(rt);
    host.seed = 4242;
    host.start();
    MyZoziPutta& c = *host.main;
    c.seedRandom(4242);  // the run's draws do not depend on what the start-up drew

    // The match constants and tables, and the player's snake of ten points at the centre.
    c.single_player = true;
    c.nsp1 = 5.39;
    c.nsp2 = 0.4;
    c.nsp3 = 14;
    c.gsc = 1;
    c.setMscps(411);
    PointList body;
    for (Int i = 0; i < 10; ++i) {
        auto p = std::make_unique<MybussDari>();
        p->xx = c.grd - 42.0 * (10 - i);
        p->yy = c.grd;
        body.push_back(std::move(p));
    }
    c.snake = c.newSnake(1, c.grd, c.grd, 5, 0, &body);
    MyZozi& sk = *c.snake;
    sk.sp = c.nsp1;
    sk.spang = std::min<Number>(1, sk.sp / c.spangdv);
    c.applySnakeScale(sk, MyZoziPutta::ScaleSite::Start);
    c.snl(sk);

    int maxPoints = 0, boostsPaid = 0;
    for (int f = 0; f < 20000; ++f) {
        rt.manualClock().advance(16);
        c.advanceClock();

        // Steering: left circles, then back toward the centre, then right circles.
        const int phase = f % 900;
        if (phase < 500) {
            sk.wang = normAngle(sk.ang - 0.7);
            sk.dir = 1;
        } else if (phase < 700) {
            const Number home = normAngle(std::atan2(c.grd - sk.yy, c.grd - sk.xx));
            const Number d = angleDiff(home, sk.ang);
            sk.wang = home;
            sk.dir = d < 0 ? 1 : d > 0 ? 2 : 0;
        } else {
            sk.wang = normAngle(sk.ang + 0.7);
            sk.dir = 2;
        }
        sk.eang = sk.wang;

        // Boost spells with their cost every 13 frames (about the world tick's 150 ms boost tick).
        c.setAcceleration(f % 1500 >= 200 && f % 1500 < 500);
        if (sk.accelerating && f % 13 == 0) {
            c.payBoost(sk);
            ++boostsPaid;
        }
        // Food now and then while the snake is not too long.
        if (f % 7 == 0 && sk.sct < 400) c.feedSnake(sk, 3 + c.random() * 13);
        // On screen most of the time; the renderer would set this.
        sk.iiv = f % 4000 < 3000;

        const Number tlBeforeStep = sk.tl;
        c.fadePlayerName();
        c.rampSpeeds();
        c.stepSnakes();
        c.vfr = 0;
        c.vfrb = 0;

        ASSERT_EQ(c.snakes.size(), 1u) << "frame " << f;
        ASSERT_TRUE(bodyHolds(c, sk, tlBeforeStep)) << "frame " << f;
        if (static_cast<int>(sk.pts.size()) > maxPoints) maxPoints = static_cast<int>(sk.pts.size());
    }
    // The run went through growth, long bodies, boosts and shrinking.
    EXPECT_GT(maxPoints, 250);
    EXPECT_GT(boostsPaid, 200);
    EXPECT_LT(std::hypot(sk.xx - c.grd, sk.yy - c.grd), c.grd98);

    Hasher h;
    for (Number v : {c.fr,     c.fr2,
                     sk.xx,    sk.yy,
                     sk.ang,   sk.wang,
                     sk.ehang, sk.sp,
                     sk.tsp,   sk.sfr,
                     sk.fam,   sk.tl,
                     sk.cfl,   sk.fl,
                     sk.chl,   sk.fchl,
                     sk.sc,    sk.wsep,
                     sk.rex,   sk.rey,
                     sk.na,    sk.acceleration_amount,
                     sk.ltipx, sk.ltipy})
        h.num(v);
    for (Int v : {sk.sct, sk.dir, sk.edir, sk.fnfr, sk.ftg, sk.fltg, c.points_dp.end_pos}) h.i32(v);
    h.i32(static_cast<Int>(sk.pts.size()));
    for (const auto& p : sk.pts) {
        for (Number v : {p->xx, p->yy, p->fx, p->fy, p->da, p->ebx, p->eby}) h.num(v);
        h.i32(p->eiu);
        h.i32(p->dying);
    }
    // A changed hash means a changed order of work, a changed formula or an uninitialised field:
    // find out which before storing the new number.
    EXPECT_EQ(h.h, 0x329b2c671f54a1c7ull) << std::hex << h.h;
}
