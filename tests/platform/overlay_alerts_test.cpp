// Alerts as cards on the native overlay: where the card sits, which press answers what, and when the
// answer reaches the game.
#include "platform/common/OverlayAlerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/NativeOverlay.h"

namespace {

using platform::OverlayAlerts;

struct Centre {
    double x, y;
};
Centre centreOf(const draw::Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

const std::vector<std::string> kRateButtons = {"Rate", "Ask Later"};
const std::string kRateMessage = "Did you enjoy our game? We really appreciate if you rate us";

TEST(OverlayAlerts, TheCardIsCentredOverTheStageAndItsButtonsInsideIt) {
    struct Case {
        int width, height;
        double scale;
    };
    // A laptop window, a high-density one, a portrait phone's, one narrower than the card.
    for (const Case& c : std::vector<Case>{{1280, 720, 1}, {2560, 1440, 2}, {720, 1280, 1}, {300, 500, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const platform::AlertLayout l =
            platform::layOutAlert("Rate Us!", kRateMessage, kRateButtons, c.width, c.height, c.scale);
        EXPECT_NEAR(centreOf(l.card).x, c.width / 2.0, 1);
        EXPECT_NEAR(centreOf(l.card).y, c.height / 2.0, 1);
        EXPECT_GE(l.card.x, 0);
        EXPECT_LE(l.card.x + l.card.width, c.width);
        ASSERT_EQ(l.buttons.size(), 2u);
        EXPECT_LT(l.buttons[0].x + l.buttons[0].width, l.buttons[1].x);  // side by side, apart
        for (const draw::Rect& b : l.buttons) {
            EXPECT_GE(b.x, l.card.x);
            EXPECT_LE(b.x + b.width, l.card.x + l.card.width);
            EXPECT_GE(b.y, l.message.y + l.message.height);
            EXPECT_LE(b.y + b.height, l.card.y + l.card.height);
        }
    }
    // Twice the density, twice the card.
    const auto one = platform::layOutAlert("Rate Us!", kRateMessage, kRateButtons, 1280, 720, 1);
    const auto two = platform::layOutAlert("Rate Us!", kRateMessage, kRateButtons, 2560, 1440, 2);
    EXPECT_NEAR(two.card.width, 2 * one.card.width, 2);
    EXPECT_NEAR(two.card.height, 2 * one.card.height, 4);
}

struct Fixture {
    platform::NativeOverlay overlay;
    OverlayAlerts alerts{overlay};
    std::vector<std::string> heard;  // "title:button" as answers arrive

    void ask(const std::string& title, std::vector<std::string> buttons) {
        alerts.show(title, "message", buttons,
                    [this, title](int button) { heard.push_back(title + ":" + std::to_string(button)); });
    }
    void frame() {
        alerts.deliverAnswers();
        alerts.refresh(1280, 720, 1);
    }
    void click(int button) {
        const Centre c = centreOf(alerts.layout().buttons.at(static_cast<size_t>(button)));
        alerts.pointerDown(c.x, c.y);
        alerts.pointerUp(c.x, c.y);
    }
};

TEST(OverlayAlerts, APressReleasedOnAButtonAnswersAtTheNextDeliveryOnly) {
    Fixture f;
    f.ask("Rate Us!", kRateButtons);
    EXPECT_FALSE(f.alerts.open());  // shown from the frame, never from inside show()
    f.frame();
    ASSERT_TRUE(f.alerts.open());
    ASSERT_EQ(f.overlay.items().size(), 1u);

    // Pressed on "Rate", released on "Ask Later": no answer, as with any button of a dialog.
    const Centre rate = centreOf(f.alerts.layout().buttons[0]);
    const Centre later = centreOf(f.alerts.layout().buttons[1]);
    f.alerts.pointerDown(rate.x, rate.y);
    f.alerts.pointerUp(later.x, later.y);
    // A press beside the card answers nothing either.
    f.alerts.pointerDown(5, 5);
    f.alerts.pointerUp(5, 5);
    f.frame();
    EXPECT_TRUE(f.alerts.open());
    EXPECT_TRUE(f.heard.empty());

    f.click(1);
    EXPECT_FALSE(f.alerts.open());
    EXPECT_TRUE(f.heard.empty());  // not from inside the input
    EXPECT_TRUE(f.overlay.items().empty());
    f.frame();
    EXPECT_EQ(f.heard, std::vector<std::string>{"Rate Us!:1"});
}

TEST(OverlayAlerts, KeysMoveTheHighlightAndPressItEscapeClosesWithoutAnAnswer) {
    struct Case {
        std::vector<std::string> keys;
        std::string heard;  // "" : closed without an answer, "open": still open
    };
    const std::vector<Case> cases = {
        {{"Return"}, "Rate Us!:0"},
        {{"Right", "Return"}, "Rate Us!:1"},
        {{"Tab", "Tab", "Space"}, "Rate Us!:0"},  // round again
        {{"Left", "Keypad Enter"}, "Rate Us!:1"},
        {{"Escape"}, ""},
        {{"Right", "a", "Up"}, "open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front() + "... -> " + c.heard);
        Fixture f;
        f.ask("Rate Us!", kRateButtons);
        f.frame();
        for (const std::string& k : c.keys) EXPECT_TRUE(f.alerts.key(k));
        f.frame();
        if (c.heard == "open") {
            EXPECT_TRUE(f.alerts.open());
            EXPECT_TRUE(f.heard.empty());
        } else {
            EXPECT_FALSE(f.alerts.open());
            EXPECT_EQ(f.heard,
                      c.heard.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.heard});
        }
    }
}

TEST(OverlayAlerts, AlertsComeOneAfterTheOtherAndStayAboveTheGamesItems) {
    Fixture f;
    f.ask("Network Problem !", {"OK"});
    f.ask("Settings not saved", {"OK"});
    f.frame();
    EXPECT_EQ(f.alerts.openTitle(), "Network Problem !");
    // The game puts a picture on the overlay after the card: the card is drawn last all the same.
    platform::OverlayPicture pill;
    f.overlay.add(&pill);
    f.frame();
    EXPECT_EQ(f.overlay.items().back(), f.overlay.items().at(1));
    EXPECT_NE(f.overlay.items().back(), &pill);

    // What the card shows changes the overlay's picture; the next card replaces the first.
    const uint64_t before = f.overlay.signature(0);
    f.alerts.pointerMove(centreOf(f.alerts.layout().buttons[0]).x, centreOf(f.alerts.layout().buttons[0]).y);
    f.frame();
    EXPECT_NE(f.overlay.signature(0), before);
    f.click(0);
    f.frame();
    EXPECT_EQ(f.alerts.openTitle(), "Settings not saved");
    EXPECT_EQ(f.heard, std::vector<std::string>{"Network Problem !:0"});
    f.alerts.key("Return");
    f.frame();
    EXPECT_FALSE(f.alerts.open());
    EXPECT_EQ(f.overlay.items().size(), 1u);  // the game's own picture only
    f.overlay.remove(&pill);
}

}  // namespace
