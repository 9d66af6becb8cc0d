/*
 * Checks the text format that scripts a player's input, from parsing to delivery. The parser turns
 * lines into events sorted by frame, or gives an error that names the line. A player then walks
 * those events and sends them to a stage's listeners as the frame number advances. It works from a
 * pointer to the parsed script, so the parse result must stay alive while the player is used. The
 * tests compare parsed fields and the order in which listeners were called.
 */
#include <gtest/gtest.h>

#include "platform/common/InputScript.h"

namespace {

using platform::parseInputScript;
using Kind = platform::ScriptEvent::Kind;

// The lines are written for frames 12, 10, 12, 11, 11 and 0 and come out as 0, 10, 11, 11, 12, 12,
// so the sort must be stable. The comment and the blank line give no event, which leaves six from
// eight lines. One line ends in a carriage return and one starts with spaces; neither may disturb
// the fields.
TEST(InputScript, ParsesEveryKindOfLineInFrameOrder) {
    const auto r = parseInputScript(
        "# a drag and a tap\n"
        "\n"
        "12 move 1000000 700.5 300\n"
        "10 down 1000000 640 360\r\n"
        "12 up 3 1 2\n"
        "  11 key Space down\n"
        "11 text hello  world \n"
        "0 key Return up\n");
    ASSERT_TRUE(r.ok()) << r.error;
    const auto& e = r.script.events;
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].frame, 0);
    EXPECT_EQ(e[0].kind, Kind::Key);
    EXPECT_EQ(e[0].name, "Return");
    EXPECT_FALSE(e[0].keyDown);
    EXPECT_EQ(e[1].kind, Kind::TouchDown);
    EXPECT_EQ(e[1].touch.id, platform::kMouseTouchId);
    EXPECT_EQ(e[1].touch.x, 640);
    EXPECT_EQ(e[1].touch.y, 360);
    EXPECT_EQ(e[2].kind, Kind::Key);
    EXPECT_TRUE(e[2].keyDown);
    EXPECT_EQ(e[3].kind, Kind::Text);
    // Text is taken as written after its separator: the double space and the trailing one are part
    // of what is typed, unlike the spaces between other fields.
    EXPECT_EQ(e[3].name, "hello  world ");
    // Within a frame the written order stands.
    EXPECT_EQ(e[4].kind, Kind::TouchMove);
    EXPECT_EQ(e[4].touch.x, 700.5);
    EXPECT_EQ(e[5].kind, Kind::TouchUp);
    EXPECT_EQ(e[5].touch.id, 3);
}

TEST(InputScript, BadLinesAreReportedWithTheirNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x down 1 2 3", "line 1: bad frame number"},
        {"-1 down 1 2 3", "line 1: bad frame number"},
        {"1 tap 1 2 3", "line 1: unknown event 'tap'"},
        {"1", "line 1: missing event"},
        {"# ok\n1 down 1 2", "line 2: bad touch position"},
        {"1 down a 2 3", "line 1: bad touch id"},
        {"1 down 3000000000 2 3", "line 1: bad touch id"},
        {"1 move 1 2 inf", "line 1: bad touch position"},
        {"1 up 1 2 3 4", "line 1: unexpected '4'"},
        {"1 key Space", "line 1: key state"},
        {"1 key", "line 1: key needs a name"},
        {"1 text", "line 1: text needs a string"},
        {"1 hover 2", "line 1: bad hover position"},
        {"1 button side down 1 2", "line 1: button must be left, right or middle"},
        {"1 button left press 1 2", "line 1: button state"},
        {"1 button right up 1", "line 1: bad button position"},
        {"1 pad axis leftx 1.5", "line 1: bad axis value"},
        {"1 pad button a held", "line 1: pad button state"},
        {"1 pad stick leftx 1", "line 1: pad event must be axis or button"},
        {"1 pad axis", "line 1: pad needs an axis or button name"},
    };
    for (const auto& [text, error] : cases) {
        const auto r = parseInputScript(text);
        // Only the start of the message is compared, so the parser may add detail after it.
        EXPECT_EQ(r.error.rfind(error, 0), 0u) << text << " -> " << r.error;
        EXPECT_TRUE(r.script.events.empty());
    }
}

// One player is asked for rising frame numbers, with gaps and a repeat, and has to remember how
// far it got.
TEST(InputScript, PlayerDeliversTouchesUpToTheFrame) {
    const auto r = parseInputScript("0 down 1 10 20\n2 move 1 11 21\n2 key A down\n5 up 1 12 22\n");
    ASSERT_TRUE(r.ok());
    platform::Stage stage;
    std::vector<std::string> seen;
    auto note = [&](const char* what) {
        // The label is copied, as the outer lambda's parameter is gone by the time a touch
        // arrives; the vector is shared by reference.
        return [&seen, what](const platform::TouchEvent& t) {
            seen.push_back(std::string(what).append(std::to_string(int(t.x))));
        };
    };
    stage.addTouchBeginListener(note("b"));
    stage.addTouchMoveListener(note("m"));
    stage.addTouchEndListener(note("e"));
    platform::ScriptPlayer player(&r.script);
    // Frame 1 has no line of its own; the touch of frame 0 is delivered because all events up to
    // and including the given frame are due.
    player.dispatchUpTo(1, stage);
    EXPECT_EQ(seen, (std::vector<std::string>{"b10"}));
    player.dispatchUpTo(1, stage);  // nothing twice
    // Frames 2 to 4 are due at once. The move arrives, and the key of frame 2 passes without a
    // touch.
    player.dispatchUpTo(4, stage);
    EXPECT_EQ(seen, (std::vector<std::string>{"b10", "m11"}));
    // A frame far past the last line just delivers what is left.
    player.dispatchUpTo(100, stage);
    EXPECT_EQ(seen, (std::vector<std::string>{"b10", "m11", "e12"}));
}

// The desktop's own lines arrive as the desktop sends them: the left button is the mouse's touch too,
// its touch event first.
TEST(InputScript, HoverButtonsAndPadArriveAsTheDesktopSendsThem) {
    // The left button gives two events for each line, a touch and a button event, while the right
    // one gives a button event only. Six lines therefore make eight entries.
    const auto r = parseInputScript(
        "1 hover 30 40\n"
        "2 button left down 50 60\n"
        "2 button right down 51 61\n"
        "3 button left up 52 62\n"
        "4 pad axis leftx -0.5\n"
        "4 pad button start down\n");
    ASSERT_TRUE(r.ok()) << r.error;
    platform::Stage stage;
    std::vector<std::string> seen;
    auto touch = [&](const char* what) {
        return [&seen, what](const platform::TouchEvent& t) {
            // Any id other than the mouse's would show up as "?" and fail the comparison.
            seen.push_back(std::string(what) + (t.id == platform::kMouseTouchId ? " mouse " : " ? ") +
                           std::to_string(int(t.x)) + "," + std::to_string(int(t.y)));
        };
    };
    stage.addHoverListener(touch("hover"));
    stage.addTouchBeginListener(touch("begin"));
    stage.addTouchEndListener(touch("end"));
    stage.addMouseButtonListener([&](const platform::MouseButtonEvent& e) {
        seen.push_back(std::string(e.button == platform::MouseButton::Left ? "left" : "right") +
                       (e.down ? " down " : " up ") + std::to_string(int(e.x)));
    });
    stage.addPadListener([&](const platform::PadEvent& e) {
        // std::to_string writes -0.5 as "-0.500000"; the first four characters leave "-0.5".
        seen.push_back("pad " + e.name +
                       (e.kind == platform::PadEvent::Kind::Axis ? " " + std::to_string(e.value).substr(0, 4)
                                                                 : (e.down ? " down" : " up")));
    });
    platform::ScriptPlayer player(&r.script);
    // All frames are sent in a single call, so the order below comes from the script and from the
    // order within each line, not from separate calls.
    player.dispatchUpTo(10, stage);
    EXPECT_EQ(seen, (std::vector<std::string>{"hover mouse 30,40", "begin mouse 50,60", "left down 50",
                                              "right down 51", "end mouse 52,62", "left up 52",
                                              "pad leftx -0.5", "pad start down"}));
}

}  // namespace
