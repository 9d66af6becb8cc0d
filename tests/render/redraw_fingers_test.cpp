// The finger arrows: easing towards the finger, a released arrow flying off, the boost pulse, and the
// arrows dropped with the snake.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/RedrawFixture.h"

namespace render_test {
namespace {

zozi::MyZoziVelu& addFinger(zozi::MyZoziPutta& c, Number x, Number y) {
    c.fingers.push_back(std::make_unique<zozi::MyZoziVelu>());
    zozi::MyZoziVelu& f = *c.fingers.back();
    f.xx = f.rx = x;
    f.yy = f.ry = y;
    f.a = 0.85;
    c.finger_count = static_cast<Int>(c.fingers.size());
    c.had_fingers = true;
    return f;
}

// Rotation of a recorded quad from its top edge.
double rotationOf(const display::QuadBatch& b, size_t quad) {
    const auto& v = b.vertices();
    return std::atan2(v[quad * 4 + 1].y - v[quad * 4].y, v[quad * 4 + 1].x - v[quad * 4].x);
}

TEST(RedrawFingers, ArrowsEaseFlyOffWhenReleasedAndGoWithTheSnake) {
    Scene s;
    auto& c = s.c;
    zozi::MyZoziVelu& held = addFinger(c, 60, 80);
    held.rx = 40;  // 20 away: eases a fifth of the way
    held.accel_a = 1;
    held.accel_fr = 0.7;
    zozi::MyZoziVelu& gone = addFinger(c, 100, 0);
    gone.dead = true;
    gone.dead_fr = 0.5;
    gone.avx = 0;
    gone.avy = 1;
    c.twang = 1.0;
    c.redraw();

    const auto q = quadsOf(s.arrows);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_DOUBLE_EQ(held.rx, 44);
    // Drawn from the last finger to the first. The released one flies 260 x dead_fr^2.5 along the
    // heading it had and turns with the present heading.
    const Number fly = 260 * std::pow(0.5, 2.5);
    const Number w = 84 * 0.5;
    EXPECT_NEAR(rotationOf(s.arrows, 0), 1.0, 1e-5);
    EXPECT_NEAR(q[0].w, w, 1e-4);
    EXPECT_NEAR(q[0].alpha, 0.85, 1.0 / 255);
    // The held one points away from the centre, grown by its boost glow.
    EXPECT_NEAR(rotationOf(s.arrows, 1), std::atan2(80, 44), 1e-5);
    EXPECT_NEAR(q[1].w, 84 * 0.75, 1e-4);
    // Pivot 42 px behind the middle of the arrow: the quad's centre is 41 px ahead of it along the arrow.
    EXPECT_NEAR(q[0].cx, 100 + 41 * 0.5 * std::cos(1.0), 1e-3);
    EXPECT_NEAR(q[0].cy, fly + 41 * 0.5 * std::sin(1.0), 1e-3);
    const auto add = quadsOf(s.arrows_add);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_NEAR(add[0].alpha, 0.85 * (0.5 + 0.5 * std::cos(0.7)), 1.0 / 255);

    held.rx = -100;  // far from its finger: eases by 0.6
    c.redraw();
    EXPECT_NEAR(held.rx, -100 + 160 * 0.6, 1e-12);

    c.snake->dead = true;
    c.redraw();
    EXPECT_EQ(c.finger_count, 0);  // dropped; this frame still shows the last arrows
    EXPECT_EQ(quadsOf(s.arrows).size(), 2u);
    c.redraw();
    EXPECT_TRUE(quadsOf(s.arrows).empty());
    EXPECT_TRUE(quadsOf(s.arrows_add).empty());
    EXPECT_FALSE(c.had_fingers);
}

}  // namespace
}  // namespace render_test
