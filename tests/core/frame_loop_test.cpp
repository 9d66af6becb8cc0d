#include <gtest/gtest.h>

#include "tests/core/FakeRuntime.h"

using namespace zozi;

namespace {

// Records what the frame looked like at phase 10, before vfr and vfrb are cleared for the redraw.
struct Probe {
    Number vfr = -1;
    Int vfrb = -1, vfrb2 = -1;
    int calls = 0;
    void attach(MyZoziPutta& c) {
        c.external_oef = [this, &c] {
            vfr = c.vfr;
            vfrb = c.vfrb;
            vfrb2 = c.vfrb2;
            ++calls;
        };
    }
};

}  // namespace

TEST(FrameClock, ClampsEachFrameAndRunsMatchesFasterByAThird) {
    struct Case {
        double ms;
        bool match;
        Number vfr;
    };
    const Case cases[] = {
        {16.7, false, 16.7 / 8}, {20, false, 2.5}, {40, false, 5},  {1000, false, 5}, {12.48, false, 1.56},
        {5, false, 1.56},        {0, false, 1.56}, {16, true, 2.6}, {200, true, 6.5}, {1, true, 2.028},
    };
    for (const auto& k : cases) {
        coretest::Game g;
        Probe p;
        p.attach(g.c());
        g.rt.frame(16);  // start-up frame
        g.c().single_player = k.match;
        g.rt.frame(k.ms);
        EXPECT_NEAR(p.vfr, k.vfr, 1e-12) << k.ms << (k.match ? " in a match" : "");
        EXPECT_EQ(g.c().vfr, 0);  // cleared before the redraw
        EXPECT_EQ(g.c().vfrb, 0);
    }
}

TEST(FrameClock, NeverRunsBackwardsAndCountsTheFirstFrameAsALongStall) {
    coretest::Game g;
    Probe p;
    p.attach(g.c());
    g.rt.frame(250);  // start-up takes long
    EXPECT_DOUBLE_EQ(p.vfr, 5);
    EXPECT_EQ(p.vfrb, 5);
    EXPECT_EQ(p.vfrb2, 10);
    const Number before = g.c().ltm;
    g.rt.clock_.set(before - 500);
    g.rt.frame(0);
    EXPECT_DOUBLE_EQ(p.vfr, 1.56);
    EXPECT_DOUBLE_EQ(g.c().ctm, before);
    EXPECT_DOUBLE_EQ(g.c().ltm, before);
    // fr goes 5 -> 6.56 -> 8.12: one whole unit, then two; at double rate 3 then 3.
    EXPECT_EQ(p.vfrb, 1);
    g.rt.frame(0);
    EXPECT_EQ(p.vfrb, 2);
    EXPECT_EQ(p.vfrb2, 3);
    EXPECT_DOUBLE_EQ(g.c().fr, 8.12);
    EXPECT_DOUBLE_EQ(g.c().lfr, 6.56);
}

// Touches are ignored until ccfr reaches 8 (the controls read it); here it must count and stop.
TEST(FrameClock, FrameCounterStopsAtEight) {
    coretest::Game g;
    for (int f = 1; f <= 20; ++f) {
        g.rt.frame(16);
        EXPECT_EQ(g.c().ccfr, f < 8 ? f : 8);
    }
}

TEST(StartUp, RootCreatedPreparesTheRootAndTheFrameEvent) {
    coretest::FakeRuntime rt(720, 1280);  // a portrait screen still gets a landscape viewport
    Zozi host(rt);
    host.start();
    auto& c = *host.main;
    EXPECT_EQ(rt.renderer_->desc().viewportWidth, 1280);
    EXPECT_EQ(rt.renderer_->desc().viewportHeight, 720);
    EXPECT_EQ(rt.renderer_->desc().antiAliasing, 16);
    EXPECT_TRUE(rt.device_.keepAwake);
    EXPECT_FALSE(c.built_game);
    int readies = 0;
    c.ready = [&] { ++readies; };

    rt.frame(16);
    EXPECT_TRUE(c.built_game);
    EXPECT_EQ(readies, 1);
    EXPECT_TRUE(rt.renderer_->running());
    ASSERT_EQ(c.starfield, &rt.renderer_->root());
    EXPECT_DOUBLE_EQ(c.starfield->alpha, 0.999);
    EXPECT_DOUBLE_EQ(c.force_game_scale, 480.0 / 1280);
    EXPECT_DOUBLE_EQ(c.starfield->scaleX, 1280.0 / 480);
    EXPECT_EQ(c.ccfr, 1);  // the first frame already ran oef
    rt.frame(16);
    EXPECT_EQ(readies, 1);
}

TEST(Activation, PausesFramesAndResumesWithOneClampedStep) {
    coretest::Game g;
    Probe p;
    p.attach(g.c());
    g.rt.frame(16);
    g.c().single_player = true;
    g.rt.frame(16);
    const Number fr = g.c().fr;

    g.rt.stage_.dispatchDeactivate();
    EXPECT_TRUE(g.c().rendering_paused);
    EXPECT_FALSE(g.rt.renderer_->running());
    g.rt.frame(16);
    g.rt.frame(60000);
    EXPECT_EQ(p.calls, 2);
    EXPECT_DOUBLE_EQ(g.c().fr, fr);

    g.rt.stage_.dispatchActivate();
    EXPECT_FALSE(g.c().rendering_paused);
    EXPECT_TRUE(g.rt.renderer_->running());
    g.rt.frame(16);
    EXPECT_EQ(p.calls, 3);
    EXPECT_DOUBLE_EQ(p.vfr, 5 * 1.3);  // the whole pause is one clamped match step

    // A frame that still arrives while paused stops after the clock and the flush.
    g.rt.stage_.dispatchDeactivate();
    g.c().oef();
    EXPECT_EQ(p.calls, 3);
}

TEST(Activation, AMacTestRunListensForNoActivationAndLetsTheScreenSleep) {
    coretest::Game g(1, [](coretest::FakeRuntime& rt) { rt.device_.version = "MAC 32,0,0,0"; });
    EXPECT_TRUE(g.c().is_mac);
    EXPECT_FALSE(g.rt.device_.keepAwake);
    g.rt.frame(16);
    g.rt.stage_.dispatchDeactivate();
    EXPECT_FALSE(g.c().rendering_paused);
}
