/*
 * Launches the game several times at chosen local times and checks when the rating prompt appears,
 * what each answer does and what stays in the RateGame record. The count passes from launch to
 * launch through the fake disk, because each launch() first ends the previous run, which saves the
 * record. A prompt needs the third launch to fall on the same local day as the first.
 */
#include <gtest/gtest.h>

#include "tests/services/ServicesFixture.h"

namespace services_test {
namespace {

using platform::Date;
using platform::StoreValue;

class RatePrompt : public ServicesTest {
  protected:
    // Speaks for the latest launch only, since launch() empties the list of alerts first.
    bool prompted() const { return !rt.alerts_.shown.empty(); }
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps shown[0] from
    // being read when there is no alert.
    void answer(int button) {
        ASSERT_EQ(rt.alerts_.shown.size(), 1u);
        rt.alerts_.shown[0].answer(button);
    }
};

TEST_F(RatePrompt, FirstLaunchWritesTheRecordAndSavesItAtOnce) {
    launch(at(0, 9.5));
    EXPECT_FALSE(prompted());
    // Read while the run is still going, so the record must have been flushed during start-up and
    // not by the save at the end.
    const Record& disk = rateDisk();  // saved before the run ends
    EXPECT_EQ(disk.at("date"), StoreValue(Date{at(0, 9.5)}));
    EXPECT_EQ(disk.at("GameRated"), StoreValue(false));
    EXPECT_EQ(disk.at("launchCount"), StoreValue(1.0));
    EXPECT_EQ(disk.at("Firstime"), StoreValue(false));
    EXPECT_EQ(game->rateGame->launchCount, 1);
    EXPECT_EQ(game->rateGame->DaysCount, 1);
}

TEST_F(RatePrompt, DueOnTheThirdLaunchOfTheFirstCalendarDayOnly) {
    // The times tell local days from UTC days. In the second case 00:06 local is 21:06 UTC the day
    // before and 23:54 is 20:54 UTC, two UTC days but one local day, so the prompt comes. In the
    // third, 23:30 and 00:12 local share a UTC day, and it does not.
    struct Case {
        const char* what;
        double first, second, third;
        bool prompt;
    };
    const Case cases[] = {
        {"three launches in one morning", at(0, 8), at(0, 9), at(0, 10), true},
        {"third just before local midnight", at(0, 0.1), at(0, 12), at(0, 23.9), true},
        // Less than a day after the first launch, but on the next local day.
        {"third just after local midnight", at(0, 23.5), at(0, 23.7), at(1, 0.2), false},
        {"third on a later day", at(0, 8), at(0, 9), at(3, 9), false},
        {"second launch on a later day", at(0, 8), at(2, 9), at(2, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the launch count and first date of the previous case would carry over.
        freshInstall();
        launch(c.first);
        EXPECT_FALSE(prompted());
        launch(c.second);
        EXPECT_FALSE(prompted());
        launch(c.third);
        // The count reaches 3 in every case, so only the day decides whether the prompt appears.
        EXPECT_EQ(game->rateGame->launchCount, 3);
        ASSERT_EQ(prompted(), c.prompt);
        if (c.prompt) {
            const auto& a = rt.alerts_.shown[0];
            EXPECT_EQ(a.title, "Rate Us!");
            EXPECT_EQ(a.message, "Did you enjoy our game? We really appreciate if you rate us");
            EXPECT_EQ(a.buttons, (std::vector<std::string>{"Rate", "Ask Later"}));
        }
    }
}

TEST_F(RatePrompt, AskLaterStartsTheCountAgain) {
    launch(at(0, 8));
    launch(at(0, 9));
    launch(at(0, 10));
    answer(1);
    EXPECT_EQ(game->rateGame->launchCount, 1);
    EXPECT_TRUE(rt.urls_.opened.empty());
    launch(at(0, 11));  // the run's end saved the count of 1; this is launch 2 again
    // The running game already counts 2, but the disk still holds the 1 saved when the previous
    // run ended.
    EXPECT_EQ(rateDisk().at("launchCount"), StoreValue(1.0));
    EXPECT_FALSE(prompted());
    launch(at(0, 12));
    EXPECT_TRUE(prompted());
}

TEST_F(RatePrompt, RateOpensTheStorePageAndIsNeverAskedAgain) {
    launch(at(0, 8));
    launch(at(0, 9));
    launch(at(0, 10));
    answer(0);
    EXPECT_EQ(rt.urls_.opened, (std::vector<std::string>{"market://details?id=org.example.testsnake"}));
    EXPECT_TRUE(game->rateGame->GameRated);
    // All on the day of the first launch, so the day rule cannot be what keeps the prompt away.
    for (double hour : {11, 12, 13}) {
        launch(at(0, hour));
        EXPECT_FALSE(prompted());
    }
    EXPECT_EQ(rateDisk().at("GameRated"), StoreValue(true));
}

TEST_F(RatePrompt, UnopenableStoreSkipsThePromptAndStartUpGoesOn) {
    rt.stores_.failOpen = true;
    // Three launches in one morning would bring up the prompt if the store could be opened.
    for (double hour : {8, 9, 10}) launch(at(0, hour));
    EXPECT_FALSE(prompted());
    EXPECT_EQ(rt.stores_.opened.back(), "RateGame");
    EXPECT_EQ(game->rateGame->RateData, nullptr);
    EXPECT_EQ(rt.log.back(), "page MenuPage");  // analytics still started after it
}

}  // namespace
}  // namespace services_test
