#pragma once
// A controller on the fake runtime with the match constants and the 411 growth tables, plus snakes
// laid out straight behind their heads, and a frame clock the test drives by hand.
#include <cmath>

#include "tests/core/FakeRuntime.h"
#include "world/Tables.h"

namespace motiontest {

using namespace zozi;

struct MotionWorld {
    coretest::Game g;
    MyZoziPutta& c;

    MotionWorld() : c(g.c()) {
        c.nsp1 = 5.39;  // the match's speeds
        c.nsp2 = 0.4;
        c.nsp3 = 14;
        c.gsc = 1;
        c.setMscps(411);
    }

    // A snake of n points on a straight line behind its head at (x, y) facing `ang`, the newest point
    // `lead` behind the head, set up the way the game sets up a fresh bot.
    SnakePtr makeSnake(Int n, Number ang = 0, Number lead = 1, Number x = 16384, Number y = 16384) {
        PointList body;
        for (Int i = 0; i < n; ++i) {
            auto p = std::make_unique<MybussDari>();
            const Number back = lead + 42.0 * (n - 1 - i);
            p->xx = x - std::cos(ang) * back;
            p->yy = y - std::sin(ang) * back;
            body.push_back(std::move(p));
        }
        SnakePtr sk = c.newSnake(100 + static_cast<Int>(c.snakes.size()), x, y, 0, ang, &body);
        sk->sp = c.nsp1;
        sk->spang = std::min<Number>(1, sk->sp / c.spangdv);
        sk->fam = 0;
        c.applySnakeScale(*sk, MyZoziPutta::ScaleSite::Start);
        c.snl(*sk);
        return sk;
    }

    // The clock part of a frame of `units` frame units (vfr, vfrb, vfrb2 as the frame clock sets them).
    void clock(Number units) { c.countFrameUnits(units); }

    // One frame of the snake step for every snake.
    void step(Number units) {
        clock(units);
        c.stepSnakes();
    }

    // Steps until the snake lays its next point (pts grows or a tail point starts dying); returns the
    // number of frames taken, or -1 after 200 frames without a laying.
    int stepUntilLaid(MyZozi& sk, Number units) {
        for (int f = 1; f <= 200; ++f) {
            step(units);
            if (sk.ehl == 0) return f;  // ehl drops to 0 only at a laying
        }
        return -1;
    }
};

}  // namespace motiontest
