// Buttons pressed through their touch regions: the action runs once for a lift inside, the press
// shading, disabled buttons, the touch padding and the hit area through the layers' transforms.
#include <gtest/gtest.h>

#include "tests/arena/ArenaFixture.h"

namespace {

using zozi::MyZoziBtn;
using zozi::Number;

// Two buttons share one untransformed layer, so layer positions equal screen units: a covers 100
// to 200 by 100 to 140, and b covers 400 to 500 by 100 to 140.
struct Buttons : ::testing::Test {
    arena_test::Arena arena;
    zozi::MyZoziPutta& c = arena.c;
    display::Sprite layer;
    display::Image a, b;  // 100 x 40 pictures
    MyZoziBtn ba, bb;
    int clicksA = 0, clicksB = 0;

    Buttons() {
        // Touches are ignored while ccfr is below 8, so no press would land without this.
        c.ccfr = 8;
        c.snake = nullptr;  // on the menu: no steering
        for (display::Image* img : {&a, &b}) {
            img->texture.width = 100;
            img->texture.height = 40;
            layer.addChild(img);
        }
        a.x = 100;
        a.y = 100;
        b.x = 400;
        b.y = 100;
        ba.ii = &a;
        ba.layer = &layer;
        c.makeBtn(ba);
        ba.clicked = [this] { ++clicksA; };
        bb.ii = &b;
        bb.layer = &layer;
        bb.touch_padding = 16;
        c.makeBtn(bb);
        bb.clicked = [this] { ++clicksB; };
    }
    // Members are destroyed in reverse order, images before the layer, so they are detached while
    // all three still exist.
    ~Buttons() override { layer.removeChild(&a), layer.removeChild(&b); }

    void down(Number x, Number y) { c.startTouch({9, x, y}); }
    void move(Number x, Number y) { c.trackTouch({9, x, y}); }
    void up(Number x, Number y) { c.endTouch({9, x, y}); }
    // Shading advances by n * vfr frame units and is called directly, with no game frame run.
    void frames(int n, Number vfr = 2) {
        c.vfr = vfr;
        for (int i = 0; i < n; ++i) c.shadePressedButtons();
    }
};

TEST_F(Buttons, PressedSlidOutAndBackAndLiftedInsideRunsTheActionOnce) {
    down(150, 120);
    EXPECT_TRUE(ba.down);
    // wuv is the shade aimed for, 0.4 with the finger inside and 1 outside; uv is the shade shown,
    // which eases towards it.
    EXPECT_EQ(ba.wuv, 0.4);
    move(300, 300);
    EXPECT_EQ(ba.wuv, 1);
    move(199, 139);
    EXPECT_EQ(ba.wuv, 0.4);
    up(199, 139);
    EXPECT_EQ(clicksA, 1);
    EXPECT_FALSE(ba.down);
    EXPECT_EQ(ba.uv, 0.4);  // a click shows as an instant darkening that fades back
    EXPECT_EQ(clicksB, 0);
}

TEST_F(Buttons, LiftedOutsideRunsNothingAndBrightensBackToWhite) {
    down(150, 120);
    frames(12);  // 24 frame units: fully pressed
    EXPECT_EQ(ba.uv, 0.4);
    // 0.4 * 255 = 102, which is 0x66 in each channel.
    EXPECT_EQ(a.color, 0x666666u);
    move(300, 300);
    frames(6);
    // Six frames of 2 units cover half the way from 0.4 to 1, 0.025 a unit; the next six finish
    // it.
    EXPECT_NEAR(ba.uv, 0.7, 1e-12);
    up(300, 300);
    EXPECT_EQ(clicksA, 0);
    frames(6);
    EXPECT_EQ(ba.uv, 1);
    EXPECT_EQ(a.color, 0xFFFFFFu);
    EXPECT_TRUE(c.down_btns.empty());
}

TEST_F(Buttons, ADisabledButtonIgnoresPressesUntilEnabled) {
    ba.disable();
    EXPECT_TRUE(c.touch_regions.size() <= 1);
    down(150, 120);
    up(150, 120);
    EXPECT_EQ(clicksA, 0);
    ba.enable();
    down(150, 120);
    up(150, 120);
    EXPECT_EQ(clicksA, 1);
}

TEST_F(Buttons, TouchPaddingWidensTheHitAreaOnEverySide) {
    // With 16 units of padding b reaches from 384 to 516 and from 84 to 156, edges included; the
    // last two cases miss by half a unit.
    struct Case {
        Number x, y;
        int clicks;
    } cases[] = {{400 - 16, 100 - 16, 1}, {500 + 16, 140 + 16, 1}, {400 - 16.5, 120, 0}, {450, 156.5, 0}};
    int expected = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        down(k.x, k.y);
        up(k.x, k.y);
        // clicksB is not reset between cases, so the expectation accumulates.
        expected += k.clicks;
        EXPECT_EQ(clicksB, expected);
    }
    // Without padding, the picture's edge is the limit.
    down(99, 120);
    up(99, 120);
    EXPECT_EQ(clicksA, 0);
    down(100, 120);
    up(100, 120);
    EXPECT_EQ(clicksA, 1);
}

TEST_F(Buttons, HitAreasFollowTheLayersTransformsIntoScreenUnits) {
    display::Sprite root;
    root.addChild(&layer);
    layer.x = 427;
    layer.y = 240;
    layer.scaleX = layer.scaleY = 2;  // a menu swelling away
    b.scaleX = -1;                    // mirrored: it reaches left of its position
    const zozi::UiRect ra = c.screenBounds(a), rb = c.screenBounds(b);
    EXPECT_EQ(ra.x, 627);
    EXPECT_EQ(ra.y, 440);
    EXPECT_EQ(ra.w, 200);
    EXPECT_EQ(ra.h, 80);
    // Mirrored, b spans 300 to 400 in the layer, so its left edge is at 300 and its width stays
    // positive.
    EXPECT_EQ(rb.x, 427 + 2 * 300);
    EXPECT_EQ(rb.w, 200);
    // root dies at the end of this test while layer belongs to the fixture, so they are parted
    // first.
    root.removeChild(&layer);
}

TEST_F(Buttons, AnActionThatDisablesItsOwnButtonLeavesTheRegionsSound) {
    // The region list shrinks while the lift that called this action is still being handled.
    ba.clicked = [this] {
        ++clicksA;
        ba.disable();
        bb.disable();
    };
    down(150, 120);
    up(150, 120);
    EXPECT_EQ(clicksA, 1);
    EXPECT_TRUE(c.touch_regions.empty());
}

}  // namespace
