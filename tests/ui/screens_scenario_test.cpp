// The screens around a match on the real game, by touches and typing: the settings panel, the skin
// chooser, the nickname field and the code word, and the layout on two screen shapes.
#include <cctype>
#include <cmath>

#include "app/GameState.h"
#include "tests/ui/ScenarioFixture.h"

namespace {

using namespace ui_test;
using testing_support::TempDir;

// A test (or a player) that waits for the menu to say it has settled may tap at once: the tap in the
// first settled frame starts the match, though the game takes no touch in its first frames.
TEST(MenuScenario, ATapInTheFirstSettledFrameStartsTheMatch) {
    TempDir dir;
    platform::headless::HeadlessRuntime rt(
        platform::headless::HeadlessDesc{.dataDir = dir.path(), .width = 1280, .height = 720});
    Zozi host(rt);
    host.seed = 11;
    host.start();
    const auto settledMenu = [&] {
        char text[1024];
        app::describeGameState(host, 0, 0, text, sizeof text);
        const auto s = nlohmann::json::parse(text);
        return s["screen"] == "menu" && s["settled"] == true;
    };
    int frames = 0;
    for (; frames < 600 && !settledMenu(); ++frames) rt.runFrames(1, 16);
    ASSERT_TRUE(settledMenu());
    MyZoziPutta& c = *host.main;
    const zozi::UiRect r = c.screenBounds(*c.offlinebtn.ii);
    const Number k = c.force_game_scale;
    rt.touchBegin(kMouse, (r.x + r.w / 2) / k, (r.y + r.h / 2) / k);
    rt.runFrames(1, 16);
    rt.touchEnd(kMouse, (r.x + r.w / 2) / k, (r.y + r.h / 2) / k);
    rt.runFrames(120, 16);
    EXPECT_TRUE(c.playing) << "tapped after " << frames << " frames";
    rt.quit();
}

TEST(SettingsScenario, SwitchesTheModeStoresItAndHandsTheNicknameFieldBack) {
    TempDir dir;
    {
        Game g(dir.path());
        MyZoziPutta& c = g.c();
        EXPECT_EQ(c.sfa_ii->alpha, 1);
        EXPECT_NEAR(c.sfj_ii->alpha, 0.3, 1e-12);
        g.tap(c.settingsbtn);
        ASSERT_TRUE(c.settings_shown);
        g.frames(10);
        EXPECT_EQ(c.stgsa, 1);
        EXPECT_TRUE(c.settings_layer->visible);
        EXPECT_FALSE(g.rt.overlay().contains(c.nick_input_mc.get()));

        g.tap(c.sfjbtn);
        EXPECT_EQ(c.control_mode, 3);
        EXPECT_EQ(c.sfj_ii->alpha, 1);
        EXPECT_NEAR(c.sfa_ii->alpha, 0.3, 1e-12);
        // The start buttons stay enabled under the panel but refuse to act.
        g.tap(c.offlinebtn);
        EXPECT_FALSE(c.playing);

        g.tap(c.settingsokbtn);
        EXPECT_TRUE(c.hiding_settings);
        EXPECT_TRUE(g.rt.overlay().contains(c.nick_input_mc.get()));
        g.frames(10);
        EXPECT_FALSE(c.settings_shown);
        EXPECT_EQ(c.stgsa, 0);
        EXPECT_EQ(c.nick_input_mc->alpha, 1);
        EXPECT_TRUE(c.settingsokbtn.disabled);
        g.frames(70);  // the write reaches the disk a second later
        EXPECT_EQ(readStore(dir)["control_mode"], "3");

        // In mode 3 a match started by a finger shows the joystick and the boost button.
        const auto [x, y] = g.centreOf(c.offlinebtn);
        g.tap(x, y, 3);
        EXPECT_TRUE(c.joystick_ii->visible);
        EXPECT_TRUE(c.boost_ii->visible);
    }
    Game again(dir.path());
    EXPECT_EQ(again.c().control_mode, 3);
    EXPECT_EQ(again.c().sfj_ii->alpha, 1);
}

TEST(SkinChooserScenario, StepsWrapsAndStoresTheSkinForTheNextMatch) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    g.tap(c.skinbtn);
    ASSERT_TRUE(c.choosing_skin);
    ASSERT_TRUE(c.snake);
    EXPECT_EQ(c.snake->rcv, 0);  // nothing stored yet
    EXPECT_EQ(c.snake->pts.size(), 22u);
    g.frames(60);
    EXPECT_EQ(c.cska, 1);
    EXPECT_FALSE(c.prevskinbtn.disabled);

    // The settings button does nothing while the chooser runs.
    g.tap(c.settingsbtn);
    EXPECT_FALSE(c.settings_shown);

    // The preview swims: its tail waves, its head stays on the line.
    const Number tailY = c.snake->pts[0]->yy;
    g.frames(5);
    EXPECT_NE(c.snake->pts[0]->yy, tailY);
    EXPECT_NEAR(c.snake->pts.back()->yy, c.grd / 2, 15.0 / 22 + 1e-9);

    g.tap(c.prevskinbtn);
    EXPECT_EQ(c.snake->rcv, 39);
    g.tap(c.nextskinbtn);
    EXPECT_EQ(c.snake->rcv, 0);
    g.tap(c.prevskinbtn);
    g.tap(c.prevskinbtn);
    EXPECT_EQ(c.snake->rcv, 38);

    g.tap(c.skinokbtn);
    EXPECT_TRUE(c.ending_skin);
    EXPECT_FALSE(c.playing);
    g.frames(150);
    EXPECT_FALSE(c.choosing_skin);
    EXPECT_EQ(c.snake, nullptr);
    EXPECT_TRUE(c.stats_layer->visible);
    EXPECT_EQ(c.jcfr, 0);
    EXPECT_EQ(c.nick_input_mc->alpha, 1);
    g.frames(70);
    EXPECT_EQ(readStore(dir)["snakercv123"], "38");

    g.tap(c.offlinebtn);
    ASSERT_TRUE(c.playing);
    EXPECT_EQ(c.snake->rcv, 38);
}

// The menu is back (jcfr 0, no return pending) a little before the chooser has faded out. A press of
// Skins or of a start button in those frames is not taken: the menu ends whole, and the next press
// works.
TEST(SkinChooserScenario, APressWhileTheChooserFadesOutLeavesTheMenuWhole) {
    for (const char* which : {"skin", "single", "multi"}) {
        TempDir dir;
        Game g(dir.path());
        MyZoziPutta& c = g.c();
        MyZoziBtn& b = std::string(which) == "skin"     ? c.skinbtn
                       : std::string(which) == "single" ? c.offlinebtn
                                                        : c.playbtn;
        g.tap(c.skinbtn);
        g.frames(60);
        g.tap(c.skinokbtn);
        for (int k = 0; k < 200 && (c.jcfr > 0 || c.dead_mtm != -1); ++k) g.frames(1);
        ASSERT_TRUE(c.ending_skin) << which << ": the menu came back after the chooser had gone";
        g.tap(b);
        g.frames(80);
        EXPECT_FALSE(c.choosing_skin) << which;
        EXPECT_FALSE(c.playing) << which;
        EXPECT_EQ(c.jcfr, 0) << which;
        EXPECT_TRUE(c.login_layer->visible) << which;
        EXPECT_EQ(c.login_layer->alpha, 1) << which;
        EXPECT_EQ(c.login_layer->scaleX, 1) << which;
        g.tap(b);
        EXPECT_TRUE(c.playing) << which << ": the button works again";
        EXPECT_EQ(c.choosing_skin, std::string(which) == "skin") << which;
    }
}

TEST(SkinChooserScenario, FromTheHiddenSkinNextGivesZeroAndPreviousFortyOne) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    c.setSo("snakercv123", "42");
    g.tap(c.skinbtn);
    g.frames(60);
    ASSERT_EQ(c.snake->rcv, 42);
    g.tap(c.nextskinbtn);
    EXPECT_EQ(c.snake->rcv, 0);
    c.setSkin(*c.snake, 42);
    g.tap(c.prevskinbtn);
    EXPECT_EQ(c.snake->rcv, 41);
}

TEST(NicknameScenario, PlaceholderCutAndCodeWord) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    platform::TextField& tf = *c.nick_tf;
    EXPECT_EQ(tf.text(), "Enter Your Name");
    EXPECT_EQ(tf.alpha, 0.5);

    // A touch on the field empties the placeholder; typing 30 characters leaves 24 a frame later.
    const draw::Point mid = tf.toOverlay().apply({tf.width / 2, tf.height / 2});
    g.tap(mid.x, mid.y);
    ASSERT_TRUE(tf.focused());
    EXPECT_EQ(tf.text(), "");
    EXPECT_EQ(tf.alpha, 1);
    g.type("abcdefghijklmnopqrstuvwxyz0123");
    g.frames(1);
    EXPECT_EQ(tf.text(), "abcdefghijklmnopqrstuvwx");

    // Emptied and left: the placeholder comes back, and a match starts with no name.
    for (int i = 0; i < 30; ++i) g.key("Backspace", true);
    g.key("Return", true);
    EXPECT_FALSE(tf.focused());
    EXPECT_EQ(tf.text(), "Enter Your Name");
    EXPECT_EQ(tf.alpha, 0.5);

    // The code word in any case: skin 42 is stored and the match starts with no name.
    ASSERT_EQ(c.code_word.size(), 14u);
    std::string mixed = c.code_word;
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<char>(i % 2 ? std::toupper(mixed[i]) : std::tolower(mixed[i]));
    g.tap(mid.x, mid.y);
    g.type(mixed);
    g.tap(c.offlinebtn);  // the press takes the focus away too
    EXPECT_FALSE(tf.focused());
    ASSERT_TRUE(c.playing);
    EXPECT_EQ(c.my_nick, "");
    EXPECT_EQ(c.getSo("snakercv123"), "42");
    EXPECT_EQ(c.snake->rcv, 42);

    // A name is cut to 24 for the match too.
    c.snake->xx = c.grd + c.grd98 + 5;
    g.frames(260);
    tf.setText("a name of more than twenty-four letters");
    c.jcfr = 1;  // the menu cut does not run while the menu is away
    EXPECT_EQ(c.matchNickname(), "a name of more than twen");
}

// The name of the last match is offered at the next start, as typed text; the code word and an
// emptied field are not kept as names, and a store edited by hand gives only what the field takes.
TEST(NicknameScenario, TheNameIsOfferedAgainAtTheNextStart) {
    TempDir dir;
    const auto focusAndType = [](Game& g, const std::string& text) {
        platform::TextField& tf = *g.c().nick_tf;
        const draw::Point mid = tf.toOverlay().apply({tf.width / 2, tf.height / 2});
        g.tap(mid.x, mid.y);
        g.type(text);
    };
    {
        Game g(dir.path());
        focusAndType(g, "Wren");
        g.tap(g.c().offlinebtn);
        ASSERT_EQ(g.c().my_nick, "Wren");
    }
    EXPECT_EQ(readStore(dir)["nickname"], "Wren");
    {
        Game g(dir.path());
        platform::TextField& tf = *g.c().nick_tf;
        EXPECT_EQ(tf.text(), "Wren");
        EXPECT_EQ(tf.alpha, 1);
        focusAndType(g, "");  // a stored name is no placeholder: focusing keeps it, selected
        EXPECT_EQ(tf.text(), "Wren");
        g.key("End", true);
        g.type("low");
        EXPECT_EQ(tf.text(), "Wrenlow");
        g.key("Return", true);
        // The code word unlocks its skin but is not offered as a name.
        tf.setText(g.c().code_word);
        g.tap(g.c().offlinebtn);
        EXPECT_EQ(g.c().my_nick, "");
    }
    EXPECT_EQ(readStore(dir)["nickname"], "Wrenlow");
    {
        // Emptied and left: the placeholder shows now and at the next start.
        Game g(dir.path());
        platform::TextField& tf = *g.c().nick_tf;
        focusAndType(g, "");
        for (int i = 0; i < 10; ++i) g.key("Backspace", true);
        g.key("Return", true);
        EXPECT_EQ(tf.text(), "Enter Your Name");
    }
    {
        Game g(dir.path());
        EXPECT_EQ(g.c().nick_tf->text(), "Enter Your Name");
        EXPECT_EQ(g.c().nick_tf->alpha, 0.5);
        g.c().setSo("nickname", "caf\xc3\xa9\ttoo long a name for the field, really");
    }
    Game g(dir.path());
    EXPECT_EQ(g.c().nick_tf->text(), "caftoo long a name for t");
}

// A stored name shows selected when the field takes the focus: what is typed replaces it, so the
// code word typed over it unlocks skin 42 with no name; a tap without typing keeps the name.
TEST(NicknameScenario, TypingOverAStoredNameReplacesIt) {
    enum class Typed { Nothing, TapOnly, TapTwice, CodeWord, Name };
    struct Case {
        const char* name;
        Typed typed;
        const char* nick;
        const char* skin;  // "snakercv123" after the start; "" none stored
    };
    const Case cases[] = {
        {"left alone", Typed::Nothing, "Bob", ""},
        {"tapped, nothing typed", Typed::TapOnly, "Bob", ""},
        {"tapped twice, nothing typed", Typed::TapTwice, "Bob", ""},
        {"code word typed", Typed::CodeWord, "", "42"},
        {"another name typed", Typed::Name, "Al", ""},
    };
    for (const Case& k : cases) {
        TempDir dir;
        {
            Game g(dir.path());
            g.c().setSo("nickname", "Bob");
        }
        Game g(dir.path());
        MyZoziPutta& c = g.c();
        platform::TextField& tf = *c.nick_tf;
        ASSERT_EQ(tf.text(), "Bob") << k.name;
        const draw::Point mid = tf.toOverlay().apply({tf.width / 2, tf.height / 2});
        if (k.typed != Typed::Nothing) g.tap(mid.x, mid.y);
        if (k.typed == Typed::TapTwice) g.tap(mid.x, mid.y);
        if (k.typed == Typed::CodeWord) {
            std::string mixed = c.code_word;
            for (size_t i = 0; i < mixed.size(); ++i)
                mixed[i] = static_cast<char>(i % 2 ? std::toupper(mixed[i]) : std::tolower(mixed[i]));
            g.type(mixed);
        }
        if (k.typed == Typed::Name) g.type("Al");
        g.tap(c.offlinebtn);
        ASSERT_TRUE(c.playing) << k.name;
        EXPECT_EQ(c.my_nick, k.nick) << k.name;
        EXPECT_EQ(c.snake->nick, k.nick) << k.name;
        EXPECT_EQ(c.getSo("snakercv123"), k.skin) << k.name;
        if (k.typed == Typed::CodeWord) EXPECT_EQ(c.snake->rcv, 42);
        // The code word is no name to offer again: the stored one stays.
        EXPECT_EQ(c.getSo("nickname"), k.typed == Typed::Name ? "Al" : "Bob") << k.name;
    }
}

TEST(LayoutScenario, PlacesTheMenuOnWideAndSquareScreens) {
    TempDir dir;
    {
        Game g(dir.path(), 1280, 720);
        MyZoziPutta& c = g.c();
        EXPECT_EQ(c.mww, 854);
        EXPECT_EQ(c.mww2, 427);
        EXPECT_EQ(c.skinbtn.ii->x, 273);
        EXPECT_EQ(c.settingsbtn.ii->x, -400);  // 27 units in from the left edge
        EXPECT_EQ(c.offlinebtn.ii->y, 126);
        EXPECT_EQ(c.bsx, 327);
        EXPECT_EQ(c.jsx, -337);
        // The settings button answers 16 units beyond its picture.
        const zozi::UiRect r = c.screenBounds(*c.settingsbtn.ii);
        const Number k = c.force_game_scale;
        g.tap((r.x - 15) / k, (r.y + r.h / 2) / k);
        EXPECT_TRUE(c.settings_shown);
    }
    // On 4:3 the side buttons keep their distances from the edges: 27 from the left, 154 from the right.
    Game g(dir.path(), 1024, 768);
    MyZoziPutta& c = g.c();
    EXPECT_EQ(c.mww, 640);
    EXPECT_EQ(c.settingsbtn.ii->x, -293);
    EXPECT_EQ(c.skinbtn.ii->x, 166);
    EXPECT_EQ(c.bsx, 220);
}

TEST(TextButtonScenario, ThePanelIsPaddingWiderThanItsLabelAndAnswers10UnitsAroundIt) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    display::QuadBatch label;
    const auto t = c.drawText(" CONTINUE ", &label, 0, 0, 18, 0, 1, 1);
    const Number W = std::ceil(t.w + 27);
    const zozi::UiRect r = c.screenBounds(*c.settingsokbtn.ii);
    EXPECT_NEAR(r.w, W + 20, 1e-9);
    EXPECT_NEAR(r.h, 100, 1e-9);
    EXPECT_NEAR(r.x + r.w / 2, c.mww2, 1e-9);
    EXPECT_NEAR(r.y + r.h / 2, c.mhh2 + 150, 1e-9);
}

}  // namespace
