/*
 * Draws one scaled red square through the GL renderer and reads back three pixels; without a GL
 * context the test fails instead of skipping.
 */
#include <gtest/gtest.h>

#include "platform/display/Image.h"
#include "tests/render/GlTestContext.h"

TEST(GlRender, Smoke) {
    rendertest::GlTestContext ctx(64, 32);
    ASSERT_TRUE(ctx.available()) << ctx.error();
    ASSERT_TRUE(ctx.gpu().ok());
    auto bm = std::make_shared<draw::Bitmap>(4, 4, 0xFFFF0000);
    display::Texture t = ctx.renderer().createTexture(bm);
    display::Image img(t.whole());
    img.x = 10, img.y = 5, img.scaleX = 4, img.scaleY = 4;
    ctx.renderer().root().addChild(&img);
    ctx.renderer().clearColor = 0x0000FF;
    draw::Bitmap shot = ctx.frame();
    ASSERT_EQ(shot.width(), 64);
    EXPECT_EQ(shot.getPixel32(0, 0), 0xFF0000FFu);
    // The 4-pixel square at scale 4 covers x 10 to 25 and y 5 to 20, so x 30 is background again.
    EXPECT_EQ(shot.getPixel32(15, 10), 0xFFFF0000u);
    EXPECT_EQ(shot.getPixel32(30, 10), 0xFF0000FFu);
}
