/*
 * Presses the start buttons and ends matches on a launched game, then checks which page views,
 * advert calls and alerts come out, and in what order. The expected lists can be exact because the
 * log is emptied after start-up. The turn between the two ad networks lives in a bool that the
 * test owns and passes to each game over: false means AdMob, true means Chartboost.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "MobileData/MatchServices.h"
#include "tests/services/ServicesFixture.h"

namespace services_test {
namespace {

using zozi::StartButton;

class MatchServices : public ServicesTest {
  protected:
    // This is the first launch on an empty disk, so no rate prompt is left in shown to upset the
    // alert counts. Clearing the log drops the start-up entries but not the listeners registered
    // then.
    void SetUp() override {
        launch(at(0, 8));
        rt.log.clear();
    }
};

TEST_F(MatchServices, MultiPlayerWithoutANetworkShowsTheAlertAndSendsNothing) {
    rt.network_.connected = false;
    // Starts at the opposite of the expected value, so the check after the press proves that the
    // press set it.
    game->DummyMultiplayer = false;
    EXPECT_FALSE(zozi::startButtonPressed(game.get(), StartButton::MultiPlayer, rt.network_));
    EXPECT_TRUE(game->DummyMultiplayer);  // set before the test, kept after the refusal
    ASSERT_EQ(rt.alerts_.shown.size(), 1u);
    const auto& a = rt.alerts_.shown[0];
    EXPECT_EQ(a.title, "Network Problem !");
    EXPECT_EQ(a.message, "Check your connection and try again ! ");
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"OK"}));
    a.answer(0);
    // Compared after the answer, so it also proves that pressing OK sends nothing.
    EXPECT_EQ(rt.log, (Log{"alert Network Problem !"}));
}

// Every press sends its page view and fetches an interstitial, also when the match flow then refuses
// the start (a match on, the settings panel open): so three presses in a row count three times.
TEST_F(MatchServices, EveryPressSendsItsPageViewAndFetchesAnInterstitial) {
    // The order inside perPress matters: MultiPlayer sends its page view before the load,
    // SinglePlayer after it. The offline row shows that SinglePlayer does not need the network.
    struct Case {
        StartButton button;
        bool connected;
        bool dummyMultiplayer;
        Log perPress;
    };
    const Case cases[] = {
        {StartButton::MultiPlayer, true, true, {"page MultiPlayer Game", "admob.load"}},
        {StartButton::SinglePlayer, true, false, {"admob.load", "page SinglePlayer Game"}},
        {StartButton::SinglePlayer, false, false, {"admob.load", "page SinglePlayer Game"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perPress.front() + (c.connected ? ", online" : ", offline"));
        rt.log.clear();
        rt.network_.connected = c.connected;
        game->DummyMultiplayer = !c.dummyMultiplayer;
        Log expected;
        for (int press = 0; press < 3; ++press) {
            EXPECT_TRUE(zozi::startButtonPressed(game.get(), c.button, rt.network_));
            EXPECT_EQ(game->DummyMultiplayer, c.dummyMultiplayer);
            expected.insert(expected.end(), c.perPress.begin(), c.perPress.end());
        }
        // Compares the full sequence of three presses, six entries, so a skipped, extra or swapped
        // call fails.
        EXPECT_EQ(rt.log, expected);
        EXPECT_TRUE(rt.alerts_.shown.empty());
    }
}

TEST_F(MatchServices, GameOversAlternateAdMobAndChartboost) {
    bool whichAdd = false;
    for (int gameOver = 0; gameOver < 5; ++gameOver) {
        zozi::startButtonPressed(game.get(), StartButton::SinglePlayer, rt.network_);
        rt.admob.arrive();
        // Set directly and not through arrive(), so no listener runs and each show must come from
        // the game over itself. Both networks are ready every round, which leaves whichAdd alone
        // to decide.
        rt.cb.ready = true;
        zozi::gameOverInterstitial(game.get(), whichAdd);
        zozi::sendPageView(game.get(), "Game Win/Over");
    }
    Log shows;
    for (const auto& entry : rt.log)
        if (entry.ends_with(".show")) shows.push_back(entry);
    EXPECT_EQ(shows, (Log{"admob.show", "chartboost.show", "admob.show", "chartboost.show", "admob.show"}));
    EXPECT_EQ(std::count(rt.log.begin(), rt.log.end(), "page Game Win/Over"), 5);
}

// The turn passes on even when nothing could be shown: whichAdd goes from false to true.
// Chartboost is not asked to step in either, as its cache count stays 0.
TEST_F(MatchServices, AdMobShowsNothingAtGameOverWhenNoInterstitialHasArrived) {
    bool whichAdd = false;
    zozi::startButtonPressed(game.get(), StartButton::SinglePlayer, rt.network_);
    zozi::gameOverInterstitial(game.get(), whichAdd);
    EXPECT_TRUE(whichAdd);
    EXPECT_EQ(rt.admob.shown, 0);
    EXPECT_EQ(rt.cb.caches, 0);
}

TEST_F(MatchServices, AChartboostInterstitialArrivingLaterIsShownThen) {
    bool whichAdd = true;  // the next game over is Chartboost's
    zozi::gameOverInterstitial(game.get(), whichAdd);
    EXPECT_EQ(rt.log, (Log{"chartboost.cache"}));
    // The next match has begun when it arrives.
    zozi::startButtonPressed(game.get(), StartButton::SinglePlayer, rt.network_);
    // The listener registered at start-up does the showing here; no further game over is needed.
    rt.cb.arrive();
    EXPECT_EQ(rt.cb.shown, 1);
    EXPECT_EQ(rt.log.back(), "chartboost.show");
}

}  // namespace
}  // namespace services_test
