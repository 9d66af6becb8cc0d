// The frame every backend runs: the order of its steps, the end of a run by the backend's events or by
// the frame limit, and the readback of the last frame only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/FrameRunner.h"
#include "platform/display/GpuBackend.h"
#include "platform/display/Renderer.h"
#include "platform/draw/Bitmap.h"

namespace {

using Log = std::vector<std::string>;

// Draws nothing; a read back frame is as wide as the number of frames begun so far.
class CountingGpu final : public display::GpuBackend {
  public:
    // The count rises here, and a bitmap read back in the same frame takes its width from it, so
    // the first frame comes back 1 pixel wide and the third 3.
    void beginFrame(int, int, unsigned) override { ++begun; }
    void endFrame() override {}
    bool readPixels(draw::Bitmap& out) override {
        out = draw::Bitmap(begun, 1);
        return true;
    }
    int begun = 0;
};

// A backend whose events are one touch (id 1) a frame, until `quitAt` frames have been asked for.
class FakeBackend final : public platform::FrameBackend {
  public:
    // Both references are kept for the backend's whole life, so the stage and the log must outlive
    // it.
    FakeBackend(platform::Stage& stage, Log& log) : stage_(stage), log_(log) {}
    bool deliverEvents() override {
        // The value before the increment is compared, so quitAt = 1 lets the first call through (0
        // against 1) and ends the run on the second. The default of -1 never matches, because the
        // count starts at 0 and only rises. A refused call returns before it logs or touches
        // anything.
        if (asked_++ == quitAt) return false;
        log_.push_back("events");
        // The touch is sent from inside the call, so the stage's listeners log it straight after
        // "events" and ahead of any scripted touch.
        stage_.dispatchTouchBegin({1, 0, 0});
        return true;
    }
    void present(bool newPicture) override { log_.push_back(newPicture ? "present" : "present, unchanged"); }
    int quitAt = -1;

  private:
    platform::Stage& stage_;
    Log& log_;
    int asked_ = 0;
};

// The parts one run needs, wired so that every step leaves a line in the same log. Member order
// matters: the renderer takes the gpu, and the backend takes the stage and the log, so those are
// declared first and destroyed later. The listeners capture this, so an object must stay where it
// was built.
struct Frames {
    Frames() {
        stage.setSize(64, 32, 64, 32);
        renderer.start();
        renderer.addEnterFrameListener([this] {
            // The time in the line shows on which side of the clock's step a listener ran: the
            // game logs 116 in the first frame, while touches still log 100.
            log.push_back("game @" + std::to_string(static_cast<int>(clock.nowMs())));
            // An empty section is enough to give the profiler a Simulation sample, which the first
            // test counts per frame.
            profiler.begin(platform::FrameSection::Simulation);
            profiler.end(platform::FrameSection::Simulation);
        });
        stage.addTouchBeginListener([this](const platform::TouchEvent& t) {
            log.push_back("touch " + std::to_string(t.id) + " @" +
                          std::to_string(static_cast<int>(clock.nowMs())));
        });
    }
    // The parts point into this object and are valid only as long as it lives. The 16 is the
    // clock's step in milliseconds for one frame.
    platform::FrameParts parts() { return {stage, profiler, &renderer, &clock, 16}; }

    Log log;
    platform::Stage stage;
    platform::Profiler profiler;
    platform::ManualClock clock{100};
    CountingGpu gpu;
    display::Renderer renderer{gpu, {}};
    FakeBackend backend{stage, log};
};

// Touch ids tell the sources apart: 1 comes from the backend, 2 and 3 from the script. Script
// frames count from 0, so the line for frame 1 arrives in the second frame.
TEST(FrameRunner, EventsThenScriptThenClockThenGameThenPresentThenProfiler) {
    Frames f;
    const auto script = platform::parseInputScript("0 down 2 0 0\n1 down 3 0 0\n");
    ASSERT_TRUE(script.ok());
    // The options hold a pointer into the parsed script, so the script has to outlive the run.
    const platform::RunOptions options{.frames = 2, .script = &script.script};
    platform::FrameRunner runner(options);
    while (!runner.done()) ASSERT_TRUE(runner.frame(f.backend, f.parts()));
    EXPECT_EQ(f.log, (Log{"events", "touch 1 @100", "touch 2 @100", "game @116", "present",  //
                          "events", "touch 1 @116", "touch 3 @116", "game @132", "present"}));
    EXPECT_EQ(runner.result().frames, 2);
    EXPECT_TRUE(runner.result().firstFrameMs.has_value());
    EXPECT_EQ(f.profiler.samples(platform::FrameSection::Simulation).size(), 2u);
}

// The second call is refused, and nothing of that frame may happen: the log gets no new line, the
// clock stays at 116 and the count stays at 1.
TEST(FrameRunner, ABackendThatEndsTheRunStopsItBeforeTheFrame) {
    Frames f;
    f.backend.quitAt = 1;
    const platform::RunOptions options{};
    platform::FrameRunner runner(options);
    EXPECT_TRUE(runner.frame(f.backend, f.parts()));
    EXPECT_FALSE(runner.frame(f.backend, f.parts()));
    EXPECT_EQ(f.log, (Log{"events", "touch 1 @100", "game @116", "present"}));
    EXPECT_EQ(f.clock.nowMs(), 116);
    EXPECT_EQ(runner.result().frames, 1);
    EXPECT_FALSE(runner.done());  // no frame limit
}

// A limit of 0 means no limit. The runner cannot tell then which frame will be the last, so each
// one is read back.
TEST(FrameRunner, OnlyTheLastFrameOfALimitedRunIsReadBackAndEveryFrameOfAnEndlessOne) {
    for (const int64_t limit : {3, 0}) {
        SCOPED_TRACE(limit);
        Frames f;
        std::vector<int> readBack;
        const platform::RunOptions options{
            .frames = limit, .lastFrame = [&](const draw::Bitmap& b) { readBack.push_back(b.width()); }};
        platform::FrameRunner runner(options);
        // Counted calls rather than a loop on done(), which stays false when there is no limit.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(runner.frame(f.backend, f.parts()));
        // The widths are frame numbers: a limit of 3 gives just {3}, no limit gives {1, 2, 3}.
        EXPECT_EQ(readBack, (limit > 0 ? std::vector<int>{3} : std::vector<int>{1, 2, 3}));
    }
}

// A window keeps its last picture: a frame whose picture is the same runs the game but presents nothing new.
TEST(FrameRunner, AnUnchangedPictureIsNotPresentedAgain) {
    // Nothing is added to the renderer and its clear colour stays as it is, so the second picture
    // equals the first. The first is drawn regardless, as there is no earlier one to match.
    Frames f;
    f.renderer.setSkipUnchangedFrames(true);
    const platform::RunOptions options{};
    platform::FrameRunner runner(options);
    ASSERT_TRUE(runner.frame(f.backend, f.parts()));
    EXPECT_TRUE(runner.lastFrameDrawn());
    ASSERT_TRUE(runner.frame(f.backend, f.parts()));
    EXPECT_FALSE(runner.lastFrameDrawn());
    EXPECT_EQ(f.log, (Log{"events", "touch 1 @100", "game @116", "present",  //
                          "events", "touch 1 @116", "game @132", "present, unchanged"}));
    EXPECT_EQ(runner.result().frames, 2);
}

// The game's listener hangs on the renderer, so with a null one no "game" line appears. Touches,
// the clock's step and the frame count do not depend on it.
TEST(FrameRunner, WithoutARendererTheFramesStillPresentAndCount) {
    Frames f;
    const platform::RunOptions options{.frames = 1};
    platform::FrameRunner runner(options);
    ASSERT_TRUE(runner.frame(f.backend, {f.stage, f.profiler, nullptr, &f.clock, 16}));
    EXPECT_EQ(f.log, (Log{"events", "touch 1 @100", "present"}));
    EXPECT_EQ(f.clock.nowMs(), 116);
    EXPECT_TRUE(runner.done());
}

}  // namespace
