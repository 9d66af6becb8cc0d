// The pacing of a window's frames: never more than the display's refresh rate, whether the swap
// waits for the display or not, and frames that present nothing paced by the clock.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/common/FramePacer.h"

namespace {

// Runs `frames` frames that each take `workMs` (plus, when presented under a waiting swap, the wait
// for the next refresh of a display refreshing every `displayMs`); returns the time they took.
double run(platform::FramePacer& p, int frames, double workMs, bool swapWaits, bool presented,
           double displayMs = 1000.0 / 60) {
    double now = 0;
    for (int k = 0; k < frames; ++k) {
        now += workMs;
        if (presented && swapWaits) now = std::ceil(now / displayMs + 1e-9) * displayMs;
        now = p.frameDone(now, presented);
    }
    return now;
}

TEST(FramePacer, NeverMoreFramesThanTheDisplayShows) {
    const double period = 1000.0 / 60;
    struct Case {
        const char* name;
        bool vsync, swapWaits, presented;
    };
    for (const Case& c :
         {Case{"vsync that waits", true, true, true}, Case{"vsync that does not wait", true, false, true},
          Case{"no vsync", false, false, true}, Case{"nothing presented", true, true, false}}) {
        platform::FramePacer p(period, c.vsync);
        const double t = run(p, 600, 0.5, c.swapWaits, c.presented);
        EXPECT_GE(t, 599 * period - 1e-6) << c.name;  // 600 frames take at least 10 s
        EXPECT_LE(t, 601 * period) << c.name;         // and not much more: the rate is kept
    }
    // A swap that says it waits and does not: the pacer stops trusting it.
    platform::FramePacer p(period, true);
    run(p, 100, 0.5, false, true);
    EXPECT_FALSE(p.trustsVsync());
    platform::FramePacer real(period, true);
    run(real, 100, 0.5, true, true);
    EXPECT_TRUE(real.trustsVsync());
}

// A slow frame (a match start) is not caught up on with frames back to back; a long stall starts the
// schedule again.
TEST(FramePacer, AStallIsNotCaughtUpOn) {
    const double period = 1000.0 / 60;
    platform::FramePacer p(period, false);
    double now = p.frameDone(0, true);
    now = p.frameDone(now + 1, true);
    const double stalled = now + 500;
    const double next = p.frameDone(stalled, true);
    EXPECT_EQ(next, stalled);
    EXPECT_NEAR(p.frameDone(next + 1, true), stalled + period, 1e-9);
}

}  // namespace
