/*
 * Checks that a stage's resize listener runs for a new size but not for a repeated one.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Stage.h"

TEST(Stage, ResizeListenersFireOnlyOnChange) {
    platform::Stage stage;
    int calls = 0;
    stage.addResizeListener([&] { ++calls; });
    stage.setSize(1280, 720, 1920, 1080);
    stage.setSize(1280, 720, 1920, 1080);
    stage.setSize(1024, 768, 1920, 1080);
    EXPECT_EQ(calls, 2);
}
