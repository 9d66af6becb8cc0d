// The native overlay's text field: typing through its restriction, editing keys, focus by touch and
// by keys, and the overlay drawn above the GPU layers only when it changed.
#include <gtest/gtest.h>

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

}  // namespace
