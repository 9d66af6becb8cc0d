// The touch controls on a live match: the boost circle, the dead spot, the three steering laws, the
// finger life cycle and the desktop boost keys. The screen is 854 x 480 units at one unit per pixel,
// so touch positions below are units from the top-left corner.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/arena/ArenaFixture.h"

namespace {

using zozi::Number;

constexpr Number kPi = std::numbers::pi;

struct Controls : ::testing::Test {
    arena_test::Arena arena;
    zozi::MyZoziPutta& c = arena.c;
    display::Image knob, base, boost;

    Controls() {
        c.ccfr = 8;
        c.joystick_ii = &knob;
        c.joystick_bg_ii = &base;
        c.boost_ii = &boost;
        c.repositionControls();
    }
    ~Controls() override { c.joystick_ii = c.joystick_bg_ii = c.boost_ii = nullptr; }

    void down(int32_t id, Number x, Number y) { c.startTouch({id, x, y}); }
    void move(int32_t id, Number x, Number y) { c.trackTouch({id, x, y}); }
    void up(int32_t id, Number x, Number y) { c.endTouch({id, x, y}); }
    Number boostX() const { return c.mww2 + c.bsx; }
    Number boostY() const { return c.mhh2 + c.bsy; }
};

TEST_F(Controls, PlacesTheBoostButtonJoystickAndMapCornerAndMirrorsThem) {
    EXPECT_EQ(c.bsx, 327);
    EXPECT_EQ(c.bsy, 140);
    EXPECT_EQ(c.jsx, -337);
    EXPECT_EQ(c.jsy, 150);
    EXPECT_EQ(c.mmx, 331);
    EXPECT_EQ(c.mmy, 144);
    EXPECT_EQ(boost.x, 327);
    EXPECT_EQ(knob.y, 150);

    c.flipped_controls = true;
    c.repositionControls();
    EXPECT_EQ(c.bsx, -327);
    EXPECT_EQ(c.jsx, 337);
    EXPECT_EQ(c.mmx, -425);  // 2 units from the left edge
    EXPECT_EQ(c.mmy, 116);
    EXPECT_EQ(base.x, 337);

    // The hit circle went with the button to the bottom left.
    down(1, boostX() + 100, boostY());
    EXPECT_TRUE(c.boosting);
    EXPECT_EQ(boostX(), 100);
}

TEST_F(Controls, TheBoostCircleReachesUnder140UnitsInModesTwoAndThreeOnly) {
    struct Case {
        int mode;
        Number dist;
        bool boosts;
    } cases[] = {{2, 139, true}, {2, 140, false}, {3, 139, true}, {3, 140, false}, {1, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " at " << k.dist);
        c.clearPlayerInput();
        c.snake->accelerating = false;
        c.control_mode = k.mode;
        down(7, boostX() - k.dist, boostY());
        EXPECT_EQ(c.boosting, k.boosts);
        EXPECT_EQ(c.snake->accelerating, k.boosts);
        EXPECT_EQ(c.boost_touch_id, k.boosts ? 7 : -1);
        up(7, boostX() - k.dist, boostY());
        EXPECT_FALSE(c.boosting);
        EXPECT_FALSE(c.snake->accelerating);
    }
}

TEST_F(Controls, ABoostTouchThatSlidesOffKeepsBoostingAndNeverSteers) {
    c.control_mode = 3;
    down(3, boostX(), boostY());
    const Number xm = c.xm, ym = c.ym;
    move(3, 100, 100);
    EXPECT_TRUE(c.boosting);
    EXPECT_EQ(c.xm, xm);
    EXPECT_EQ(c.ym, ym);
    EXPECT_FALSE(c.control_touch_down);

    // A second touch on the button takes the boost over; the first one lifting no longer ends it.
    down(4, boostX() + 5, boostY());
    up(3, 100, 100);
    EXPECT_TRUE(c.boosting);
    up(4, boostX(), boostY());
    EXPECT_FALSE(c.boosting);

    // The mouse comes back with the same id: now it steers.
    down(3, 600, 100);
    move(3, 606, 100);
    EXPECT_TRUE(c.control_touch_down);
    EXPECT_EQ(c.xm, 606 - c.mww2);
}

TEST_F(Controls, TheTopCentreDeadSpotSwallowsTouchesInALiveMatch) {
    c.control_mode = 2;
    down(1, c.mww2 + 39.9, 32);
    EXPECT_EQ(c.finger_count, 0);
    up(1, c.mww2 + 39.9, 32);
    down(2, c.mww2 + 40, 32);
    EXPECT_EQ(c.finger_count, 1);
}

TEST_F(Controls, TouchesOfTheFirstEightFramesAreIgnoredThroughout) {
    c.ccfr = 7;
    c.control_mode = 3;
    down(1, 100, 100);
    move(1, 200, 200);
    EXPECT_FALSE(c.control_touch_down);
    EXPECT_EQ(c.xm, 0);
    up(1, 200, 200);
    c.control_mode = 2;
    down(2, 100, 100);
    EXPECT_EQ(c.finger_count, 0);
}

TEST_F(Controls, ArrowFingerStartsAheadOfTheHeadAndFollowsTheFingersMovement) {
    c.control_mode = 2;
    c.twang = 0;
    c.gsc = 1;
    c.snake->sc = 1;
    down(1, 300, 300);
    ASSERT_EQ(c.finger_count, 1);
    zozi::MyZoziVelu& f = *c.cur_finger;
    EXPECT_EQ(f.xx, 39);
    EXPECT_EQ(f.yy, 0);
    EXPECT_EQ(c.xm, 39);  // 39 rounds to itself
    EXPECT_EQ(f.a, 0);
    EXPECT_TRUE(c.had_fingers);

    move(1, 330, 300);  // 30 units to the right of where the finger began
    EXPECT_EQ(f.xx, 69);
    EXPECT_EQ(f.yy, 0);
    move(1, 330, 360);
    EXPECT_EQ(f.yy, 60);
    EXPECT_EQ(c.xm, 69);
    EXPECT_EQ(c.ym, 60);
    EXPECT_DOUBLE_EQ(c.twang, std::atan2(60.0, 69.0));

    // A second finger is ignored while the first is held, unless it starts on the boost button.
    down(2, 100, 100);
    EXPECT_EQ(c.finger_count, 1);
    move(2, 150, 100);
    EXPECT_EQ(f.xx, 69);
    down(3, boostX(), boostY());
    EXPECT_TRUE(c.boosting);

    // Released: the finger flies off along the heading and fades slowly as the current one.
    up(1, 330, 360);
    EXPECT_TRUE(f.dead);
    EXPECT_DOUBLE_EQ(f.avx, std::cos(c.twang));
    f.a = 0.05;
    c.vfr = 2;
    c.updateFingerMarkers();
    EXPECT_NEAR(f.a, 0.03, 1e-12);
    EXPECT_EQ(c.finger_count, 1);
    c.updateFingerMarkers();
    c.updateFingerMarkers();
    EXPECT_EQ(c.finger_count, 0);
}

TEST_F(Controls, FingersFadeInToAtMost085AndShowTheBoostGlow) {
    c.control_mode = 2;
    down(1, 300, 300);
    zozi::MyZoziVelu& f = *c.cur_finger;
    c.vfr = 5;
    c.snake->tsp = c.snake->fsp + 1;
    for (int i = 0; i < 20; ++i) {
        c.updateFingerBoostFlag();
        c.updateFingerMarkers();
    }
    EXPECT_EQ(f.a, 0.85);
    EXPECT_TRUE(f.accel);
    EXPECT_EQ(f.accel_a, 1);
    EXPECT_NEAR(f.accel_fr, 20 * 0.22 * 5, 1e-9);
}

TEST_F(Controls, FollowModeHasADeadZoneOf16UnitsAroundTheHead) {
    c.control_mode = 1;
    zozi::MyZozi& sk = *c.snake;
    sk.ang = sk.wang = 1;
    sk.dir = 0;
    down(1, c.mww2 + 15, c.mhh2);  // 225 is not above 256
    c.pointerToHeading();
    EXPECT_EQ(sk.wang, 1);
    EXPECT_EQ(sk.dir, 0);
    // The new touch always takes the steering over in mode 1; 18 units (324) turns the snake.
    down(2, c.mww2 + 18, c.mhh2);
    c.pointerToHeading();
    EXPECT_EQ(sk.wang, 0);
    EXPECT_EQ(sk.eang, 0);
    EXPECT_EQ(sk.dir, 1);
}

TEST_F(Controls, JoystickHeadsFromItsCentreAndOnlyTheFirstTouchSteers) {
    c.control_mode = 3;
    zozi::MyZozi& sk = *c.snake;
    sk.ang = 1;
    const Number cx = c.mww2 + c.jsx, cy = c.mhh2 + c.jsy;
    down(1, cx, cy);
    c.pointerToHeading();
    EXPECT_EQ(sk.wang, 0);  // exactly at the centre: to the right
    EXPECT_EQ(knob.x, c.jsx + 24);

    move(1, cx, cy - 30);
    c.pointerToHeading();
    EXPECT_DOUBLE_EQ(sk.wang, 1.5 * kPi);
    EXPECT_DOUBLE_EQ(knob.y, c.jsy - 24);

    down(2, cx + 60, cy);  // a second touch does not steer
    move(2, cx + 90, cy);
    c.pointerToHeading();
    EXPECT_DOUBLE_EQ(sk.wang, 1.5 * kPi);

    // Lifting the steering touch keeps the heading and the knob.
    up(1, cx, cy - 30);
    EXPECT_FALSE(c.control_touch_down);
    EXPECT_DOUBLE_EQ(knob.y, c.jsy - 24);
}

TEST_F(Controls, HeadingsTurnTheShortWayAndOnlyWhenTheSteeringPointMoved) {
    c.control_mode = 2;
    zozi::MyZozi& sk = *c.snake;
    sk.ang = 0.1;
    sk.dir = 0;
    c.twang = -0.1;  // 2 pi - 0.1 once wrapped
    c.xm = 5;
    c.pointerToHeading();
    EXPECT_EQ(sk.dir, 1);
    EXPECT_DOUBLE_EQ(sk.wang, 2 * kPi - 0.1);

    sk.dir = 0;
    c.twang = 2;
    c.pointerToHeading();  // the steering point did not move
    EXPECT_EQ(sk.dir, 0);
    c.ym = 1;
    c.pointerToHeading();
    EXPECT_EQ(sk.dir, 2);
}

// The steering point outlives a match, but the snake does not: the next match's snake starts on a
// heading of its own, and a first touch where the last one ended must still turn it, in every mode.
TEST_F(Controls, AFirstTouchOnTheLastSteeringPointStillTurnsANewSnake) {
    zozi::MyZozi& sk = *c.snake;
    for (const int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        c.control_mode = mode;
        c.twang = 0.5;
        sk.ang = sk.wang = 0.5;
        const Number x = c.mww2 + 200, y = c.mhh2 - 100;
        down(1, x, y);
        c.pointerToHeading();
        up(1, x, y);
        const Number steered = sk.wang;

        c.clearPlayerInput();  // the match is over; the new snake heads elsewhere
        sk.ang = sk.wang = 3;
        sk.dir = 0;
        down(1, x, y);
        c.pointerToHeading();
        EXPECT_DOUBLE_EQ(sk.wang, steered);
        EXPECT_NE(sk.dir, 0);
        up(1, x, y);
    }
}

TEST_F(Controls, SteeringPointsRoundToMultiplesOfThreeHalvesUpwardBeforeTheCentreIsTakenOff) {
    c.control_mode = 3;
    down(1, 430.5, 238.5);  // 432 and 240, then from the centre (427, 240)
    EXPECT_EQ(c.xm, 5);
    EXPECT_EQ(c.ym, 0);
    move(1, 433.4, 235.4);
    EXPECT_EQ(c.xm, 5);
    EXPECT_EQ(c.ym, -6);
}

TEST_F(Controls, BoostButtonOpacityEasesBetween03And06) {
    c.vfr = 2;
    c.boost_a = 0;
    c.updateBoostButtonAlpha();
    EXPECT_EQ(c.boost_a, 0.3);
    c.boosting = true;
    for (int i = 0; i < 3; ++i) c.updateBoostButtonAlpha();
    EXPECT_NEAR(c.boost_a, 0.6, 1e-12);
    EXPECT_NEAR(boost.alpha, 0.6, 1e-12);
}

TEST_F(Controls, SpaceAndTheRightButtonHoldTheBoostLikeATouchOnTheButton) {
    using zozi::MyZoziPutta;
    c.control_mode = 2;
    c.boostKey(MyZoziPutta::kSpaceBoostId, true);
    EXPECT_TRUE(c.boosting);
    EXPECT_TRUE(c.snake->accelerating);
    // The right button takes the boost over, so lifting the space bar no longer ends it.
    c.boostKey(MyZoziPutta::kRightButtonBoostId, true);
    c.boostKey(MyZoziPutta::kSpaceBoostId, false);
    EXPECT_TRUE(c.boosting);
    c.boostKey(MyZoziPutta::kRightButtonBoostId, false);
    EXPECT_FALSE(c.boosting);
    EXPECT_FALSE(c.snake->accelerating);

    c.control_mode = 1;  // no boost control at all in mode 1
    c.boostKey(MyZoziPutta::kSpaceBoostId, true);
    EXPECT_FALSE(c.boosting);
    EXPECT_FALSE(c.snake->accelerating);
}

TEST_F(Controls, NothingSteersOrBoostsWithoutALivePlayer) {
    c.snake->dead = true;
    c.control_mode = 2;
    down(1, boostX(), boostY());
    EXPECT_FALSE(c.boosting);
    EXPECT_EQ(c.finger_count, 0);
    c.boostKey(zozi::MyZoziPutta::kSpaceBoostId, true);
    EXPECT_FALSE(c.boosting);
}

}  // namespace
