#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/core/FakeRuntime.h"
#include "world/Tables.h"

using namespace zozi;

TEST(Int32Conversion, TruncatesAndWrapsLikeTheGame) {
    struct Case {
        double in;
        Int out;
    };
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, 2147483647},
        {2147483648.0, -2147483647 - 1},
        {4294967296.0 + 5.5, 5},
        {-4294967296.0 - 3.2, -3},
        {-2147483649.0, 2147483647},
        {1e20, 1661992960},
        {NAN, 0},
        {INFINITY, 0},
        {-INFINITY, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(toInt32(c.in), c.out) << c.in;
}

TEST(AngleTables, NegativeAngleWrapsOntoTheCircle) {
    coretest::Game g;
    auto& c = g.c();
    const Int i = angIndex(-0.1, MyZoziPutta::pm2);
    // -1043.03... truncates to -1043, whose low 16 bits are 64493: about 2 pi - 0.1.
    EXPECT_EQ(i, 65536 - 1043);
    EXPECT_NEAR(c.angx[i], std::cos(-0.1), 1e-4);
    EXPECT_NEAR(c.angy[i], std::sin(-0.1), 1e-4);
    EXPECT_EQ(angIndex(MyZoziPutta::pi2 * 3 + 1, MyZoziPutta::pm2), angIndex(1, MyZoziPutta::pm2));
    EXPECT_DOUBLE_EQ(c.angx[16384], std::cos(16384 * MyZoziPutta::plm));
    EXPECT_EQ(c.angx.size(), 65536u);
}

TEST(Ramps, FallAlongAHalfCosineFromOneToZero) {
    coretest::Game g;
    auto& c = g.c();
    for (const auto* r : {&c.lfas, &c.rfas, &c.hfas}) {
        ASSERT_FALSE(r->empty());
        EXPECT_DOUBLE_EQ(r->front(), 1);
        EXPECT_NEAR(r->back(), 0, 1e-15);
        for (size_t i = 1; i < r->size(); ++i) EXPECT_LT((*r)[i], (*r)[i - 1]);
    }
    EXPECT_EQ(c.lfas.size(), 128u);
    EXPECT_EQ(c.rfas.size(), 42u);
    EXPECT_EQ(c.hfas.size(), 92u);
    EXPECT_NEAR(c.rfas[20], 0.5 * (1 - std::cos(std::numbers::pi * 21 / 41)), 1e-15);
}

// A quantity jumps from 0 to 10: quantity + correction stays at 0 at the jump and then glides to 10,
// one slot per whole frame unit, never overshooting; once drained the ring goes idle.
TEST(SmoothingRing, KeepsTheJumpContinuousThenGlidesToTheNewValue) {
    const auto ramp = buildRamp(8);
    std::vector<Number> slots(8, 0);
    Number value = 0;
    Int pos = 3, remaining = 0;  // any start position
    Ring ring{slots, value, pos, remaining};

    ringJump(ring, ramp, 10);
    EXPECT_DOUBLE_EQ(10 + value, 0);
    EXPECT_EQ(remaining, 8);

    ringAdvance(ring, 0);  // no whole unit crossed: nothing moves
    EXPECT_DOUBLE_EQ(10 + value, 0);

    Number last = 10 + value;
    ringAdvance(ring, 1);  // consumes the jump's own slot first
    EXPECT_DOUBLE_EQ(10 + value, 0);
    for (int f = 0; f < 3; ++f) {
        ringAdvance(ring, 2);
        EXPECT_GT(10 + value, last);
        EXPECT_LE(10 + value, 10);
        last = 10 + value;
    }
    ringAdvance(ring, 5);  // only one slot was left
    EXPECT_EQ(remaining, 0);
    EXPECT_NEAR(10 + value, 10, 1e-12);
    ringAdvance(ring, 1);
    EXPECT_EQ(remaining, -1);
    EXPECT_EQ(value, 0);
    for (Number s : slots) EXPECT_NEAR(s, 0, 1e-12);
    EXPECT_EQ(pos, (3 + 8) % 8);
}

// A second jump while the first is still draining is hidden completely: the display goes on exactly as
// the first glide would have, then settles on the final value.
TEST(SmoothingRing, OverlappingJumpsHideTheSecondJump) {
    const auto ramp = buildRamp(6);
    std::vector<Number> slots(6, 0);
    Number value = 0;
    Int pos = 0, remaining = -1;
    Ring ring{slots, value, pos, remaining};
    Number q = 0;
    q += 4, ringJump(ring, ramp, 4);
    ringAdvance(ring, 3);
    const Number nextOfFirstGlide = 4 - 4 * ramp[3];
    q -= 7, ringJump(ring, ramp, -7);
    EXPECT_NEAR(q + value, nextOfFirstGlide, 1e-12);
    ringAdvance(ring, 100);
    EXPECT_NEAR(q + value, q, 1e-12);
}

TEST(PointPool, StacksPointsAndReportsEmpty) {
    MyZoziMarDone pool;
    EXPECT_EQ(pool.get(), nullptr);
    auto a = std::make_unique<MybussDari>();
    auto b = std::make_unique<MybussDari>();
    MybussDari* pa = a.get();
    MybussDari* pb = b.get();
    pool.add(std::move(a));
    pool.add(std::move(b));
    EXPECT_EQ(pool.get().get(), pb);  // last in, first out
    auto back = pool.get();
    EXPECT_EQ(back.get(), pa);
    EXPECT_EQ(pool.get(), nullptr);
    EXPECT_EQ(pool.len, 2);
    EXPECT_EQ(pool.end_pos, 0);
    pool.add(std::move(back));  // reuses slot 0 rather than growing
    EXPECT_EQ(pool.len, 2);
    EXPECT_EQ(pool.end_pos, 1);
}
