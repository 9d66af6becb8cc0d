// The desktop runtime on SDL's offscreen driver: SDL events in, stage events out.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/SdlRuntime.h"
#include "tests/platform/TempDir.h"

namespace {

using platform::kMouseTouchId;
using platform::TouchEvent;
using platform::sdl::SdlRuntime;

struct Recorder {
    std::vector<std::string> log;
    explicit Recorder(platform::Stage& stage) {
        // Builds one listener per event name. Each copies the recorder's address, so the recorder
        // must stay in place while the stage sends events. Coordinates are cut to whole pixels for
        // the log.
        auto touch = [this](const char* what) {
            return [this, what](const TouchEvent& t) {
                log.push_back(std::string(what) + " " + std::to_string(t.id) + " " +
                              std::to_string(int(t.x)) + "," + std::to_string(int(t.y)));
            };
        };
        stage.addTouchBeginListener(touch("begin"));
        stage.addTouchMoveListener(touch("move"));
        stage.addTouchEndListener(touch("end"));
        stage.addHoverListener(touch("hover"));
        stage.addMouseButtonListener([this](const platform::MouseButtonEvent& b) {
            // Indexed by the button's enum value, so the names must stay in the enum's order.
            const char* names[] = {"left", "right", "middle"};
            log.push_back(std::string(names[static_cast<int>(b.button)]) + (b.down ? " down" : " up"));
        });
        stage.addActivateListener([this] { log.push_back("activate"); });
        stage.addDeactivateListener([this] { log.push_back("deactivate"); });
        stage.addResizeListener([this, &stage] {
            log.push_back("resize " + std::to_string(stage.width()) + "x" + std::to_string(stage.height()));
        });
    }
};

// SDL gives finger positions as fractions of the window: 0.5, 0.25 in a 640 by 480 window is the
// pixel 320,120.
void pushFinger(Uint32 type, SDL_TouchID device, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

void pushMouse(Uint32 type, Uint32 which, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        // Each motion claims the left button is held, so the runtime has to tell a drag from a
        // hover by the button events it has seen.
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

void pushWindow(Uint32 window, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = event;
    SDL_PushEvent(&e);
}

TEST(SdlRuntime, TranslatesFingersMouseAndFocusIntoStageEvents) {
    testing_support::TempDir dir;
    SdlRuntime rt({.width = 640, .height = 480, .headless = true, .dataDir = dir.path(), .fixedStepMs = 16});
    ASSERT_EQ(rt.stage().width(), 640);
    ASSERT_EQ(rt.stage().height(), 480);
    // Pumping first brings the window's own pending events into the queue, where the flush can
    // drop them; otherwise they could add lines to the log.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // whatever the window said about itself
    Recorder rec(rt.stage());

    pushFinger(SDL_FINGERDOWN, 1, 3, 0.5f, 0.25f);
    pushFinger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 4, 0.1f, 0.1f);  // made up from the mouse: ignored
    // 5,000,000,000 does not fit a 32-bit int, so the stage sees kMouseTouchId + 1 instead, and
    // the finger's later up event has to give the same id.
    pushFinger(SDL_FINGERDOWN, 1, 5'000'000'000LL, 0.0f, 1.0f);    // an id too big to pass on
    pushFinger(SDL_FINGERMOTION, 1, 3, 0.75f, 0.5f);
    pushFinger(SDL_FINGERUP, 1, 5'000'000'000LL, 0.0f, 1.0f);
    pushMouse(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, SDL_BUTTON_LEFT, 1, 1);  // made up from a finger
    pushMouse(SDL_MOUSEMOTION, 0, 0, 9, 9);  // no touch: the button is not down, the mouse hovers
    pushMouse(SDL_MOUSEBUTTONDOWN, 0, SDL_BUTTON_LEFT, 10, 20);
    pushMouse(SDL_MOUSEMOTION, 0, 0, 30, 40);
    pushMouse(SDL_MOUSEBUTTONUP, 0, SDL_BUTTON_RIGHT, 30, 40);  // another button: the touch goes on
    pushMouse(SDL_MOUSEBUTTONUP, 0, SDL_BUTTON_LEFT, 31, 41);
    // Losing focus and being minimized make one deactivate, and the two events back make one
    // activate.
    pushWindow(rt.windowId(), SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindow(rt.windowId(), SDL_WINDOWEVENT_MINIMIZED);
    pushWindow(rt.windowId(), SDL_WINDOWEVENT_RESTORED);
    pushWindow(rt.windowId(), SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindow(rt.windowId() + 1, SDL_WINDOWEVENT_FOCUS_LOST);  // another window's
    pushFinger(SDL_FINGERUP, 1, 3, 0.75f, 0.5f);
    const auto result = rt.run({.frames = 1});
    EXPECT_EQ(result.frames, 1);
    // The clock moves by fixedStepMs per frame and not by real time.
    EXPECT_EQ(rt.clock().nowMs(), 16);

    const std::string big = std::to_string(kMouseTouchId + 1);
    const std::string mouse = std::to_string(kMouseTouchId);
    // A left press logs its touch before its button line, and the release keeps that order. The
    // ignored events leave no line.
    EXPECT_EQ(rec.log, (std::vector<std::string>{
                           "begin 3 320,120", "begin " + big + " 0,480", "move 3 480,240",
                           "end " + big + " 0,480", "hover " + mouse + " 9,9", "begin " + mouse + " 10,20",
                           "left down", "move " + mouse + " 30,40", "right up", "end " + mouse + " 31,41",
                           "left up", "deactivate", "activate", "end 3 480,240",
                           "deactivate",  // the run is over: the game gets to flush
                       }));
}

TEST(SdlRuntime, ResizingTheWindowResizesTheStage) {
    testing_support::TempDir dir;
    SdlRuntime rt({.width = 640, .height = 480, .headless = true, .dataDir = dir.path()});
    Recorder rec(rt.stage());
    // SDL queues the resize event itself here, so the stage's size follows from a real window
    // change.
    SDL_SetWindowSize(SDL_GetWindowFromID(rt.windowId()), 800, 450);
    rt.run({.frames = 1});
    EXPECT_EQ(rt.stage().width(), 800);
    EXPECT_EQ(rt.stage().height(), 450);
    EXPECT_EQ(rec.log.front(), "resize 800x450");
}

TEST(SdlRuntime, RendererFramesClearToTheClearColour) {
    testing_support::TempDir dir;
    SdlRuntime rt({.width = 64, .height = 32, .headless = true, .dataDir = dir.path(), .fixedStepMs = 8});
    EXPECT_EQ(rt.device().runtimeVersion().rfind("LNX", 0), 0u);
    auto& renderer = rt.createRenderer({.viewportWidth = 64, .viewportHeight = 32});
    renderer.clearColor = 0x20c040;
    // The renderer is started from the listener, once its root exists; the frame listener below
    // then runs in each of the three frames.
    renderer.addRootCreatedListener([&] { renderer.start(); });
    std::vector<double> times;
    renderer.addEnterFrameListener([&] { times.push_back(rt.clock().nowMs()); });
    rt.run({.frames = 3});
    // The clock steps before the frame listener runs, so the first time is 8 and not 0.
    EXPECT_EQ(times, (std::vector<double>{8, 16, 24}));
    unsigned char px[4] = {0, 0, 0, 0};
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // 0x20c040 splits into red 0x20, green 0xc0 and blue 0x40. The test draws nothing over the
    // clear, so the pixel's position does not matter.
    EXPECT_EQ(px[0], 0x20);
    EXPECT_EQ(px[1], 0xc0);
    EXPECT_EQ(px[2], 0x40);
}

TEST(SdlRuntime, RequestQuitEndsTheRunBeforeTheNextFrame) {
    testing_support::TempDir dir;
    SdlRuntime rt({.headless = true, .dataDir = dir.path()});
    Recorder rec(rt.stage());
    rt.requestQuit();
    // The request is made before the run and must be remembered: the loop ends with no frame, yet
    // the stage still gets its deactivate.
    EXPECT_EQ(rt.run({}).frames, 0);
    EXPECT_EQ(rec.log, std::vector<std::string>{"deactivate"});
    EXPECT_TRUE(rt.stores().open("WrenlowSnake"));
}

}  // namespace
