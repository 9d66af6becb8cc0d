/*
 * Runs the game's runtime without a window or a display and checks that frames, input and services
 * behave predictably. Each test builds its own runtime, hangs listeners on its stage or renderer,
 * and then steps a clock that moves only by the given milliseconds per frame. The listeners write
 * into local vectors, which are compared afterwards with the exact order and times expected.
 * Services such as alerts and links only record what they were asked, so a test plays the user's
 * part itself.
 */
#include <gtest/gtest.h>

#include "platform/common/InputScript.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"

namespace {

using platform::headless::HeadlessRuntime;
using platform::headless::NullGpuBackend;

TEST(HeadlessRuntime, FramesAdvanceTheClockAndDriveTheRenderer) {
    HeadlessRuntime rt({.width = 1280, .height = 720, .startMs = 100});
    EXPECT_EQ(rt.stage().width(), 1280);
    EXPECT_EQ(rt.stage().fullScreenHeight(), 720);
    auto& renderer = rt.createRenderer({.viewportWidth = 1280, .viewportHeight = 720});
    std::vector<double> times;
    int created = 0;
    // The renderer is started from inside this listener, which is still early enough for the first
    // frame to reach the enter-frame listeners: three frames give three times.
    renderer.addRootCreatedListener([&] {
        ++created;
        renderer.start();
    });
    renderer.addEnterFrameListener([&] { times.push_back(rt.clock().nowMs()); });
    renderer.clearColor = 0x123456;
    rt.runFrames(3, 16);
    EXPECT_EQ(created, 1);
    // The clock steps before the game's listeners run, so the first time is 100 + 16 = 116 and not
    // 100.
    EXPECT_EQ(times, (std::vector<double>{116, 132, 148}));
    auto* gpu = static_cast<NullGpuBackend*>(rt.gpu());
    EXPECT_EQ(gpu->frames, 3);
    EXPECT_EQ(gpu->lastClearColor, 0x123456u);
    EXPECT_EQ(rt.profiler().samples(platform::FrameSection::Simulation).size(), 3u);
    // A runtime has one renderer; asking for a second throws instead of replacing the first.
    EXPECT_THROW(rt.createRenderer({}), std::logic_error);
}

TEST(HeadlessRuntime, ScriptedTouchesArriveBeforeTheirFrameAndQuitDeactivates) {
    HeadlessRuntime rt;
    auto& renderer = rt.createRenderer({});
    renderer.start();
    int frame = 0;
    // The counter rises when a frame reaches the game, so a touch logged "@3" came after three
    // whole frames and before the fourth, which is script frame 3 counted from 0.
    renderer.addEnterFrameListener([&] { ++frame; });
    std::vector<std::string> log;
    auto note = [&](const char* what) {
        // The label is copied because it is a parameter of the outer lambda and is gone once that
        // returns; the log and the counter outlive the listeners' use and are taken by reference.
        return [&, what](const platform::TouchEvent& t) {
            log.push_back(std::string(what) + " " + std::to_string(t.id) + " @" + std::to_string(frame));
        };
    };
    rt.stage().addTouchBeginListener(note("begin"));
    rt.stage().addTouchMoveListener(note("move"));
    rt.stage().addTouchEndListener(note("end"));
    rt.stage().addDeactivateListener([&] { log.push_back("deactivate @" + std::to_string(frame)); });
    const auto script = platform::parseInputScript("0 down 7 1 2\n3 move 7 3 4\n3 up 7 5 6\n9 down 8 0 0\n");
    ASSERT_TRUE(script.ok());
    const auto result = rt.run({.frames = 5, .script = &script.script}, 16);
    EXPECT_EQ(result.frames, 5);
    // Frame 9's touch never comes: the run ended after five frames.
    EXPECT_EQ(log, (std::vector<std::string>{"begin 7 @0", "move 7 @3", "end 7 @3", "deactivate @5"}));
}

TEST(HeadlessRuntime, ServicesAreInertAndStoresLiveInTheFolder) {
    testing_support::TempDir dir;
    HeadlessRuntime rt({.dataDir = dir.path(), .connected = false});
    EXPECT_EQ(rt.device().runtimeVersion().rfind("LNX", 0), 0u);
    EXPECT_FALSE(rt.network().isConnected());
    rt.setConnected(true);
    EXPECT_TRUE(rt.network().isConnected());
    // The link is refused but still recorded, so a test can see what the game tried to open.
    EXPECT_FALSE(rt.urls().openUrl("market://details?id=x"));
    EXPECT_EQ(rt.inertUrls().opened(), std::vector<std::string>{"market://details?id=x"});

    int answered = -1;
    rt.alerts().show("Rate", "Like it?", {"Yes", "Later"}, [&](int b) { answered = b; });
    EXPECT_EQ(answered, -1);  // nobody answers by themselves
    ASSERT_EQ(rt.inertAlerts().shown().size(), 1u);
    EXPECT_EQ(rt.inertAlerts().shown()[0].buttons[1], "Later");
    // The first number picks the alert in the order shown, the second the button, so (0, 1)
    // presses "Later" and the callback gets 1.
    rt.inertAlerts().answer(0, 1);
    EXPECT_EQ(answered, 1);

    auto store = rt.stores().open("WrenlowSnake");
    ASSERT_TRUE(store);
    store->set("stgalertdone", std::string("2"));
    ASSERT_TRUE(store->flush());
    EXPECT_TRUE(std::filesystem::exists(dir / "WrenlowSnake.json"));
    // A runtime built without a data folder gives back an empty store, so callers have to check
    // the result before using it.
    EXPECT_FALSE(HeadlessRuntime().stores().open("WrenlowSnake"));  // no folder: nothing is remembered
}

}  // namespace
