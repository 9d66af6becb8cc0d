// The layout on screens of every common shape, and again after the window changes size: every button
// of a screen lies inside it, keeps at least the distance from the edge it has on 16:9, and overlaps
// no other button of the same screen; the HUD lines stay on the screen and the player's snake stays
// in the middle.
#include <algorithm>
#include <map>

#include "MainData/sound/GameSound.h"
#include "tests/ui/ScenarioFixture.h"

namespace {

using namespace ui_test;
using testing_support::TempDir;
using zozi::UiRect;

struct Shape {
    const char* name;
    int w, h;
};
const Shape kShapes[] = {
    {"16:9", 1280, 720}, {"4:3", 1024, 768}, {"3:2", 1440, 960}, {"21:9", 2560, 1080}, {"5:4", 1280, 1024}};

// The buttons the controller itself holds, by screen.
std::map<std::string, std::vector<std::pair<const char*, const MyZoziBtn*>>> screensWithoutSound(
    const MyZoziPutta& c) {
    return {{"menu",
             {{"play", &c.playbtn},
              {"offline", &c.offlinebtn},
              {"skin", &c.skinbtn},
              {"settings", &c.settingsbtn}}},
            {"settings",
             {{"arrow mode", &c.sfabtn}, {"joystick mode", &c.sfjbtn}, {"continue", &c.settingsokbtn}}},
            {"chooser", {{"prev", &c.prevskinbtn}, {"next", &c.nextskinbtn}, {"select", &c.skinokbtn}}}};
}

// The buttons of each screen, which must not overlap one another: the settings panel's volume row too.
std::map<std::string, std::vector<std::pair<const char*, const MyZoziBtn*>>> screensOf(const MyZoziPutta& c) {
    auto screens = screensWithoutSound(c);
    if (c.sound) {
        static const char* kSegments[] = {"volume 1", "volume 2", "volume 3", "volume 4", "volume 5",
                                          "volume 6", "volume 7", "volume 8", "volume 9", "volume 10"};
        screens["settings"].push_back({"panel mute", &c.sound->panelmutebtn});
        for (int i = 0; i < zozi::GameSound::kVolumeSteps; ++i)
            screens["settings"].push_back({kSegments[i], &c.sound->volumebtns[i]});
    }
    return screens;
}

// The smallest distance from the rectangle to an edge of the screen (negative when it sticks out).
Number edgeMargin(const UiRect& r, const MyZoziPutta& c) {
    return std::min({r.x, r.y, c.ww - (r.x + r.w), c.hh - (r.y + r.h)});
}

bool overlap(const UiRect& a, const UiRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

using Margins = std::map<std::string, Number>;

// The controls placed by an edge of the screen; those placed by the centre only have to stay on it.
bool byAnEdge(const std::string& name) {
    for (const char* n : {"skin", "settings", "prev", "next", "boost", "joystick"})
        if (name == n) return true;
    return false;
}

void checkOnScreen(MyZoziPutta& c, const std::string& where, const std::string& name, const UiRect& r,
                   const Margins& wanted, Margins& got) {
    got[name] = edgeMargin(r, c);
    EXPECT_GE(got[name], -1e-9) << where << ": " << name << " leaves the screen";
    if (byAnEdge(name) && wanted.count(name)) {
        EXPECT_GE(got[name], wanted.at(name) - 1e-9) << where << ": " << name << " is nearer its edge";
    }
}

// The match controls at the present size.
Margins checkControls(MyZoziPutta& c, const std::string& where, const Margins& wanted = {}) {
    Margins got;
    const UiRect boost = c.screenBounds(*c.boost_ii), stick = c.screenBounds(*c.joystick_bg_ii);
    checkOnScreen(c, where, "boost", boost, wanted, got);
    checkOnScreen(c, where, "joystick", stick, wanted, got);
    EXPECT_FALSE(overlap(boost, stick)) << where;
    return got;
}

// Every screen's buttons and the match controls at the present size; returns the margins.
Margins checkLayout(MyZoziPutta& c, const std::string& where, const Margins& wanted = {}) {
    Margins got = checkControls(c, where, wanted);
    for (const auto& [screen, buttons] : screensOf(c)) {
        for (size_t i = 0; i < buttons.size(); ++i) {
            const UiRect r = c.screenBounds(*buttons[i].second->ii);
            checkOnScreen(c, where, buttons[i].first, r, wanted, got);
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(overlap(r, c.screenBounds(*buttons[j].second->ii)))
                    << where << ": " << buttons[i].first << " overlaps " << buttons[j].first;
        }
    }
    return got;
}

// What 16:9 gives each button: the margin every other shape must keep.
Margins wideMargins() {
    TempDir dir;
    Game g(dir.path(), 1280, 720);
    return checkLayout(g.c(), "16:9");
}

TEST(LayoutScenario, EveryButtonOnTheScreenClearOfTheOthersOnEveryShape) {
    const Margins wide = wideMargins();
    for (const Shape& s : kShapes) {
        TempDir dir;
        Game g(dir.path(), s.w, s.h);
        checkLayout(g.c(), s.name, wide);
    }
}

// The side buttons stand where the menu was drawn (the skin button 700 units from the left edge, the
// settings button at -400) wherever that keeps each on the screen and clear of the start buttons: on
// 16:9 and the phones' longer shapes. Elsewhere a button keeps its 16:9 distance from its edge (the
// skin button 154 from the right, settings 27 from the left). A resized window lays them out the same.
TEST(LayoutScenario, TheSideButtonsStandAsDrawnWhereTheyFit) {
    struct Case {
        Shape shape;
        Number mww, skinX, settingsX;
    };
    const Case cases[] = {
        {{"4:3", 1024, 768}, 640, 320 - 154, -320 + 27},
        {{"16:9", 1280, 720}, 854, 273, -400},
        {{"19.5:9", 2340, 1080}, 1040, 700 - 520, -400},
        // 700 units in, the skin button would lie on "SinglePlayer Game" (its right half reaches 140).
        {{"21:9", 2560, 1080}, 1138, 569 - 154, -400},
    };
    TempDir resizedDir;
    Game resized(resizedDir.path(), 1280, 720);
    for (const Case& k : cases) {
        TempDir dir;
        Game g(dir.path(), k.shape.w, k.shape.h);
        resized.rt.resize(k.shape.w, k.shape.h);
        for (MyZoziPutta* c : {&g.c(), &resized.c()}) {
            const std::string where = std::string(k.shape.name) + (c == &g.c() ? "" : " after a resize");
            ASSERT_EQ(c->mww, k.mww) << where;
            EXPECT_EQ(c->skinbtn.ii->x, k.skinX) << where;
            EXPECT_EQ(c->settingsbtn.ii->x, k.settingsX) << where;
            EXPECT_EQ(c->settingsbtn.ii->y, 130) << where;
            const UiRect skin = c->screenBounds(*c->skinbtn.ii);
            EXPECT_NEAR(skin.y + skin.h, c->mhh - 8, 1e-9) << where;
            // No two buttons of the menu touch, the mute button included.
            std::vector<std::pair<const char*, UiRect>> menu;
            const auto screens = screensOf(*c);
            for (const auto& [name, b] : screens.at("menu")) menu.push_back({name, c->screenBounds(*b->ii)});
            if (c->sound && c->sound->mutebtn.ii)
                menu.push_back({"mute", c->screenBounds(*c->sound->mutebtn.ii)});
            for (size_t i = 0; i < menu.size(); ++i) {
                EXPECT_GE(edgeMargin(menu[i].second, *c), -1e-9) << where << ": " << menu[i].first;
                for (size_t j = 0; j < i; ++j)
                    EXPECT_FALSE(overlap(menu[i].second, menu[j].second))
                        << where << ": " << menu[i].first << " on " << menu[j].first;
            }
        }
    }
}

// The HUD lines of both match modes stay on the screen, and the heading above the leaderboard.
TEST(LayoutScenario, TheScoreLineStaysOnEveryShape) {
    for (const Shape& s : kShapes) {
        for (bool multi : {false, true}) {
            TempDir dir;
            Game g(dir.path(), s.w, s.h);
            MyZoziPutta& c = g.c();
            g.tap(multi ? c.playbtn : c.offlinebtn);
            g.frames(2);
            ASSERT_TRUE(c.single_player) << s.name;
            const UiRect r = c.screenBounds(*c.length_batch);
            EXPECT_GE(r.x, 0) << s.name;
            EXPECT_LE(r.x + r.w, c.ww) << s.name << (multi ? " multiplayer" : "");
            if (multi) {
                const UiRect board = c.screenBounds(*c.highscore_batch);
                EXPECT_LE(board.x + board.w, c.ww + 1e-9) << s.name;
            }
        }
    }
}

// Growing, shrinking and reshaping the window lays everything out as a fresh start at that size, in
// the menu and in a match, where the player's head stays at the screen's centre.
TEST(LayoutScenario, AResizeLaysOutAgainAtOnce) {
    TempDir dir;
    Game g(dir.path(), 1280, 720);
    MyZoziPutta& c = g.c();
    const auto layoutOf = [](MyZoziPutta& m) {
        std::vector<Number> v = {m.force_game_scale,
                                 m.mww,
                                 m.mhh,
                                 m.bsx,
                                 m.jsx,
                                 m.mmx,
                                 m.all_layer->x,
                                 m.all_layer->y,
                                 m.nick_input_mc->x,
                                 m.nick_input_mc->y,
                                 m.nick_input_mc->scaleX};
        for (const auto& [screen, buttons] : screensOf(m))
            for (const auto& b : buttons) {
                const UiRect r = m.screenBounds(*b.second->ii);
                v.insert(v.end(), {r.x, r.y, r.w, r.h});
            }
        return v;
    };
    for (const Shape& s : kShapes) {
        g.rt.resize(s.w, s.h);  // the stage tells the game before the next frame
        TempDir fresh;
        Game f(fresh.path(), s.w, s.h);
        EXPECT_EQ(layoutOf(c), layoutOf(f.c())) << s.name;
        checkLayout(c, std::string("resized to ") + s.name);
    }

    g.rt.resize(1280, 720);
    g.tap(c.offlinebtn);
    g.frames(30);
    ASSERT_TRUE(c.snake);
    for (const Shape& s : {kShapes[1], kShapes[3], kShapes[0]}) {
        g.rt.resize(s.w, s.h);
        g.frames(1);
        // The head, through the layers, from the screen's top-left corner in design units.
        const Number z = c.gameholder_layer->scaleX;
        EXPECT_NEAR(c.all_layer->x + z * (c.game_layer->x + c.snake->xx), c.ww / 2, 0.5) << s.name;
        EXPECT_NEAR(c.all_layer->y + z * (c.game_layer->y + c.snake->yy), c.hh / 2, 0.5) << s.name;
        checkControls(c, std::string("in a match at ") + s.name);
        const UiRect score = c.screenBounds(*c.length_batch);
        EXPECT_LE(score.x + score.w, c.ww) << s.name;
    }
}

}  // namespace
