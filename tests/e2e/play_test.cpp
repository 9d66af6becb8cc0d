// The game binary played as a person plays it: under a virtual X server, with the mouse and the
// keyboard, looking at the window's pixels and at the store files. A first start on a fresh data dir
// goes through every screen; a second start on the same data dir finds what the first one chose. The
// game runs in wall-clock time at whatever pace the machine gives it: every wait is on the state the
// game reports (--state-file), with its deadline in the game's frames, and a screenshot is looked at
// once the state says the screen is there.
//
// Places on the 1280 x 720 window come from the menu's layout: the screen is 480 design units tall,
// so a design unit is 1.5 pixels and the layout's centre is the pixel (640, 360).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/draw/Png.h"
#include "tests/e2e/GameHarness.h"
#include "tests/e2e/ScreenReading.h"
#include "tests/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using testing_support::TempDir;

struct Point {
    int x, y;
};
struct Rect {
    int x, y, w, h;
};

// The menu.
constexpr Point kNameField{640, 330};         // the nickname pill, 20 units above the centre
constexpr Rect kPillTop{520, 298, 240, 6};    // the pill's white band above the text
constexpr Rect kNameText{470, 312, 340, 36};  // where the field's text goes
constexpr Point kMultiPlayer{640, 445};
constexpr Rect kMultiPlayerFace{560, 425, 160, 14};
constexpr Point kSinglePlayer{640, 610};
constexpr Rect kSinglePlayerFace{560, 590, 160, 14};
constexpr Point kSettingsButton{123, 648};
constexpr Point kSkinButton{1140, 645};
// The settings panel: the two pictures and " CONTINUE " (" SELECT " of the chooser is at its place).
constexpr Point kArrowPicture{370, 300};
constexpr Rect kArrowPictureRect{275, 215, 190, 165};
constexpr Point kJoystickPicture{910, 300};
constexpr Rect kJoystickPictureRect{815, 220, 190, 165};
constexpr Point kContinue{640, 585};
// The skin chooser: the next arrow and the preview snake swimming across the middle.
constexpr Point kNextSkin{955, 360};
constexpr Rect kPreview{440, 310, 400, 100};
// A match: the corner where a finger's boost button stands (100 units in from the bottom right), the
// joystick 90 units in from the bottom left one, the player's head at the centre.
constexpr Rect kBoostButton{1090, 530, 80, 80};
constexpr Rect kJoystick{95, 545, 80, 80};
constexpr Point kJoystickCentre{135, 585};
constexpr Rect kHead{610, 330, 60, 60};
constexpr Point kCentre{640, 360};

std::string storedSetting(const fs::path& dataDir, const std::string& key) {
    std::ifstream in(dataDir / "WrenlowSnake.json");
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string()) return "";
    return doc[key].get<std::string>();
}

bool isWhite(const Rgb& c) {
    return c.r > 225 && c.g > 225 && c.b > 225;
}
bool isGreen(const Rgb& c) {
    return c.g > c.r + 50 && c.g > c.b + 50;
}
bool isPurple(const Rgb& c) {
    return c.b > c.g + 60 && c.r > c.g;
}
bool isCyan(const Rgb& c) {  // skin 3
    return c.g > c.r + 60 && c.b > c.r + 60;
}
bool isPale(const Rgb& c) {  // skin 0
    return c.r > 170 && c.g > 170 && c.b > 170;
}

Rgb lit(const draw::Bitmap& s, Rect r) {
    return litColour(s, r.x, r.y, r.w, r.h);
}
Rgb mean(const draw::Bitmap& s, Rect r) {
    return meanColour(s, r.x, r.y, r.w, r.h);
}
double bright(const draw::Bitmap& s, Rect r) {
    return brightness(s, r.x, r.y, r.w, r.h);
}

std::string show(const Rgb& c) {
    return "rgb(" + std::to_string(static_cast<int>(c.r)) + ", " + std::to_string(static_cast<int>(c.g)) +
           ", " + std::to_string(static_cast<int>(c.b)) + ")";
}

// A pixel of skin 3's body: cyan, lit.
bool cyanPixel(uint32_t rgb) {
    const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    return g > r + 60 && b > r + 60 && g > 110;
}

// Where the body should trail when the snake heads from `from` toward `to`, in degrees.
double trailFor(Point from, Point to) {
    const double heading = std::atan2(to.y - from.y, to.x - from.x) * 180 / M_PI;
    return std::fmod(heading + 180 + 360, 360);
}

using State = nlohmann::json;

// One start of the game on a virtual display with the given data dir.
class Session {
  public:
    Session(const VirtualDisplay& x, const fs::path& dataDir, const fs::path& log)
        : state_(log.parent_path() / (log.stem().string() + "-state.json")),
          game_(gameBinary(),
                {"--data-dir", dataDir.string(), "--seed", "5", "--state-file", state_.file().string()},
                x.name(), log),
          window_(x.name(), "WrenlowSnake", GameState::kCeilingMs) {}

    Window& window() { return window_; }
    GameProcess& game() { return game_; }
    GameState& state() { return state_; }
    // A click with the button held for a few of the game's frames, as a finger's tap is. The press
    // has taken when `took` holds while the button is down (for a button of the game: it shows
    // pressed, so its screen is not settled); a press the game did not take (one the X server lost
    // on a busy machine, or one in the first frames after start-up, which the game does not see) is
    // let go and made again.
    void click(
        Point p, const std::function<bool(const State&)>& took = [](const State& st) {
            return st["settled"] == false;
        }) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            window_.moveMouse(p.x, p.y);
            state_.waitFrames(1);
            window_.press(p.x, p.y);
            const bool taken = state_.reached(took, 30);
            state_.waitFrames(2);
            window_.release();
            if (taken) return;
            state_.waitFrames(2);
        }
        ADD_FAILURE() << "the game took no press at " << p.x << "," << p.y
                      << " (the game: " << state_.last().dump() << ")";
    }
    // The window now. With ZOZI_E2E_SHOTS set to a folder, every screenshot is kept there in order.
    draw::Bitmap shot() {
        auto s = window_.screenshot();
        if (!s) {
            ADD_FAILURE() << "no screenshot";
            return draw::Bitmap(1280, 720);
        }
        if (const char* keep = std::getenv("ZOZI_E2E_SHOTS")) {
            static int taken = 0;
            draw::writePng(*s, (fs::path(keep) / ("shot-" + std::to_string(++taken) + ".png")).string());
        }
        return *s;
    }

    // Waits until the game shows `screen` with nothing on it still moving in, then lets two frames
    // draw it. The art is made at start-up, which takes a while on a busy machine with the sanitizers;
    // that wait counts against the ceiling only.
    bool settledOn(const std::string& screen, int64_t frames = 600) {
        return state_.waitFor(
                   screen, [&](const State& s) { return s["screen"] == screen && s["settled"] == true; },
                   frames) &&
               state_.waitFrames(2);
    }
    // The menu; after a match it comes back 1.6 s after the death and fades in over a few seconds.
    bool menu() { return settledOn("menu", 1500); }
    // The stored value once the game's delayed flush has written it.
    std::string settledSetting(const fs::path& dataDir, const std::string& key, const std::string& want) {
        state_.waitFor("\"" + key + "\": \"" + want + "\" in the store",
                       [&](const State&) { return storedSetting(dataDir, key) == want; });
        return storedSetting(dataDir, key);
    }

  private:
    GameState state_;
    GameProcess game_;
    Window window_;
};

// What a match showed; failures are kept until it is known whether the player lived through it.
struct MatchChecks {
    Session& s;
    std::vector<std::string> failures;
    bool died = false;

    void check(bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
    }
    // Waits in the match until `pred` holds; false (a failure kept) when it did not come, or when the
    // player died meanwhile.
    bool until(const std::string& what, const std::function<bool(const State&)>& pred, int64_t frames = 600) {
        const bool ok =
            s.state().reached([&](const State& st) { return st["alive"] != true || pred(st); }, frames);
        if (s.state().last()["alive"] != true) {
            died = true;
            return false;
        }
        if (!ok) failures.push_back(s.state().missed(what, frames));
        return ok && s.state().waitFrames(2);
    }
};

// Bots hunt and collide around a new player, so a match can end before its checks are done. Plays
// `checks` in a new match from the menu, again if the player died meanwhile (the state says so), and
// reports the checks of the first match the player lived through.
void playMatch(Session& s, const std::function<void(MatchChecks&)>& checks) {
    for (int attempt = 1; attempt <= 4; ++attempt) {
        if (!s.menu()) return;
        s.click(kSinglePlayer);
        MatchChecks m{s, {}};
        // The match begins with the player's snake alive; it has settled once the menu has gone.
        if (!s.state().waitFor("the match", [](const State& st) {
                return st["screen"] == "match" && (st["settled"] == true || st["alive"] != true);
            }))
            return;
        m.died = s.state().last()["alive"] != true;
        if (!m.died && s.state().waitFrames(2)) checks(m);
        if (!m.died && s.state().read()["alive"] == true) {
            for (const auto& f : m.failures) ADD_FAILURE() << f;
            return;
        }
        std::printf("the player died in match %d; playing another\n", attempt);
    }
    ADD_FAILURE() << "the player died in every match";
}

// Steers by `steer` (which leaves the pointer held) and checks that the body then trails toward
// `want`: once the state says the snake heads the other way, the screen is looked at until the body
// has swung round behind it (for up to `kSwingFrames` frames). A second try follows a miss (a press the
// X server lost on a busy machine, a bot of the same colour across the ring); what is seen on a second
// miss is kept as a PNG named in the failure.
void checkSteering(Session& s, MatchChecks& m, const std::string& what, double want,
                   const std::function<void()>& steer) {
    constexpr int64_t kSwingFrames = 240;
    const double heading = std::fmod(want + 180, 360);
    double trail = -1;
    draw::Bitmap last;
    for (int attempt = 0; attempt < 2 && !m.died; ++attempt) {
        steer();
        const bool turned = s.state().reached([&](const State& st) {
            return st["alive"] != true || angleBetween(st["heading"].get<double>(), heading) < 20;
        });
        if (s.state().last()["alive"] != true) m.died = true;
        if (turned && !m.died) {
            const int64_t from = s.state().read().value("frame", int64_t{0});
            do {
                last = s.shot();
                trail = trailDirection(last, kCentre.x, kCentre.y, cyanPixel);
            } while (angleBetween(trail, want) >= 35 &&
                     s.state().read().value("frame", int64_t{0}) - from < kSwingFrames);
        }
        s.window().release();
        if (turned && angleBetween(trail, want) < 35) return;
    }
    if (m.died) return;
    const std::string kept =
        (fs::temp_directory_path() / ("zozi-e2e-steering-" + std::to_string(getpid()) + ".png")).string();
    draw::writePng(last, kept);
    m.check(false, what + ": the body trails at " + std::to_string(trail) + " degrees, not " +
                       std::to_string(want) + " (seen: " + kept + "; the game: " + s.state().last().dump() +
                       ")");
}

class PlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!havePrograms({"Xvfb", "xdotool", "import"}))
            GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
        ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    }
    // Names the game's log in a failure message.
    std::string logOf(const std::string& name) {
        std::ifstream in(dir / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    VirtualDisplay x;
    TempDir dir;
    fs::path data = dir / "data";
};

TEST_F(PlayTest, FirstStartThroughEveryScreenThenTheNextStartRemembers) {
    {
        SCOPED_TRACE("first start");
        Session s(x, data, dir / "first.log");
        ASSERT_NE(s.window().id(), 0u) << logOf("first.log");
        EXPECT_EQ(s.window().width(), 1280);
        EXPECT_EQ(s.window().height(), 720);
        ASSERT_TRUE(s.menu()) << logOf("first.log");

        // A fresh data dir shows the menu: the white name field with its grey placeholder, the two
        // play buttons in their colours.
        const draw::Bitmap menu = s.shot();
        EXPECT_TRUE(isWhite(mean(menu, kPillTop))) << show(mean(menu, kPillTop));
        EXPECT_TRUE(isPurple(mean(menu, kMultiPlayerFace))) << show(mean(menu, kMultiPlayerFace));
        EXPECT_TRUE(isGreen(mean(menu, kSinglePlayerFace))) << show(mean(menu, kSinglePlayerFace));
        const int placeholderInk = darkPixels(menu, kNameText.x, kNameText.y, kNameText.w, kNameText.h);
        EXPECT_LT(placeholderInk, 20);

        // A name typed into the field shows in black.
        s.click(kNameField, [](const State& st) { return st["typing"] == true && st["name_length"] == 0; });
        s.window().type("Ada");
        EXPECT_TRUE(
            s.state().waitFor("the name typed", [](const State& st) { return st["name_length"] == 3; }));
        s.state().waitFrames(2);
        const draw::Bitmap named = s.shot();
        EXPECT_GT(darkPixels(named, kNameText.x, kNameText.y, kNameText.w, kNameText.h), placeholderInk + 60);

        // Settings: the arrow is the mode of a fresh start; the joystick is chosen and stored.
        s.click(kSettingsButton);
        ASSERT_TRUE(s.settledOn("settings"));
        const draw::Bitmap panel = s.shot();
        EXPECT_GT(bright(panel, kArrowPictureRect), bright(panel, kJoystickPictureRect) + 20);
        s.click(kJoystickPicture);
        EXPECT_TRUE(s.state().waitFor("the joystick chosen",
                                      [](const State& st) { return st["control_mode"] == 3; }));
        ASSERT_TRUE(s.settledOn("settings"));
        const draw::Bitmap chosen = s.shot();
        EXPECT_GT(bright(chosen, kJoystickPictureRect), bright(chosen, kArrowPictureRect) + 20);
        EXPECT_EQ(s.settledSetting(data, "control_mode", "3"), "3");
        s.click(kContinue);
        ASSERT_TRUE(s.menu());
        const draw::Bitmap back = s.shot();
        EXPECT_LT(meanDifference(back, named), 3.0);  // the menu as it was, name and all

        // The skin chooser opens on skin 0; three steps on, skin 3 is chosen and stored.
        s.click(kSkinButton);
        ASSERT_TRUE(s.settledOn("skins"));
        const draw::Bitmap chooser = s.shot();
        EXPECT_TRUE(isPale(lit(chooser, kPreview))) << show(lit(chooser, kPreview));
        for (int skin = 1; skin <= 3; ++skin) {
            s.click(kNextSkin);
            ASSERT_TRUE(s.state().waitFor("skin " + std::to_string(skin),
                                          [&](const State& st) { return st["skin"] == skin; }));
        }
        ASSERT_TRUE(s.settledOn("skins"));
        const draw::Bitmap third = s.shot();
        EXPECT_TRUE(isCyan(lit(third, kPreview))) << show(lit(third, kPreview));
        s.click(kContinue);  // " SELECT "
        EXPECT_EQ(s.settledSetting(data, "snakercv123", "3"), "3");
        ASSERT_TRUE(s.menu());
        EXPECT_TRUE(isWhite(mean(s.shot(), kPillTop))) << "the menu came back";

        // SinglePlayer: the menu gives way to the arena; the player wears skin 3, the joystick is out.
        playMatch(s, [&](MatchChecks& m) {
            const draw::Bitmap match = s.shot();
            m.check(!isWhite(mean(match, kPillTop)), "the menu is still there");
            m.check(isCyan(lit(match, kHead)), "the player is not in skin 3: " + show(lit(match, kHead)));
            m.check(bright(match, kJoystick) > 60, "no joystick");

            // The space bar boosts; the touch boost button is for fingers and is not drawn after
            // the mouse and the keys, so nothing lights up in its corner.
            const auto dim = [](const State& st) {
                return st["boosting"] == false && st["boost_alpha"] <= 0.3;
            };
            if (!m.until("the boost at rest", dim)) return;
            const double idle = bright(s.shot(), kBoostButton);
            s.window().holdKey("space", true);
            const bool held = m.until("the boost held", [](const State& st) {
                return st["boosting"] == true && st["boost_alpha"] >= 0.6;
            });
            const double boosted = bright(s.shot(), kBoostButton);
            s.window().holdKey("space", false);
            if (!held || !m.until("the boost let go", dim)) return;
            m.check(boosted < idle + 12,  // a lit button brightens its corner by more
                    "a boost button lit: " + std::to_string(idle) + " -> " + std::to_string(boosted));

            // Steering with the joystick: the snake heads from the joystick's centre toward the
            // pointer, so its body trails the other way.
            for (const Point p : {Point{1100, 100}, Point{200, 20}}) {
                checkSteering(s, m, "pointer at " + std::to_string(p.x) + "," + std::to_string(p.y),
                              trailFor(kJoystickCentre, p), [&] { s.window().press(p.x, p.y); });
            }
        });

        // Closing the window ends the game normally with everything on disk.
        ASSERT_TRUE(s.window().close());
        EXPECT_EQ(s.game().waitExit(GameState::kCeilingMs), std::optional<int>(0)) << logOf("first.log");
        EXPECT_EQ(storedSetting(data, "control_mode"), "3");
        EXPECT_EQ(storedSetting(data, "snakercv123"), "3");
        EXPECT_EQ(storedSetting(data, "stgalertdone"), "2");
    }
    {
        SCOPED_TRACE("second start");
        Session s(x, data, dir / "second.log");
        ASSERT_NE(s.window().id(), 0u) << logOf("second.log");
        ASSERT_TRUE(s.menu()) << logOf("second.log");

        // The stored mode is the panel's choice; going back to the arrow is stored too.
        s.click(kSettingsButton);
        ASSERT_TRUE(s.settledOn("settings"));
        const draw::Bitmap panel = s.shot();
        EXPECT_GT(bright(panel, kJoystickPictureRect), bright(panel, kArrowPictureRect) + 20);
        s.click(kArrowPicture);
        EXPECT_TRUE(
            s.state().waitFor("the arrow chosen", [](const State& st) { return st["control_mode"] == 2; }));
        ASSERT_TRUE(s.settledOn("settings"));
        s.click(kContinue);
        ASSERT_TRUE(s.menu());
        EXPECT_EQ(s.settledSetting(data, "control_mode", "2"), "2");

        // The chooser opens on the stored skin.
        s.click(kSkinButton);
        ASSERT_TRUE(s.settledOn("skins"));
        EXPECT_TRUE(isCyan(lit(s.shot(), kPreview))) << show(lit(s.shot(), kPreview));
        s.click(kContinue);

        // The match: skin 3 again, no joystick in the arrow mode, and a drag straight down steers down.
        playMatch(s, [&](MatchChecks& m) {
            const draw::Bitmap match = s.shot();
            m.check(isCyan(lit(match, kHead)), "the player is not in skin 3: " + show(lit(match, kHead)));
            m.check(bright(match, kJoystick) < 60, "a joystick in the arrow mode");
            checkSteering(s, m, "a drag down", 270, [&] {
                s.window().press(400, 250);
                s.state().waitFrames(3);
                for (int y = 270; y <= 650; y += 40) {
                    s.window().moveMouse(400, y);
                    s.state().waitFrames(1);
                }
            });
        });

        ASSERT_TRUE(s.window().close());
        EXPECT_EQ(s.game().waitExit(GameState::kCeilingMs), std::optional<int>(0)) << logOf("second.log");
        EXPECT_EQ(storedSetting(data, "control_mode"), "2");
        EXPECT_EQ(storedSetting(data, "snakercv123"), "3");
    }
}

// The desktop's own controls: the snake follows the mouse with no button held, and Esc pauses the
// match under the "Paused" card (the world stands still) and lets it go on again.
TEST_F(PlayTest, TheSnakeFollowsTheHoveringMouseAndEscPauses) {
    fs::create_directories(data);
    std::ofstream(data / "WrenlowSnake.json") << R"({"snakercv123": "3"})";
    Session s(x, data, dir / "hover.log");
    ASSERT_NE(s.window().id(), 0u) << logOf("hover.log");
    ASSERT_TRUE(s.menu()) << logOf("hover.log");
    constexpr Rect kCardTop{610, 140, 60, 8};  // the white card 110 units above the centre
    playMatch(s, [&](MatchChecks& m) {
        // Only moved, never clicked: the snake heads from the screen centre toward the pointer.
        for (const Point p : {Point{1100, 150}, Point{200, 600}}) {
            checkSteering(s, m, "hovering at " + std::to_string(p.x) + "," + std::to_string(p.y),
                          trailFor(kCentre, p), [&] { s.window().moveMouse(p.x, p.y); });
        }

        // The state says when the game has taken each Esc; a second of frames then shows whether
        // the world stands or goes.
        s.window().key("Escape");
        if (!m.until("the pause", [](const State& st) { return st["paused"] == true; })) return;
        const draw::Bitmap paused = s.shot();
        m.check(isWhite(mean(paused, kCardTop)), "no card after Esc: " + show(mean(paused, kCardTop)));
        s.state().waitFrames(60);
        const double still = meanDifference(s.shot(), paused);
        m.check(still < 0.5, "the world moved while paused: " + std::to_string(still));

        s.window().key("Escape");
        if (!m.until("the match going on", [](const State& st) { return st["paused"] == false; })) return;
        const draw::Bitmap going = s.shot();
        m.check(!isWhite(mean(going, kCardTop)), "the card stayed after the second Esc");
        s.state().waitFrames(30);
        const double moving = meanDifference(s.shot(), going);
        m.check(moving > 0.5, "the world stands after the second Esc: " + std::to_string(moving));
    });
    ASSERT_TRUE(s.window().close());
    EXPECT_EQ(s.game().waitExit(GameState::kCeilingMs), std::optional<int>(0)) << logOf("hover.log");
}

// Dragging the window to 4:3 lays the menu out again at once: the settings gear and the Skins button,
// which a 4:3 screen used to cut off, stand inside the window by their edges, the play buttons and the
// name field in its middle.
TEST_F(PlayTest, AResizedWindowLaysTheMenuOutAgain) {
    Session s(x, data, dir / "resize.log");
    ASSERT_NE(s.window().id(), 0u) << logOf("resize.log");
    ASSERT_TRUE(s.menu()) << logOf("resize.log");
    ASSERT_TRUE(s.window().resize(1024, 768));

    // 1.6 pixels a design unit; the centre at (512, 384). The pill's top band 20 units above the
    // centre less half the pill, the SinglePlayer face 126 units below it, the gear 27 units in from
    // the left edge, the Skins button 154 units in from the right one.
    constexpr Rect pillTop{420, 316, 184, 6};
    constexpr Rect singleFace{432, 620, 160, 14};
    constexpr Rect gear{55, 610, 150, 140};
    constexpr Rect skins{790, 640, 170, 110};
    // The window's new size reaches the game as an event: looked at until it shows the new layout,
    // for up to 300 of the game's frames.
    draw::Bitmap shot;
    const int64_t from = s.state().read().value("frame", int64_t{0});
    do {
        shot = s.shot();
        if (shot.width() == 1024 && shot.height() == 768 && isWhite(mean(shot, pillTop))) break;
    } while (s.state().read().value("frame", int64_t{0}) - from < 300);
    ASSERT_EQ(shot.width(), 1024);
    EXPECT_TRUE(isWhite(mean(shot, pillTop))) << show(mean(shot, pillTop));
    EXPECT_TRUE(isGreen(mean(shot, singleFace))) << show(mean(shot, singleFace));
    EXPECT_GT(bright(shot, gear), 70) << "no settings gear by the left edge";
    EXPECT_GT(bright(shot, skins), 70) << "no Skins button by the right edge";
    // The same places hold only the dark menu backdrop where the 16:9 layout put the buttons.
    EXPECT_LT(bright(shot, {0, 610, 40, 140}), 70);

    ASSERT_TRUE(s.window().close());
    EXPECT_EQ(s.game().waitExit(GameState::kCeilingMs), std::optional<int>(0)) << logOf("resize.log");
}

}  // namespace
