// The spawn test of a new body through the grid of the bodies gives what testing every point gives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "world/World.h"

using namespace zozi;

namespace {

class Draws final : public RandomSource {
  public:
    Number next() override { return static_cast<Number>(rng() >> 11) * 0x1.0p-53; }
    std::mt19937_64 rng{3};
};

}  // namespace

TEST(BodyPointNear, TheGridAgreesWithEveryPointTested) {
    Draws draws;
    World w(draws);
    w.buildStripeTable();
    w.setMatchConstants();
    // Winding bodies around the centre, some with a dying tail, one dead.
    for (Int k = 0; k < 25; ++k) {
        PointList body;
        Number x = w.grd + (draws.next() - 0.5) * 6000, y = w.grd + (draws.next() - 0.5) * 6000;
        Number a = draws.next() * 6.28;
        const Int n = 2 + static_cast<Int>(draws.next() * 120);
        for (Int i = 0; i < n; ++i) {
            a += (draws.next() - 0.5) * 0.6;
            x += std::cos(a) * 42;
            y += std::sin(a) * 42;
            body.push_back(w.takePoint(x, y, 0, 0));
            body.back()->dying = i < 3;
        }
        SnakePtr s = w.newSnake(10 + k, x, y, k % 9, a, &body);
        s->dead = k == 7;
    }
    w.body_index.build(w.snakes, 2 * w.grd, 161, false);
    int near = 0;
    for (int q = 0; q < 4000; ++q) {
        const Number x = w.grd + (draws.next() - 0.5) * 7000, y = w.grd + (draws.next() - 0.5) * 7000;
        w.body_index.live = false;
        const bool plain = w.bodyPointNear(x, y, 160);
        w.body_index.live = true;
        EXPECT_EQ(w.bodyPointNear(x, y, 160), plain) << x << ", " << y;
        near += plain;
    }
    w.body_index.live = false;
    EXPECT_GT(near, 100);  // the points do come near bodies, and far from them
    EXPECT_LT(near, 3900);
}
