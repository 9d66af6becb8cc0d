// The camera, the zoom, the view rectangles, the background scroll and the border band.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/RedrawFixture.h"

namespace render_test {
namespace {

TEST(RedrawZoom, TargetsFollowThePlayersLength) {
    struct Case {
        Int sct;
        Number target;
    } cases[] = {{2, 0.7}, {20, 0.7}, {56, 0.525}, {200, 0.35 + 0.35 * 36 / 216.0}, {100000, 0.35}};
    for (const Case& k : cases) {
        EXPECT_NEAR(zozi::MyZoziPutta::zoomTarget(k.sct), k.target, k.sct == 100000 ? 2e-4 : 1e-12) << k.sct;
    }
}

TEST(RedrawZoom, SnapsAtAMatchStartThenEasesAFixedStepPerCall) {
    Scene s;
    // The fixture's first redraw came right after the start, which leaves the zoom at 1.01.
    EXPECT_DOUBLE_EQ(s.c.gsc, 0.7);
    EXPECT_DOUBLE_EQ(s.gameholder.scaleX, 0.7);
    EXPECT_DOUBLE_EQ(s.gameholder.scaleY, 0.7);

    s.c.snake->sct = 56;
    s.c.redraw();
    EXPECT_NEAR(s.c.gsc, 0.7 - 0.0002, 1e-12);
    EXPECT_NEAR(s.gameholder.scaleX, 0.7 - 0.0002, 1e-12);
    for (int k = 0; k < 2000; ++k) s.c.redraw();
    EXPECT_DOUBLE_EQ(s.c.gsc, 0.525);  // never passes its target

    // The next match start snaps again, whatever the zoom was.
    s.c.startMatch();
    s.c.redraw();
    EXPECT_DOUBLE_EQ(s.c.gsc, 0.7);
}

TEST(RedrawView, RectanglesAreCentredOnTheHeadWithTheirMargins) {
    Scene s;
    auto& c = s.c;
    c.snake->xx = 20000;
    c.snake->yy = 21000;
    c.redraw();
    const Number tx = 427 / 0.7, ty = 240 / 0.7;
    EXPECT_DOUBLE_EQ(c.view_xx, 20000);
    EXPECT_DOUBLE_EQ(c.view_yy, 21000);
    EXPECT_DOUBLE_EQ(s.game.x, -20000);
    EXPECT_DOUBLE_EQ(s.game.y, -21000);
    EXPECT_DOUBLE_EQ(c.bpx1, 20000 - (tx + 84));
    EXPECT_DOUBLE_EQ(c.bpy2, 21000 + (ty + 84));
    EXPECT_DOUBLE_EQ(c.fpx2, 20000 + (tx + 24));
    EXPECT_DOUBLE_EQ(c.fpy1, 21000 - (ty + 24));
    EXPECT_DOUBLE_EQ(c.spx1, 20000 - (tx + 1500));
    EXPECT_DOUBLE_EQ(c.spy2, 21000 + (ty + 1500));
    EXPECT_NEAR(c.view_ang, std::atan2(21000 - 21600, 20000 - 21600.0), 1e-12);
    EXPECT_NEAR(c.view_dist, std::hypot(1600, 600), 1e-9);
}

TEST(RedrawView, APointOnARectangleEdgeIsInside) {
    Scene s;
    s.clearBots();
    auto& c = s.c;
    // A bot far from its own head, with one body point placed by hand.
    auto bot = s.addSnake(7, c.bpx2 + 5000, c.bpy1 + 10, 0, 1);
    auto& p = *bot->pts[0];
    struct Case {
        Number x, y;
        bool in;
    } cases[] = {
        {c.bpx2, c.bpy1 + 10, true}, {c.bpx1, c.bpy1 + 10, true},         {c.view_xx, c.bpy1, true},
        {c.view_xx, c.bpy2, true},   {c.bpx2 + 1e-6, c.bpy1 + 10, false}, {c.view_xx, c.bpy1 - 1e-6, false},
    };
    for (const Case& k : cases) {
        p.xx = k.x - 1;  // the drawn position counts: the point plus its easing offset
        p.fx = 1;
        p.yy = k.y;
        c.redraw();
        EXPECT_EQ(bot->iiv, k.in) << k.x << ", " << k.y;
        EXPECT_EQ(c.inBodyView(k.x, k.y), k.in);
    }
}

TEST(RedrawView, TheBackgroundScrollsWithTheWorldModuloOneTile) {
    Scene s;
    auto& c = s.c;
    c.bgx = c.bgy = 0;
    c.snake->xx += 200;
    c.snake->yy -= 250;
    c.redraw();
    EXPECT_DOUBLE_EQ(c.bgx, -200);
    EXPECT_DOUBLE_EQ(c.bgy, 250);
    c.snake->xx += 200;  // -400 is past half a tile: one tile back
    c.snake->yy -= 10;   // 260 is past 259
    c.redraw();
    EXPECT_DOUBLE_EQ(c.bgx, -400 + 599);
    EXPECT_DOUBLE_EQ(c.bgy, 260 - 519);
    EXPECT_DOUBLE_EQ(s.bg.x, c.bgx);
    EXPECT_DOUBLE_EQ(s.bg.y, c.bgy);
}

TEST(RedrawView, TheSkinChooserShowsTheHeadRightOfCentreAtZoomOne) {
    Scene s;
    auto& c = s.c;
    c.choosing_skin = true;
    c.redraw();
    EXPECT_DOUBLE_EQ(c.view_xx, c.snake->xx - 104);
    EXPECT_DOUBLE_EQ(c.gsc, 1);
    EXPECT_DOUBLE_EQ(c.bpx2 - c.view_xx, 427 + 84);  // the rectangles use zoom 1 at once
    c.redraw();
    // The layer follows from the second frame on: the zoom eases one step from 1 before the chooser
    // puts it back to 1, so the layer shows 1 less one step.
    EXPECT_NEAR(s.gameholder.scaleX, 1, 0.0002 + 1e-12);
}

TEST(RedrawBorder, TheBandIsDrawnWithin4000UnitsOfTheBorderInsideOrOutside) {
    struct Case {
        Number from_border;  // camera distance from the border circle, positive outside
        bool drawn;
    } cases[] = {{-3999, true}, {3999, true}, {0, true}, {-4001, false}, {4001, false}};
    for (const Case& k : cases) {
        Scene s;
        s.clearBots();
        auto& c = s.c;
        const Number r = c.grd + k.from_border, a = 0.3;
        c.snake->xx = c.grd + std::cos(a) * r;
        c.snake->yy = c.grd + std::sin(a) * r;
        for (auto& p : c.snake->pts) {
            p->xx = c.snake->xx - 40;
            p->yy = c.snake->yy;
        }
        c.redraw();
        std::vector<Quad> band;
        for (const Quad& q : quadsOf(s.snake_batch)) {
            if (q.region == kBorder) band.push_back(q);
        }
        ASSERT_EQ(band.size(), k.drawn ? 41u : 0u) << k.from_border;
        if (!k.drawn) continue;
        // Each quad stands on the circle of radius grd98 and reaches 1200 units outwards; the middle one
        // lies in the camera's direction.
        const Quad& mid = band[20];
        const Number out = c.grd98 + 600;
        EXPECT_NEAR(mid.cx, c.grd + std::cos(a) * out, 0.05);
        EXPECT_NEAR(mid.cy, c.grd + std::sin(a) * out, 0.05);
        EXPECT_NEAR(mid.w, 1200, 0.01);
        // The band comes after the player's body: it is drawn over the snakes.
        EXPECT_EQ(quadsOf(s.snake_batch).back().region, kBorder);
    }
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST(RedrawBackground, TheGridCoversTheScreenDownToZoom03AndIsCentred) {
    struct Case {
        Number mww, mhh;
        Int cols, rows;
    } cases[] = {{854, 480, 5, 4}, {640, 480, 4, 4}, {1000, 700, 6, 5}, {854, 480, 5, 4}};
    Scene s;
    auto& c = s.c;
    for (const Case& k : cases) {
        c.mww = k.mww;
        c.mhh = k.mhh;
        c.layoutBackgroundGrid();  // grows and shrinks the same list of tiles
        ASSERT_EQ(c.bgs.size(), static_cast<size_t>(k.cols * k.rows));
        EXPECT_EQ(s.bg.numChildren(), c.bgs.size());
        EXPECT_TRUE(s.bg.isFlattened());
        // Column by column, the grid centred on the layer's origin.
        const auto& last = *c.bgs.back();
        EXPECT_DOUBLE_EQ(c.bgs[0]->x, -k.cols * 599 / 2.0);
        EXPECT_DOUBLE_EQ(c.bgs[0]->y, -k.rows * 519 / 2.0);
        EXPECT_DOUBLE_EQ(c.bgs[1]->x, c.bgs[0]->x);
        EXPECT_DOUBLE_EQ(last.x, (k.cols - 1) * 599 - k.cols * 599 / 2.0);
        EXPECT_DOUBLE_EQ(last.y, (k.rows - 1) * 519 - k.rows * 519 / 2.0);
        // At zoom 0.3 the tiles reach past every screen edge.
        EXPECT_GE(k.cols * 599 * 0.3, k.mww);
        EXPECT_GE(k.rows * 519 * 0.3, k.mhh);
    }
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST(RedrawLocationDot, TheWorldDiscMapsOntoTheMapAtMostOnceASecond) {
    Scene s;
    auto& c = s.c;
    c.mmx = 331;
    c.mmy = 144;
    c.snake->xx = c.grd + c.grd / 2;  // halfway to the edge on the right
    c.snake->yy = c.grd;
    c.ctm = 5000;
    c.moveOwnLocationDot();
    EXPECT_DOUBLE_EQ(s.myloc.x, 47 + 331 + 18.5);
    EXPECT_DOUBLE_EQ(s.myloc.y, 47 + 144);
    c.snake->yy = 0;  // the top of the world
    c.ctm = 6000;     // not yet a second later
    c.moveOwnLocationDot();
    EXPECT_DOUBLE_EQ(s.myloc.y, 47 + 144);
    c.ctm = 6001;
    c.moveOwnLocationDot();
    EXPECT_DOUBLE_EQ(s.myloc.y, 47 + 144 - 37);
}

}  // namespace
}  // namespace render_test
