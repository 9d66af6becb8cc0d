// 10,000 random sequences of touches, typed text and keys fed to the real game on the headless
// runtime, with frames in between: touches that never began, ends without starts, ids nobody uses,
// positions on the buttons, anywhere on the screen and far off it, text with control characters,
// other scripts, broken UTF-8 and tens of thousands of characters. Nothing may crash or trip the
// sanitizers, and the records must hold after every sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"
#include "tests/robustness/WorldInvariants.h"

namespace {

using zozi::MyZoziPutta;
using zozi::Number;

class InputFuzzer {
  public:
    InputFuzzer(MyZoziPutta& c, platform::headless::HeadlessRuntime& rt, uint64_t seed)
        : c_(c), rt_(rt), g_(seed) {}

    // One sequence of 1 to 12 events, with frames among them and after them.
    void sequence() {
        const int events = pick(1, 12);
        for (int e = 0; e < events; ++e) {
            const double kind = uniform();
            if (kind < 0.15) {
                // A tap, as a finger or the mouse gives it.
                const int32_t id = touchId();
                const double tx = x(), ty = y();
                rt_.touchBegin(id, tx, ty);
                rt_.runFrame(16);
                rt_.touchEnd(id, tx, ty);
            } else if (kind < 0.37) {
                rt_.touchBegin(touchId(), x(), y());
            } else if (kind < 0.62) {
                rt_.touchMove(touchId(), x(), y());
            } else if (kind < 0.84) {
                rt_.touchEnd(touchId(), x(), y());
            } else if (kind < 0.92) {
                rt_.stage().dispatchText(text());
            } else if (uniform() < 0.5) {
                rt_.stage().dispatchKey(key());
            } else {
                desktopEvent();
            }
            if (uniform() < 0.4) rt_.runFrame(16);
        }
        // Now and then long enough for a fade, a match's start or the return after a death.
        rt_.runFrames(uniform() < 0.02 ? pick(60, 200) : pick(1, 3), 16);
    }

  private:
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(g_); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g_); }

    // Mostly a few live ids, sometimes the mouse, sometimes one that nothing has started.
    int32_t touchId() {
        const double u = uniform();
        if (u < 0.5) return pick(0, 3);
        if (u < 0.8) return platform::kMouseTouchId;
        if (u < 0.95) return pick(4, 2'000'000'000);
        return INT32_MAX;
    }

    // A place to touch: a button or a control (from the layout as it stands), anywhere on the
    // screen, or far off it.
    void place() {
        const double u = uniform();
        if (u < 0.45 && !c_.btns.empty()) {
            const zozi::MyZoziBtn& b =
                *c_.btns[static_cast<size_t>(pick(0, static_cast<int>(c_.btns.size()) - 1))];
            const zozi::UiRect r = c_.screenBounds(*b.ii);
            px_ = (r.x + r.w * uniform()) / c_.force_game_scale;
            py_ = (r.y + r.h * uniform()) / c_.force_game_scale;
        } else if (u < 0.55) {
            // The boost button and the joystick.
            const bool boost = uniform() < 0.5;
            px_ = (c_.mww2 + (boost ? c_.bsx : c_.jsx)) / c_.force_game_scale + pick(-60, 60);
            py_ = (c_.mhh2 + (boost ? c_.bsy : c_.jsy)) / c_.force_game_scale + pick(-60, 60);
        } else if (u < 0.85) {
            px_ = uniform() * 1280;
            py_ = uniform() * 720;
        } else {
            const auto far = [&] { return (uniform() < 0.5 ? -1 : 1) * std::pow(10.0, 3 + 6 * uniform()); };
            px_ = uniform() < 0.7 ? far() : uniform() * 1280;
            py_ = uniform() < 0.7 ? far() : uniform() * 720;
        }
    }
    double x() {
        place();
        return px_;
    }
    double y() { return py_; }

    std::string text() {
        static const std::vector<std::string> pieces = {"a",
                                                        "Z",
                                                        "7",
                                                        " ",
                                                        "~",
                                                        "{",
                                                        "\t",
                                                        "\n",
                                                        "\r",
                                                        "\x7f",
                                                        "\x01",
                                                        "\xc3\xa9",
                                                        "\xe6\xbc\xa2",
                                                        "\xf0\x9f\x90\x8d",
                                                        "\xff",
                                                        "\xfe\xfe",
                                                        "\xc3",
                                                        "%s%n",
                                                        "Enter Your Name"};
        const double u = uniform();
        const int n = u < 0.7 ? pick(1, 5) : u < 0.95 ? pick(10, 40) : pick(20'000, 60'000);
        std::string s;
        for (int i = 0; i < n; ++i)
            s += pieces[static_cast<size_t>(pick(0, static_cast<int>(pieces.size()) - 1))];
        return s;
    }

    // The desktop's own input: the mouse hovering or its buttons (the left one with its touch, as the
    // desktop sends it), a game controller's axes and buttons with values in and out of range.
    void desktopEvent() {
        const double u = uniform();
        auto& stage = rt_.stage();
        if (u < 0.4) {
            stage.dispatchHover({platform::kMouseTouchId, x(), y()});
        } else if (u < 0.6) {
            const bool down = uniform() < 0.5;
            const double bx = x(), by = y();
            const auto button = static_cast<platform::MouseButton>(pick(0, 2));
            if (button == platform::MouseButton::Left) {
                if (down)
                    rt_.touchBegin(platform::kMouseTouchId, bx, by);
                else
                    rt_.touchEnd(platform::kMouseTouchId, bx, by);
            }
            stage.dispatchMouseButton({.button = button, .down = down, .x = bx, .y = by});
        } else if (u < 0.85) {
            static const std::vector<std::string> axes = {"leftx", "lefty", "righttrigger", "rightx", ""};
            stage.dispatchPad({.kind = platform::PadEvent::Kind::Axis,
                               .name = axes[static_cast<size_t>(pick(0, static_cast<int>(axes.size()) - 1))],
                               .value = uniform() < 0.9 ? 2 * uniform() - 1 : 1e9 * (uniform() - 0.5)});
        } else {
            static const std::vector<std::string> buttons = {"a", "start", "b", "x"};
            stage.dispatchPad(
                {.kind = platform::PadEvent::Kind::Button,
                 .name = buttons[static_cast<size_t>(pick(0, static_cast<int>(buttons.size()) - 1))],
                 .down = uniform() < 0.5});
        }
    }

    platform::KeyEvent key() {
        static const std::vector<std::string> names = {
            "Backspace", "Delete", "Left", "Right", "Home", "End", "Return", "Escape", "Keypad Enter",
            "Space",     "V",      "A",    "",      "F13",  "P",   "Up",     "W",      "D"};
        return {.name = names[static_cast<size_t>(pick(0, static_cast<int>(names.size()) - 1))],
                .down = uniform() < 0.6,
                .repeat = uniform() < 0.2,
                .ctrl = uniform() < 0.2};
    }

    MyZoziPutta& c_;
    platform::headless::HeadlessRuntime& rt_;
    std::mt19937_64 g_;
    double px_ = 0, py_ = 0;
};

TEST(InputFuzz, TenThousandRandomSequencesLeaveTheRecordsWhole) {
    testing_support::TempDir dir;
    platform::headless::HeadlessRuntime rt(
        {.dataDir = dir.path(), .startMs = 1.7e12});  // a clock of our century
    Zozi host(rt);
    host.seed = 424242;
    host.start();
    rt.runFrames(10, 16);
    MyZoziPutta& c = *host.main;
    ASSERT_TRUE(c.built_game);

    InputFuzzer fuzz(c, rt, 9001);
    int matches = 0, chooser = 0, settings = 0, boosts = 0, pauses = 0;
    bool wasPlaying = false, wasChoosing = false, wasSettings = false;
    for (int i = 0; i < 10'000; ++i) {
        // Random steering seldom dies, so every 150 sequences a match still on is ended at the
        // border: the sequences then reach the menu, the chooser and the panel as often as a match.
        if (i % 150 == 149 && c.playing && !c.choosing_skin && c.snake && !c.snake->dead) {
            c.snake->xx = c.grd + c.grd98 + 5;
            c.snake->yy = c.grd;
        }
        fuzz.sequence();
        ASSERT_TRUE(robustness::worldHolds(c)) << "after sequence " << i;
        matches += c.playing && !c.choosing_skin && !wasPlaying;
        chooser += c.choosing_skin && !wasChoosing;
        settings += c.settings_shown && !wasSettings;
        boosts += c.boosting;
        pauses += c.paused;
        wasPlaying = c.playing && !c.choosing_skin;
        wasChoosing = c.choosing_skin;
        wasSettings = c.settings_shown;
    }
    rt.quit();
    EXPECT_TRUE(robustness::storedSettingsHold(dir.path()));
    // The sequences went everywhere: matches, the chooser, the panel, boosting.
    EXPECT_GE(matches, 3);
    EXPECT_GE(chooser, 3);
    EXPECT_GE(settings, 3);
    EXPECT_GE(boosts, 3);
    EXPECT_GE(pauses, 3);
    std::printf(
        "%d matches, %d skin choosers, %d settings panels, %d sequences ending in a boost, %d paused\n",
        matches, chooser, settings, boosts, pauses);
}

}  // namespace
