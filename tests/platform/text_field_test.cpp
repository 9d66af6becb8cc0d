// The native overlay's text field: typing through its restriction, editing keys, focus by touch and
// by keys, and the overlay drawn above the GPU layers only when it changed.
#include <gtest/gtest.h>

#include <functional>

#include "platform/common/OverlayPresenter.h"
#include "platform/display/Renderer.h"
#include "platform/display/recording/RecordingBackend.h"
#include "platform/draw/Canvas.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Stage.h"
#include "platform/runtime/TextField.h"

namespace {

using platform::KeyEvent;

struct Overlay : ::testing::Test {
    platform::Stage stage;
    platform::NativeOverlay overlay;
    platform::OverlayGroup group;
    platform::TextField field;
    int focusIns = 0, focusOuts = 0;
    std::vector<std::string> gameKeys;

    Overlay() {
        overlay.attach(stage);
        stage.addKeyListener([this](const KeyEvent& e) { gameKeys.push_back(e.name); });
        group.x = 100;
        group.y = 50;
        group.scaleX = group.scaleY = 2;
        field.x = -10;
        field.width = 100;
        field.height = 20;
        field.style.size = 16;
        group.addChild(&field);
        overlay.add(&group);
        field.addFocusInListener([this] { ++focusIns; });
        field.addFocusOutListener([this] { ++focusOuts; });
    }
    void key(const std::string& name, bool ctrl = false) { stage.dispatchKey({.name = name, .ctrl = ctrl}); }
};

TEST_F(Overlay, ATouchOnTheFieldFocusesItAndATouchElsewhereEndsTheFocus) {
    // The field's box is (80, 50) to (280, 90) in pixels: scaled twice and moved with its group.
    stage.dispatchTouchBegin({1, 79, 60});
    EXPECT_FALSE(field.focused());
    stage.dispatchTouchBegin({1, 81, 89});
    EXPECT_TRUE(field.focused());
    EXPECT_EQ(overlay.focusedField(), &field);
    stage.dispatchTouchBegin({1, 81, 89});  // focusing twice fires once
    EXPECT_EQ(focusIns, 1);
    stage.dispatchTouchBegin({1, 500, 500});
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(focusOuts, 1);

    group.visible = false;  // a hidden field takes no focus
    stage.dispatchTouchBegin({1, 100, 60});
    EXPECT_FALSE(field.focused());
}

TEST_F(Overlay, TypingKeepsOnlySpaceToTildeAndTheKeysEdit) {
    field.setFocus(true);
    stage.dispatchText("Ab~ \x7f\t");
    stage.dispatchText("\xc3\xa9z");  // an accented letter is dropped whole
    EXPECT_EQ(field.text(), "Ab~ z");
    key("Left");
    key("Left");
    key("Backspace");  // the caret sat after "~"
    EXPECT_EQ(field.text(), "Ab z");
    key("Home");
    key("Delete");
    EXPECT_EQ(field.text(), "b z");
    key("End");
    overlay.clipboard = [] { return std::string("ok\n"); };
    key("V", true);
    EXPECT_EQ(field.text(), "b zok");
    // A focused field keeps the keys from the game; Return ends the focus.
    key("Space");
    EXPECT_TRUE(gameKeys.empty());
    key("Return");
    EXPECT_FALSE(field.focused());
    key("Space");
    EXPECT_EQ(gameKeys, std::vector<std::string>{"Space"});
    stage.dispatchText("x");  // no focus: nobody types
    EXPECT_EQ(field.text(), "b zok");
}

// A selected text is replaced by what is typed or pasted, taken away by Backspace, and left as it was
// by a caret key (Left at its start, Right at its end); the focus itself selects nothing.
TEST_F(Overlay, ASelectionIsReplacedByTypingAndEndedByTheCaretKeys) {
    struct Case {
        const char* name;
        std::function<void(Overlay&)> act;
        const char* text;
        size_t caret;
    };
    const Case cases[] = {
        {"typed", [](Overlay& o) { o.stage.dispatchText("Al"); }, "Al", 2},
        {"pasted",
         [](Overlay& o) {
             o.overlay.clipboard = [] { return std::string("Cy"); };
             o.key("V", true);
         },
         "Cy", 2},
        {"backspace", [](Overlay& o) { o.key("Backspace"); }, "", 0},
        {"delete", [](Overlay& o) { o.key("Delete"); }, "", 0},
        {"left then typed",
         [](Overlay& o) {
             o.key("Left");
             o.stage.dispatchText("x");
         },
         "xBob", 1},
        {"right then typed",
         [](Overlay& o) {
             o.key("Right");
             o.stage.dispatchText("x");
         },
         "Bobx", 4},
        {"nothing", [](Overlay&) {}, "Bob", 3},
    };
    for (const Case& k : cases) {
        field.setText("Bob");
        field.setFocus(true);
        EXPECT_FALSE(field.hasSelection()) << k.name;
        field.selectAll();
        ASSERT_TRUE(field.hasSelection());
        k.act(*this);
        EXPECT_EQ(field.text(), k.text) << k.name;
        EXPECT_EQ(field.caret(), k.caret) << k.name;
        field.setFocus(false);
        EXPECT_FALSE(field.hasSelection()) << k.name;
    }
    // Ctrl+A selects all again; a focused selection is drawn behind the letters.
    field.setText("WWW");
    field.setFocus(true);
    key("A", true);
    EXPECT_EQ(field.selectionStart(), 0u);
    EXPECT_EQ(field.selectionEnd(), 3u);
    group.x = group.y = 0;
    group.scaleX = group.scaleY = 1;
    field.x = 0;
    draw::Bitmap bm(100, 24);
    overlay.draw(bm, 0, 0, 600);
    EXPECT_EQ(bm.getPixel32(3, 3) & 0xFFFFFF, 0xB4D5FEu);  // the band, left above the first W
    EXPECT_GT(bm.getPixel32(3, 3) >> 24, 200u);
}

TEST_F(Overlay, TakingTheFieldOffTheOverlayEndsItsFocus) {
    field.setFocus(true);
    overlay.remove(&group);
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(focusOuts, 1);
    EXPECT_FALSE(overlay.contains(&group));
    overlay.add(&group);
    EXPECT_TRUE(overlay.contains(&group));
}

TEST_F(Overlay, IsDrawnOverTheGpuLayersOnlyWhenItChanges) {
    display::RecordingBackend gpu;
    display::Renderer renderer(gpu, {.viewportWidth = 640, .viewportHeight = 360});
    platform::ManualClock clock(0);
    platform::OverlayPresenter presenter(renderer, overlay, clock);
    renderer.start();
    field.setText("Hello");

    renderer.frame(640, 360);
    ASSERT_EQ(gpu.quads().size(), 1u);
    const display::RecordedQuad q = gpu.quads()[0];
    EXPECT_EQ(q.corners[0].x, 80);
    EXPECT_EQ(q.corners[0].y, 50);
    EXPECT_EQ(q.corners[2].x, 280);
    EXPECT_EQ(q.corners[2].y, 90);
    ASSERT_EQ(gpu.textures().size(), 1u);
    const int uploads = gpu.textures().begin()->second.uploads;

    renderer.frame(640, 360);  // nothing changed: the same texture, no upload
    EXPECT_EQ(gpu.textures().begin()->second.uploads, uploads);

    group.alpha = 0.5;
    renderer.frame(640, 360);
    ASSERT_EQ(gpu.textures().size(), 1u);  // the old texture went
    EXPECT_EQ(gpu.quads().size(), 1u);

    overlay.remove(&group);
    renderer.frame(640, 360);
    EXPECT_TRUE(gpu.quads().empty());
}

TEST_F(Overlay, DrawsTheTextInItsColourAndTheCaretOnlyWhileFocused) {
    field.setText("WWW");
    field.style.rgb = 0x000000;
    group.x = 10;
    group.y = 0;
    group.scaleX = group.scaleY = 1;
    field.x = 0;
    draw::Bitmap bm(100, 20);
    overlay.draw(bm, 0, 0, 0);
    int ink = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) ink += (bm.getPixel32(x, y) >> 24) > 128;
    EXPECT_GT(ink, 30);
    EXPECT_EQ(bm.getPixel32(5, 10) >> 24, 0u);  // left of the text box: untouched

    // The caret after "WWW", blinking.
    const double w = draw::Canvas::measureText("WWW", "Arial", 16).width;
    const int cx = 10 + 2 + static_cast<int>(w);
    field.setFocus(true);
    draw::Bitmap on(100, 20), off(100, 20);
    overlay.draw(on, 0, 0, 100);
    overlay.draw(off, 0, 0, 600);
    EXPECT_GT(on.getPixel32(cx, 10) >> 24, 128u);
    EXPECT_EQ(off.getPixel32(cx, 10) >> 24, 0u);
}

// A line longer than the box: nothing is drawn beyond the box, and the caret stays inside it while
// the text scrolls; Home brings the beginning back, the end of the focus shows it again.
TEST_F(Overlay, ALongLineStaysInsideTheBoxAndScrollsWithTheCaret) {
    group.x = 10;
    group.y = 0;
    group.scaleX = group.scaleY = 1.5;  // not a whole scale: the box's edge falls inside a pixel
    field.x = 0;
    const auto inkColumns = [this](double nowMs) {
        draw::Bitmap bm(400, 40);
        overlay.draw(bm, 0, 0, nowMs);
        int first = -1, last = -1;
        for (int x = 0; x < bm.width(); ++x)
            for (int y = 0; y < bm.height(); ++y)
                if ((bm.getPixel32(x, y) >> 24) > 0) {
                    if (first < 0) first = x;
                    last = x;
                }
        return std::pair{first, last};
    };
    const double boxRight = 10 + 1.5 * field.width;  // 160

    field.setFocus(true);
    field.typeText("Wren");
    EXPECT_EQ(field.scroll(), 0);
    field.typeText(std::string(20, 'W'));  // far wider than the 96 units inside the box
    const double caretX = draw::Canvas::measureText(field.text(), "Arial", 16).width;
    EXPECT_NEAR(field.scroll(), caretX - 96, 1e-9);  // the caret at the inner right edge
    auto [first, last] = inkColumns(100);            // the caret is on
    EXPECT_GE(first, 10);
    EXPECT_LE(last, std::ceil(boxRight));
    EXPECT_GE(last, boxRight - 1.5 * 4);  // the caret, 2 units in from the edge

    // Backspace at the end: the text moves right again rather than leaving room behind the caret.
    const double before = field.scroll();
    key("Backspace");
    EXPECT_LT(field.scroll(), before);
    EXPECT_NEAR(field.scroll(), draw::Canvas::measureText(field.text(), "Arial", 16).width - 96, 1e-9);

    key("Home");
    EXPECT_EQ(field.scroll(), 0);
    key("End");
    EXPECT_GT(field.scroll(), 0);
    field.setFocus(false);
    EXPECT_EQ(field.scroll(), 0);
    std::tie(first, last) = inkColumns(0);
    EXPECT_LE(last, std::ceil(boxRight));
}

// Typed text is drawn at the size the placeholder shows: the same letters cover the same pixels.
TEST_F(Overlay, TypedTextIsDrawnAtThePlaceholdersSize) {
    const auto inkHeight = [this] {
        draw::Bitmap bm(400, 100);
        overlay.draw(bm, 0, 0, 600);  // caret off
        uint32_t most = 0;
        for (size_t i = 0; i < bm.pixelCount(); ++i) most = std::max(most, bm.data()[i] >> 24);
        int top = -1, bottom = -1;  // rows with ink of at least half the strongest
        for (int y = 0; y < bm.height(); ++y)
            for (int x = 0; x < bm.width(); ++x)
                if ((bm.getPixel32(x, y) >> 24) * 2 >= most && most > 0) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return bottom - top;
    };
    field.setText("Enter Your Name");
    field.alpha = 0.5;
    const int placeholder = inkHeight();
    field.alpha = 1;
    field.setFocus(true);
    field.setText("");
    field.typeText("Enter Your Name");
    EXPECT_GT(placeholder, 10);
    EXPECT_EQ(inkHeight(), placeholder);
}

}  // namespace
