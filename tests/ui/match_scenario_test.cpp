// A match played by touches on the real game: start, steer with the arrow, boost, die at the border,
// the score lines, the refused starts while the menu comes back, and the best score on disk.
#include <cmath>

#include "tests/ui/ScenarioFixture.h"

namespace {

using namespace ui_test;
using testing_support::TempDir;

// The glyph quads a text adds to a batch: every drawable character is drawn twice.
int quadsOf(const std::string& text) {
    return 2 * static_cast<int>(text.size());
}

// Moves the player's head beyond the world's border; its next step kills it.
void pushOverTheBorder(MyZoziPutta& c) {
    c.snake->xx = c.grd + c.grd98 + 5;
    c.snake->yy = c.grd;
}

TEST(MatchScenario, StartSteerBoostDieAndComeBackToTheMenu) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    ASSERT_TRUE(c.built_game);
    ASSERT_EQ(c.control_mode, 2);

    // "SinglePlayer Game".
    g.tap(c.offlinebtn);
    ASSERT_TRUE(c.playing);
    ASSERT_TRUE(c.single_player);
    ASSERT_TRUE(c.snake);
    EXPECT_FALSE(zozi::MyZoziPutta::kNickPlaceholder == c.my_nick);
    EXPECT_EQ(c.my_nick, "");
    EXPECT_TRUE(c.offlinebtn.disabled && c.playbtn.disabled && c.skinbtn.disabled && c.settingsbtn.disabled);
    g.frames(60);
    EXPECT_EQ(c.jcfr, 1);
    EXPECT_FALSE(c.login_layer->visible);
    EXPECT_FALSE(g.rt.overlay().contains(c.nick_input_mc.get()));

    // The arrow: a finger dragged straight down from where it landed turns the wanted heading to it.
    const zozi::SnakePtr player = c.snake;
    g.rt.touchBegin(1, 400, 300);
    g.frames(1);
    ASSERT_EQ(c.finger_count, 1);
    g.rt.touchMove(1, 400, 300 + 400);
    g.frames(1);
    const Number a = std::atan2(c.ym, c.xm);
    EXPECT_NEAR(c.twang, a, 1e-12);
    EXPECT_NEAR(player->wang, std::fmod(a + 2 * M_PI, 2 * M_PI), 1e-12);
    g.frames(40);
    EXPECT_NEAR(std::remainder(player->ang - player->wang, 2 * M_PI), 0, 0.05);  // it has turned there
    g.rt.touchEnd(1, 400, 700);
    g.frames(1);
    EXPECT_TRUE(c.fingers[0]->dead);

    // The boost button, bottom right: the snake speeds up (a two-point snake only until its first
    // boost tick ends the boost), and the button brightens while held.
    const Number bx = (c.mww2 + c.bsx) / c.force_game_scale, by = (c.mhh2 + c.bsy) / c.force_game_scale;
    const Number sp = player->sp;
    g.rt.touchBegin(2, bx, by);
    g.frames(4);
    EXPECT_TRUE(c.boosting);
    EXPECT_GT(player->sp, sp);
    g.frames(10);
    EXPECT_GT(c.boost_a, 0.59);
    g.rt.touchEnd(2, bx, by);
    g.frames(1);
    EXPECT_FALSE(player->accelerating);

    // The space bar and the right mouse button do what the boost button does.
    g.key("Space", true);
    g.frames(1);
    EXPECT_TRUE(c.boosting);
    EXPECT_EQ(c.boost_touch_id, MyZoziPutta::kSpaceBoostId);
    g.key("Space", false);
    g.frames(1);
    EXPECT_FALSE(c.boosting);
    g.rt.stage().dispatchMouseButton({.button = platform::MouseButton::Right, .down = true});
    EXPECT_TRUE(c.boosting);
    g.rt.stage().dispatchMouseButton({.button = platform::MouseButton::Right, .down = false});
    EXPECT_FALSE(c.boosting);

    // Out of the world: game over in that very step.
    pushOverTheBorder(c);
    g.frames(1);
    ASSERT_TRUE(player->dead);
    ASSERT_NE(c.dead_mtm, -1);
    const Number died = c.dead_mtm;
    const std::string score = "Your Score: " + std::to_string(static_cast<int>(c.final_score)) + "!";
    EXPECT_EQ(c.final_text_batch->numQuads(), quadsOf(score));  // first game over: no best line
    EXPECT_EQ(c.logo_ii->scaleX, 0.5);
    EXPECT_TRUE(c.login_layer->visible);
    EXPECT_EQ(c.login_layer->alpha, 0);
    EXPECT_TRUE(g.rt.overlay().contains(c.nick_input_mc.get()));
    EXPECT_FALSE(c.offlinebtn.disabled);

    // During the 1600 ms that follow, the start buttons start nothing.
    g.frames(20);
    g.tap(c.offlinebtn);
    g.tap(c.playbtn);
    EXPECT_EQ(c.snake, player);
    EXPECT_EQ(c.dead_mtm, died);
    EXPECT_EQ(c.jcfr, 1);

    // Until 1600 ms have passed the menu stays away; then it fades back in and the world goes.
    while (c.ctm - died <= 1600) {
        EXPECT_EQ(c.jcfr, 1);
        g.frames(1);
    }
    g.frames(1);
    EXPECT_LT(c.jcfr, 1);
    EXPECT_GT(c.login_layer->alpha, 0);
    g.frames(150);
    EXPECT_EQ(c.jcfr, 0);
    EXPECT_EQ(c.dead_mtm, -1);
    EXPECT_FALSE(c.playing);
    EXPECT_EQ(c.snake, nullptr);
    EXPECT_TRUE(c.snakes.empty());
    EXPECT_EQ(readStore(dir)["best_score"], std::to_string(static_cast<int>(c.final_score)));

    // Two more matches that end at once: the first beats a best of 1 and is stored with no best line;
    // the second stays below a best of 1000, so it shows the best line and stores nothing.
    const auto quickMatch = [&] {
        g.tap(c.offlinebtn);
        EXPECT_TRUE(c.playing);
        g.frames(2);
        pushOverTheBorder(c);
        g.frames(1);
        const std::string line = "Your Score: " + std::to_string(static_cast<int>(c.final_score)) + "!";
        const int quads = c.final_text_batch->numQuads();
        g.frames(250);  // back on the menu
        EXPECT_FALSE(c.playing);
        return std::pair{line, quads};
    };
    c.setSo("best_score", "1");
    const auto [line2, quads2] = quickMatch();
    const Number second = c.final_score;
    ASSERT_GT(second, 1);
    EXPECT_EQ(quads2, quadsOf(line2));
    EXPECT_EQ(readStore(dir)["best_score"], std::to_string(static_cast<int>(second)));
    c.setSo("best_score", "1000");
    const auto [line3, quads3] = quickMatch();
    EXPECT_EQ(quads3, quadsOf(line3) + quadsOf("Your All Time Best Score: 1000"));
    EXPECT_EQ(c.getSo("best_score"), "1000");
}

TEST(MatchScenario, AMatchEndedBeforeTheMenuFadedReturnsFromWhereTheFadeWas) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    g.tap(c.offlinebtn);
    g.frames(10);
    const Number jcfr = c.jcfr;
    ASSERT_GT(jcfr, 0);
    ASSERT_LT(jcfr, 1);
    pushOverTheBorder(c);
    g.frames(1);
    const Number atDeath = c.jcfr;
    g.frames(99);  // 1.6 s; the fade stands still meanwhile
    EXPECT_EQ(c.jcfr, atDeath);
    g.frames(10);
    EXPECT_LT(c.jcfr, atDeath);
}

}  // namespace

namespace {

TEST(MatchScenario, MultiPlayerNeedsTheNetworkAndMarksTheMatch) {
    TempDir dir;
    Game g(dir.path());
    MyZoziPutta& c = g.c();
    g.rt.setConnected(false);
    g.tap(c.playbtn);
    EXPECT_FALSE(c.playing);
    ASSERT_EQ(g.rt.inertAlerts().shown().size(), 1u);
    EXPECT_EQ(g.rt.inertAlerts().shown()[0].title, "Network Problem !");
    EXPECT_TRUE(g.host.DummyMultiplayer);  // set before the network was asked

    g.rt.setConnected(true);
    g.tap(c.playbtn);
    EXPECT_TRUE(c.playing);
    EXPECT_TRUE(g.host.DummyMultiplayer);
    c.snake->xx = c.grd + c.grd98 + 5;
    g.frames(250);
    g.tap(c.offlinebtn);
    EXPECT_TRUE(c.playing);
    EXPECT_FALSE(g.host.DummyMultiplayer);
}

}  // namespace
