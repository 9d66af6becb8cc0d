// Scenes drawn by the real GL renderer on the offscreen driver, compared with golden PNGs in
// tests/golden (ZOZI_UPDATE_GOLDEN=1 rewrites them; look at a changed golden before committing it).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/Image.h"
#include "platform/display/QuadBatch.h"
#include "platform/draw/Canvas.h"
#include "tests/render/GameFixture.h"
#include "tests/render/GlTestContext.h"

using rendertest::compareWithGolden;
using rendertest::GlTestContext;

namespace {

std::shared_ptr<draw::Bitmap> disc(int size, uint32_t rgb, bool soft) {
    auto bm = std::make_shared<draw::Bitmap>(size, size);
    draw::Canvas c(*bm);
    const double r = size / 2.0;
    if (soft)
        c.fillCircle(r, r, r, draw::Paint::radial({r, r}, r, {{0, rgb, 1}, {0.6, rgb, 0.7}, {1, rgb, 0}}));
    else
        c.fillCircle(r, r, r - 1, draw::Paint::solid(rgb));
    return bm;
}

// Checks, rings and a soft disc: patterns whose look at reduced size depends on the mip chain.
draw::Bitmap checks(int size) {
    draw::Bitmap bm(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) bm.setPixel32(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
    return bm;
}

draw::Bitmap rings(int size) {
    draw::Bitmap bm(size, size);
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            if (d < c) bm.setPixel32(x, y, static_cast<int>(d / 1.5) % 2 ? 0xFFFFD040 : 0xFF2040A0);
        }
    return bm;
}

}  // namespace

TEST(GlRender, AdditiveLightOverNormalBlending) {
    GlTestContext ctx(256, 128);
    if (!ctx.available()) GTEST_SKIP() << ctx.error();
    auto& r = ctx.renderer();
    r.clearColor = 0x202830;
    display::Texture solid = r.createTexture(disc(64, 0xFFFFFF, false));
    display::Texture glow = r.createTexture(disc(64, 0xFFFFFF, true));

    // Normal: translucent, tinted discs overlapping, the soft one's rim fading without a dark fringe.
    display::Image a(solid.whole()), b(solid.whole()), soft(glow.whole());
    a.x = 20, a.y = 20, a.color = 0xE04040, a.alpha = 0.8;
    b.x = 60, b.y = 30, b.color = 0x40C040, b.alpha = 0.5;
    soft.x = 150, soft.y = 10, soft.scaleX = soft.scaleY = 1.6, soft.color = 0x000000;
    // Additive: three lights adding up to white where they all meet, over the normal discs.
    display::QuadBatch lights;
    lights.blendMode = display::BlendMode::Additive;
    display::Image light(glow.whole());
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        light.x = 90 + 22 * std::cos(i * 2.094), light.y = 40 + 22 * std::sin(i * 2.094);
        light.color = colours[i];
        lights.addImage(light);
    }
    for (display::DisplayObject* o : std::initializer_list<display::DisplayObject*>{&a, &b, &soft, &lights})
        r.root().addChild(o);
    const draw::Bitmap shot = ctx.frame();
    EXPECT_EQ(r.lastFrameStats().drawCalls, 3);  // solid discs, the soft one, the lights
    EXPECT_EQ(compareWithGolden(shot, "blend_additive_over_normal.png"), "");
}

TEST(GlRender, AtlasSheetDrawnAtNonIntegerScales) {
    GlTestContext ctx(512, 256);
    if (!ctx.available()) GTEST_SKIP() << ctx.error();
    rendertest::GameFixture g([] { return std::make_unique<display::GlBackend>(); }, 512, 256);
    g.frame();  // the game's own start-up, then a pass of our own pictures
    auto& c = g.c();
    c.startTextures();
    auto ch = c.prepareTexture(checks(64));
    auto ri = c.prepareTexture(rings(96));
    draw::Bitmap framed(40, 40, 0xFFFF00FF);  // a magenta frame that the inset trims away
    framed.fillRect(3, 3, 34, 34, 0xFF30C0F0);
    auto in = c.prepareTexture(std::move(framed));
    in->inset = 3;
    c.finishTextures();

    g.renderer().clearColor = 0x101010;
    std::vector<std::unique_ptr<display::Image>> shown;
    const double scales[] = {0.37, 0.61, 1.0, 1.43};
    double x = 4;
    for (double s : scales) {
        double y = 4;
        for (const auto& e : {ch, ri, in}) {
            auto img = std::make_unique<display::Image>(*e->texture);
            img->x = x, img->y = y, img->scaleX = img->scaleY = s;
            y += e->texture->height * s + 4;
            g.renderer().overlay().addChild(img.get());
            shown.push_back(std::move(img));
        }
        x += 96 * s + 6;
    }
    auto turned = std::make_unique<display::Image>(*ri->texture);
    turned->x = 440, turned->y = 60, turned->pivotX = turned->pivotY = 48;
    turned->rotation = 0.5, turned->scaleX = 0.83, turned->scaleY = 0.55;
    g.renderer().overlay().addChild(turned.get());

    draw::Bitmap shot;
    g.renderer().requestReadback([&](const draw::Bitmap& b) { shot = b; });
    g.frame();
    EXPECT_EQ(g.renderer().lastFrameStats().drawCalls, 1);  // one sheet, one blend mode, one call
    EXPECT_EQ(compareWithGolden(shot, "atlas_non_integer_scales.png"), "");
}

TEST(GlRender, BitmapTextInEachAlignment) {
    GlTestContext ctx(400, 160);
    if (!ctx.available()) GTEST_SKIP() << ctx.error();
    rendertest::GameFixture g([] { return std::make_unique<display::GlBackend>(); }, 400, 160);
    g.frame();
    auto& c = g.c();
    g.renderer().clearColor = 0x182028;
    g.renderer().root().visible = false;  // only the text on the overlay, not the game's own screens
    display::QuadBatch text, guides;
    display::Image line(*c.chars['|'].t->texture);  // a glyph stretched into a guide line
    line.color = 0x606060;
    for (double gx : {20.0, 200.0, 380.0}) {
        line.x = gx, line.y = 0, line.scaleX = 0.05, line.scaleY = 3;
        guides.addImage(line);
    }
    c.drawText("Score: 1234 left", &text, 20, 10, 20, 0xFFFFFF, 1, 0);
    c.drawText("TOP PLAYERS centred", &text, 200, 50, 25, 0xFFC040, 1, 1);
    c.drawText("Rank: 17 of 500 right", &text, 380, 95, 18, 0x60E0FF, 0.8, 2);
    c.drawText("cut at a width of 125 pixels", &text, 20, 130, 11, 0xFFFFFF, 1, 0, 125);
    g.renderer().overlay().addChild(&guides);
    g.renderer().overlay().addChild(&text);
    draw::Bitmap shot;
    g.renderer().requestReadback([&](const draw::Bitmap& b) { shot = b; });
    g.frame();
    EXPECT_EQ(compareWithGolden(shot, "bitmap_text_alignments.png"), "");
}
