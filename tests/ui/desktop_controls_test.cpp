// The desktop's controls on the real game: the hovering mouse steers from the screen centre, a left
// drag keeps the mode's law, the buttons and keys boost, the keys turn at the snake's own rate, a
// game controller steers and boosts (also through SDL's own events), pause stops the world, Esc
// leaves the skin chooser, and the first match's hint. The stage is 1280 x 720 pixels: 1.5 pixels
// to a unit, the centre at (640, 360).
#include <SDL.h>

#include <cmath>
#include <numbers>

#include "platform/sdl/SdlRuntime.h"
#include "tests/support/StateHash.h"
#include "tests/ui/ScenarioFixture.h"

namespace {

using namespace ui_test;
using platform::MouseButton;
using platform::PadEvent;
using testing_support::TempDir;
using zozi::Int;

constexpr Number kPi = std::numbers::pi;
constexpr Number kPxPerUnit = 1.5;

Number wrap(Number a) {
    a = std::fmod(a, 2 * kPi);
    return a < 0 ? a + 2 * kPi : a;
}

// Signed a - b in (-pi, pi].
Number diff(Number a, Number b) {
    Number d = std::fmod(a - b, 2 * kPi);
    if (d > kPi) d -= 2 * kPi;
    if (d <= -kPi) d += 2 * kPi;
    return d;
}

// A game in a live single-player match, its menu faded away.
struct Match {
    TempDir dir;
    Game g{dir.path()};
    MyZoziPutta& c = g.c();

    explicit Match(Int mode = 2) {
        c.control_mode = mode;
        g.tap(c.offlinebtn);
        g.frames(120);
    }
    platform::Stage& stage() { return g.rt.stage(); }
    // Positions in units from the screen centre, sent in pixels.
    void hover(Number ux, Number uy) {
        stage().dispatchHover({kMouse, 640 + ux * kPxPerUnit, 360 + uy * kPxPerUnit});
    }
    // The left button as the desktop sends it: the mouse's touch first, then the button.
    void left(bool down, Number ux, Number uy) {
        const Number x = 640 + ux * kPxPerUnit, y = 360 + uy * kPxPerUnit;
        if (down)
            stage().dispatchTouchBegin({kMouse, x, y});
        else
            stage().dispatchTouchEnd({kMouse, x, y});
        stage().dispatchMouseButton({.button = MouseButton::Left, .down = down, .x = x, .y = y});
    }
    void drag(Number ux, Number uy) {
        stage().dispatchTouchMove({kMouse, 640 + ux * kPxPerUnit, 360 + uy * kPxPerUnit});
    }
    void pad(const std::string& axis, Number v) {
        stage().dispatchPad({.kind = PadEvent::Kind::Axis, .name = axis, .value = v});
    }
    void padButton(const std::string& name, bool down) {
        stage().dispatchPad({.kind = PadEvent::Kind::Button, .name = name, .down = down});
    }
};

// Everything of the world a frame moves: the clock's units, every snake and pellet, the population.
uint64_t worldHash(const MyZoziPutta& c) {
    testing_support::Hasher h;
    for (Number x : {c.ctm, c.fr, c.fr2, c.view_xx, c.view_yy}) h.num(x);
    h.i32(static_cast<Int>(c.snakes.size()));
    for (const auto& sk : c.snakes) {
        h.i32(sk->id);
        h.i32(sk->sct);
        for (Number v : {sk->xx, sk->yy, sk->ang, sk->wang, sk->sp, sk->fam, sk->acceleration_amount})
            h.num(v);
    }
    h.i32(c.foods_cm1);
    for (Int i = 0; i <= c.foods_cm1; ++i) {
        h.num(c.foods[i]->xx);
        h.num(c.foods[i]->yy);
    }
    h.i32(c.rank);
    h.i32(c.snake_count);
    return h.h;
}

TEST(DesktopControls, TheHoveringMouseSteersFromTheCentreWithTheFollowModesDeadZone) {
    struct Case {
        Int mode;
        Number ux, uy;  // the pointer, units from the centre
        bool turns;     // outside the dead zone of 16 units
    };
    for (const Case& k : {Case{2, 0, -120, true}, Case{3, -90, 90, true}, Case{1, 200, 30, true},
                          Case{2, 15, 0, false}, Case{2, 18, 0, true}, Case{3, 9, -9, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " at " << k.ux << "," << k.uy);
        Match m(k.mode);
        MyZoziPutta& c = m.c;
        const Number before = c.snake->wang;
        m.hover(k.ux, k.uy);
        m.g.frames(1);
        // Rounding to multiples of 3 units moves the point by at most 1.5 units.
        if (k.turns) {
            EXPECT_NEAR(diff(c.snake->wang, std::atan2(k.uy, k.ux)), 0, 0.1);
            EXPECT_DOUBLE_EQ(c.twang, std::atan2(c.ym, c.xm));  // a later press's arrow starts there
        } else {
            EXPECT_EQ(c.snake->wang, before);
        }
    }
}

TEST(DesktopControls, HoverWaitsForTheSteeringTouchToEnd) {
    Match m(3);
    MyZoziPutta& c = m.c;
    c.startTouch({5, 640 + 300, 360});  // a finger on the joystick steers
    m.g.frames(1);
    const Number held = c.snake->wang;
    m.hover(0, -200);
    m.g.frames(1);
    EXPECT_EQ(c.snake->wang, held);
    c.endTouch({5, 640 + 300, 360});
    m.hover(0, -200);
    m.g.frames(1);
    EXPECT_NEAR(diff(c.snake->wang, -kPi / 2), 0, 0.01);
}

// After hovering, a left drag of the mouse steers exactly as a finger's drag of the same path would.
TEST(DesktopControls, ALeftDragKeepsEachModesLaw) {
    for (Int mode : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Match mouse(mode), finger(mode);
        for (Match* m : {&mouse, &finger}) {
            m->hover(100, -100);
            m->g.frames(10);
        }
        ASSERT_EQ(mouse.c.snake->ang, finger.c.snake->ang);
        mouse.left(true, 60, 60);
        finger.c.startTouch({7, 640 + 60 * kPxPerUnit, 360 + 60 * kPxPerUnit});
        mouse.drag(-150, 90);
        finger.c.trackTouch({7, 640 - 150 * kPxPerUnit, 360 + 90 * kPxPerUnit});
        mouse.g.frames(1);
        finger.g.frames(1);
        EXPECT_FALSE(mouse.c.pointer_steering);
        EXPECT_EQ(mouse.c.xm, finger.c.xm);
        EXPECT_EQ(mouse.c.ym, finger.c.ym);
        EXPECT_EQ(mouse.c.twang, finger.c.twang);
        EXPECT_EQ(mouse.c.snake->wang, finger.c.snake->wang);
        EXPECT_EQ(mouse.c.finger_count, finger.c.finger_count);
        // The law of the mode: mode 1 toward the point, mode 3 from the joystick's centre.
        const MyZoziPutta& mc = mouse.c;
        if (mode == 1) {
            EXPECT_DOUBLE_EQ(mc.snake->wang, wrap(std::atan2(mc.ym, mc.xm)));
        }
        if (mode == 3) {
            EXPECT_DOUBLE_EQ(mc.snake->wang, wrap(std::atan2(mc.ym - mc.jsy, mc.xm - mc.jsx)));
        }
        if (mode != 2) {
            EXPECT_NEAR(mc.xm, -150, 2);
        }
        // The mouse's left button boosts besides (no boost control in mode 1).
        EXPECT_EQ(mouse.c.boosting, mode != 1);
        mouse.left(false, -150, 90);
        EXPECT_FALSE(mouse.c.boosting);
    }
}

TEST(DesktopControls, EveryDesktopBoostControlHoldsTheBoostUntilLetGo) {
    struct Control {
        const char* name;
        std::function<void(Match&, bool)> press;
    };
    const auto key = [](const char* name) {
        return [name](Match& m, bool down) { m.stage().dispatchKey({.name = name, .down = down}); };
    };
    const std::vector<Control> controls = {
        {"left button", [](Match& m, bool down) { m.left(down, -200, -100); }},
        {"right button",
         [](Match& m, bool down) {
             m.stage().dispatchMouseButton({.button = MouseButton::Right, .down = down});
         }},
        {"Space", key("Space")},
        {"Up", key("Up")},
        {"W", key("W")},
        {"pad A", [](Match& m, bool down) { m.padButton("a", down); }},
        {"pad right trigger", [](Match& m, bool down) { m.pad("righttrigger", down ? 0.8 : 0.1); }},
    };
    for (const Control& k : controls) {
        SCOPED_TRACE(k.name);
        Match m(2);
        k.press(m, true);
        EXPECT_TRUE(m.c.snake->accelerating);
        m.g.frames(3);
        EXPECT_TRUE(m.c.boosting);
        EXPECT_GT(m.c.snake->acceleration_amount, 0);
        k.press(m, false);
        m.g.frames(1);
        EXPECT_FALSE(m.c.boosting);
        EXPECT_FALSE(m.c.snake->accelerating);
    }

    // Two keys of one control: the boost lasts until the second is let go. A trigger between its
    // marks changes nothing.
    Match m(2);
    m.stage().dispatchKey({.name = "Up", .down = true});
    m.stage().dispatchKey({.name = "W", .down = true});
    m.stage().dispatchKey({.name = "Up", .down = false});
    EXPECT_TRUE(m.c.boosting);
    m.stage().dispatchKey({.name = "W", .down = false});
    EXPECT_FALSE(m.c.boosting);
    m.pad("righttrigger", 0.6);
    m.pad("righttrigger", 0.4);
    EXPECT_TRUE(m.c.boosting);
    m.pad("righttrigger", 0.2);
    EXPECT_FALSE(m.c.boosting);
}

TEST(DesktopControls, TurningKeysTurnAtTheSnakesOwnRateAndLettingGoGoesStraight) {
    for (const char* name : {"Left", "A", "Right", "D"}) {
        SCOPED_TRACE(name);
        Match m(2);
        MyZoziPutta& c = m.c;
        const Number side = (std::string(name) == "Left" || std::string(name) == "A") ? -1 : 1;
        m.stage().dispatchKey({.name = name, .down = true});
        for (int i = 0; i < 5; ++i) {
            const Number before = c.snake->ang;
            m.g.frames(1);
            // The motion step's turn amount at 16 ms frames: mamu x vfr (2 x 1.3) x scang x spang.
            const Number mang = c.mamu * 2.6 * c.snake->scang * c.snake->spang;
            EXPECT_NEAR(diff(c.snake->ang, before), side * mang, 1e-9);
        }
        m.stage().dispatchKey({.name = name, .down = false});
        m.g.frames(1);
        const Number let_go = c.snake->ang;
        m.g.frames(5);
        EXPECT_EQ(c.snake->ang, let_go);
        EXPECT_EQ(c.snake->wang, let_go);
    }

    // Both sides held at once cancel out.
    Match m(2);
    const Number straight = m.c.snake->ang;
    m.stage().dispatchKey({.name = "Left", .down = true});
    m.stage().dispatchKey({.name = "D", .down = true});
    m.g.frames(5);
    EXPECT_EQ(m.c.snake->ang, straight);
}

TEST(DesktopControls, ThePadsLeftStickSteersFromTheCentreAndRestsWithoutTurning) {
    Match m(3);
    MyZoziPutta& c = m.c;
    m.pad("leftx", -1);
    m.pad("lefty", 0);
    m.g.frames(1);
    EXPECT_NEAR(diff(c.snake->wang, kPi), 0, 1e-9);  // the stick's law, not the joystick's
    m.pad("lefty", 1);
    m.g.frames(1);
    EXPECT_NEAR(diff(c.snake->wang, 3 * kPi / 4), 0, 1e-9);
    // Near its rest the stick steers nothing: the snake keeps its heading.
    m.pad("lefty", 0);
    m.g.frames(1);
    ASSERT_NEAR(diff(c.snake->wang, kPi), 0, 1e-9);
    m.pad("leftx", -0.2);
    m.g.frames(1);
    EXPECT_NEAR(diff(c.snake->wang, kPi), 0, 1e-9);
    EXPECT_EQ(c.xm, -99);  // -100 to a multiple of 3
}

TEST(DesktopControls, PauseStopsTheWorldAndResumesWhereItStood) {
    struct Toggle {
        const char* name;
        std::function<void(Match&)> press;
    };
    const auto key = [](const char* name) {
        return [name](Match& m) {
            m.stage().dispatchKey({.name = name, .down = true});
            m.stage().dispatchKey({.name = name, .down = false});
        };
    };
    const auto start = [](Match& m) {
        m.padButton("start", true);
        m.padButton("start", false);
    };
    for (const Toggle& k :
         {Toggle{"Escape", key("Escape")}, Toggle{"P", key("P")}, Toggle{"pad Start", start}}) {
        SCOPED_TRACE(k.name);
        Match paused(1), twin(1);
        k.press(paused);
        paused.g.frames(1);
        ASSERT_TRUE(paused.c.paused);
        EXPECT_TRUE(paused.c.pausebtn.holder->visible);
        const uint64_t stood = worldHash(paused.c);
        // Nothing moves, steers or boosts while paused; the window losing focus changes nothing.
        paused.c.startTouch({3, 100, 100});
        paused.stage().dispatchKey({.name = "Space", .down = true});
        paused.stage().dispatchKey({.name = "Left", .down = true});
        paused.stage().dispatchKey({.name = "Left", .down = false});
        paused.g.frames(150);
        paused.g.rt.deactivate();
        paused.g.rt.activate();
        paused.g.frames(10);
        paused.c.endTouch({3, 100, 100});
        paused.stage().dispatchKey({.name = "Space", .down = false});
        EXPECT_EQ(worldHash(paused.c), stood);
        EXPECT_FALSE(paused.c.boosting);
        EXPECT_TRUE(paused.c.paused);

        // Resumed, it goes on as a game that never paused.
        k.press(paused);
        EXPECT_FALSE(paused.c.paused);
        EXPECT_FALSE(paused.c.pausebtn.holder->visible);
        EXPECT_EQ(worldHash(twin.c), stood);
        paused.g.frames(200);
        twin.g.frames(200);
        EXPECT_EQ(worldHash(paused.c), worldHash(twin.c));
    }
}

TEST(DesktopControls, ATapOnTheCardResumesAndOnlyTheSinglePlayerMatchPauses) {
    Match m(2);
    m.stage().dispatchKey({.name = "P", .down = true});
    m.g.frames(1);
    ASSERT_TRUE(m.c.paused);
    m.g.tap(0, 0);  // beside the card: still paused, no arrow
    EXPECT_TRUE(m.c.paused);
    EXPECT_EQ(m.c.finger_count, 0);
    m.g.tap(m.c.pausebtn);
    EXPECT_FALSE(m.c.paused);
    EXPECT_TRUE(m.c.pausebtn.disabled);

    // The menu and "MultiPlayer Game" take no pause.
    TempDir dir;
    Game g(dir.path());
    g.key("Escape", true);
    g.frames(1);
    EXPECT_FALSE(g.c().paused);
    g.tap(g.c().playbtn);
    g.frames(120);
    ASSERT_TRUE(g.c().playing && g.host.DummyMultiplayer);
    g.key("Escape", true);
    EXPECT_FALSE(g.c().paused);
}

// A phone turned upright or a page put away (the stage's interruption) pauses as Esc does, but a
// second one never lets the match go on; only the single-player match holds.
TEST(DesktopControls, TheDevicesInterruptionPausesOnlyTheSinglePlayerMatchAndNeverResumesIt) {
    Match m(2);
    m.stage().dispatchInterrupt();
    ASSERT_TRUE(m.c.paused);
    EXPECT_TRUE(m.c.pausebtn.holder->visible);
    const uint64_t stood = worldHash(m.c);
    m.stage().dispatchInterrupt();
    m.g.frames(60);
    EXPECT_TRUE(m.c.paused);
    EXPECT_EQ(worldHash(m.c), stood);
    m.g.tap(m.c.pausebtn);
    EXPECT_FALSE(m.c.paused);

    TempDir dir;
    Game g(dir.path());
    g.rt.stage().dispatchInterrupt();  // the menu
    EXPECT_FALSE(g.c().paused);
    g.tap(g.c().playbtn);
    g.frames(120);
    ASSERT_TRUE(g.c().playing && g.host.DummyMultiplayer);
    const Number heading = g.c().snake->wang;
    g.rt.stage().dispatchInterrupt();
    g.frames(30);
    EXPECT_FALSE(g.c().paused);
    EXPECT_EQ(g.c().snake->wang, heading);
}

TEST(DesktopControls, EscLeavesTheSkinChooserWithTheStoredSkinAndTheSettingsPanelAsContinue) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    c.setSo("snakercv123", "7");
    g.tap(c.skinbtn);
    g.frames(120);
    ASSERT_TRUE(c.choosing_skin);
    g.tap(c.nextskinbtn);
    ASSERT_EQ(c.snake->rcv, 8);
    g.key("Escape", true);
    g.frames(400);
    EXPECT_FALSE(c.choosing_skin);
    EXPECT_FALSE(c.playing);
    EXPECT_EQ(c.getSo("snakercv123"), "7");
    EXPECT_FALSE(c.paused);

    g.tap(c.settingsbtn);
    g.frames(40);
    ASSERT_TRUE(c.settings_shown);
    g.key("Escape", true);
    EXPECT_TRUE(c.hiding_settings);
    g.frames(40);
    EXPECT_FALSE(c.settings_shown);
}

// The touch boost button is for fingers: a match started with the mouse has none on the screen; a
// finger brings it back, the mouse, the keys or a pad take it away again. Before any input the game
// takes the device for a touch, as on a phone.
TEST(DesktopControls, TheBoostButtonShowsOnlyWhileTheLastInputWasATouch) {
    Match m;  // started with a mouse click
    ASSERT_TRUE(m.c.playing);
    EXPECT_FALSE(m.c.boost_ii->visible);
    const struct {
        const char* input;
        std::function<void(Match&)> send;
        bool shown;
    } steps[] = {
        {"a finger down",
         [](Match& x) {
             x.stage().dispatchTouchBegin({5, 100, 100});
         },
         true},
        {"the finger up",
         [](Match& x) {
             x.stage().dispatchTouchEnd({5, 100, 100});
         },
         true},
        {"the mouse hovering", [](Match& x) { x.hover(40, 30); }, false},
        {"a finger again",
         [](Match& x) {
             x.stage().dispatchTouchBegin({6, 100, 100});
         },
         true},
        {"a key", [](Match& x) { x.g.key("Left", true); }, false},
        {"a finger",
         [](Match& x) {
             x.stage().dispatchTouchEnd({6, 100, 100});
         },
         false},
        {"a finger down",
         [](Match& x) {
             x.stage().dispatchTouchBegin({7, 100, 100});
         },
         true},
        {"the pad's stick", [](Match& x) { x.pad("leftx", 0.9); }, false},
    };
    for (const auto& s : steps) {
        s.send(m);
        m.g.frames(1);
        EXPECT_EQ(m.c.boost_ii->visible, s.shown) << "after " << s.input;
    }

    // A match started by a finger, and one with no input at all, show it from the start.
    TempDir dir;
    Game g(dir.path());
    const auto [x, y] = g.centreOf(g.c().offlinebtn);
    g.tap(x, y, 9);
    ASSERT_TRUE(g.c().playing);
    EXPECT_TRUE(g.c().boost_ii->visible);
    TempDir other;
    Game fresh(other.path());
    fresh.c().startMatch();
    fresh.frames(1);
    EXPECT_TRUE(fresh.c().boost_ii->visible);
}

// The skin chooser by keys: Left and Right step (wrapping), Enter is " SELECT " and stores the skin,
// and the skin's number stands over the preview.
TEST(DesktopControls, TheSkinChooserAnswersTheArrowsAndEnterAndShowsTheNumber) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    c.setSo("snakercv123", "1");
    g.tap(c.skinbtn);
    g.frames(120);
    ASSERT_TRUE(c.choosing_skin);
    // The glyphs of "Skin N" in the chooser's number batch, as drawText lays them.
    const auto quadsOf = [&](const std::string& text) {
        display::QuadBatch probe;
        c.drawText(text, &probe, 0, 0, 24);
        return probe.numQuads();
    };
    const struct {
        const char* key;
        Int skin;
    } steps[] = {{"Left", 0}, {"Left", 39}, {"Right", 0}, {"D", 1}, {"Right", 2}, {"A", 1}};
    for (const auto& s : steps) {
        g.key(s.key, true);
        g.key(s.key, false);
        g.frames(1);
        EXPECT_EQ(c.snake->rcv, s.skin) << s.key;
        EXPECT_EQ(c.skin_number_batch->numQuads(), quadsOf("Skin " + std::to_string(s.skin))) << s.key;
    }
    g.key("Right", true);
    g.key("Right", false);
    ASSERT_EQ(c.snake->rcv, 2);
    g.key("Return", true);
    EXPECT_TRUE(c.ending_skin);
    EXPECT_EQ(c.getSo("snakercv123"), "2");
    g.frames(400);
    EXPECT_FALSE(c.choosing_skin);
    // Back on the menu the arrows are the turning keys again: no skin steps.
    g.key("Right", true);
    g.key("Right", false);
    EXPECT_EQ(c.getSo("snakercv123"), "2");
}

TEST(DesktopControls, TheFirstMatchOfAnInstallSaysHowToPlayOnTheDeviceInUseAndFades) {
    TempDir dir;
    {
        Game g(dir.path());
        MyZoziPutta& c = g.c();
        g.tap(c.offlinebtn);  // with the mouse
        ASSERT_TRUE(c.hint_batch->visible);
        EXPECT_EQ(c.hint_device, MyZoziPutta::InputDevice::Mouse);
        EXPECT_EQ(c.getSo("controls_hint_shown"), "yes");
        g.key("Left", true);  // the player takes to the keys: the line speaks of them
        g.frames(1);
        EXPECT_EQ(c.hint_device, MyZoziPutta::InputDevice::Keys);
        EXPECT_EQ(c.hint_batch->alpha, 1);
        g.key("Left", false);
        // Full for 4 s of game time, gone after 5 (the match clock runs at 16 ms a frame).
        g.frames(4000 / 16 - 2);
        EXPECT_EQ(c.hint_batch->alpha, 1);
        g.frames(500 / 16);
        EXPECT_GT(c.hint_batch->alpha, 0.3);
        EXPECT_LT(c.hint_batch->alpha, 0.7);
        g.frames(600 / 16);
        EXPECT_FALSE(c.hint_batch->visible);
    }
    // Never again on this install; a finger is a touch.
    Game g(dir.path());
    EXPECT_EQ(g.c().controlsHintText(MyZoziPutta::InputDevice::Touch),
              "Drag anywhere to turn the arrow, hold the round button to boost");
    g.tap(g.c().offlinebtn);
    g.frames(10);
    EXPECT_FALSE(g.c().hint_batch->visible);
}

// SDL's game controller events, pushed into the desktop runtime's queue as a plugged-in pad would
// send them, steer, boost and pause the real game; the match starts with SDL's mouse clicks.
TEST(DesktopControls, SdlGameControllerEventsSteerBoostAndPause) {
    TempDir dir;
    platform::sdl::SdlRuntime rt(
        {.width = 1280, .height = 720, .headless = true, .dataDir = dir.path(), .fixedStepMs = 16});
    Zozi host(rt);
    host.seed = 5;
    host.start();
    MyZoziPutta& c = *host.main;

    const auto mouse = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    };
    const auto axis = [](SDL_GameControllerAxis a, Sint16 v) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = a;
        e.caxis.value = v;
        SDL_PushEvent(&e);
    };
    const auto button = [](SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = b;
        SDL_PushEvent(&e);
    };
    // The events go in from the frame hook and arrive before the next frame.
    int frame = 0;
    bool started = false, steered = false, boostedByA = false, boostedByTrigger = false,
         pausedByStart = false;
    c.external_oef = [&] {
        ++frame;
        if (frame == 12) {
            const zozi::UiRect r = c.screenBounds(*c.offlinebtn.ii);
            const int x = static_cast<int>((r.x + r.w / 2) / c.force_game_scale);
            const int y = static_cast<int>((r.y + r.h / 2) / c.force_game_scale);
            mouse(SDL_MOUSEBUTTONDOWN, x, y);
            mouse(SDL_MOUSEBUTTONUP, x, y);
        } else if (frame == 40) {
            started = c.playing && c.snake;
            axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
            axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // straight up
            button(SDL_CONTROLLER_BUTTON_A, true);
        } else if (frame == 41) {
            boostedByA = c.boosting;
            button(SDL_CONTROLLER_BUTTON_A, false);
            axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        } else if (frame == 42) {
            // This frame's world step comes after the hook: the stick's heading is the last frame's.
            steered = c.snake && std::abs(diff(c.snake->wang, -kPi / 2)) < 1e-9;
            boostedByTrigger = c.boosting;
            axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
            button(SDL_CONTROLLER_BUTTON_START, true);
        }
    };
    rt.run({.frames = 50});
    pausedByStart = c.paused;
    EXPECT_TRUE(started);
    EXPECT_TRUE(steered);
    EXPECT_TRUE(boostedByA);
    EXPECT_TRUE(boostedByTrigger);
    EXPECT_TRUE(pausedByStart);
    EXPECT_FALSE(c.boosting);
    EXPECT_EQ(frame, 42);  // no frame hook runs while paused
    EXPECT_EQ(c.input_device, MyZoziPutta::InputDevice::Pad);
}

}  // namespace
