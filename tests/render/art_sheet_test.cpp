// The art sheet: every texture the game makes at start-up, drawn from the packed atlas through the GL
// renderer at non-integer scales (the mip chain shows there), compared with a golden PNG.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/render/GameFixture.h"
#include "tests/render/GlTestContext.h"

using namespace zozi;

namespace {

struct Sheet {
    display::Sprite& overlay;
    std::vector<std::unique_ptr<display::Image>> shown;

    // The texture of `t` at (x, y) and `scale`, drawn with the blend the game draws it with.
    double put(const TextureEntryPtr& t, double x, double y, double scale,
               display::BlendMode blend = display::BlendMode::Normal) {
        auto im = std::make_unique<display::Image>(*t->texture);
        im->x = x;
        im->y = y;
        im->scaleX = im->scaleY = scale;
        im->blendMode = blend;
        overlay.addChild(im.get());
        shown.push_back(std::move(im));
        return t->texture->width * scale;
    }
};

}  // namespace

TEST(GlRender, ArtSheetShowsEveryGeneratedTexture) {
    rendertest::GlTestContext ctx(1024, 768);
    if (!ctx.available()) GTEST_SKIP() << ctx.error();
    rendertest::GameFixture g([] { return std::make_unique<display::GlBackend>(); }, 1024, 768);
    g.frame();
    MyZoziPutta& c = g.c();
    g.renderer().clearColor = 0x141820;
    g.renderer().root().visible = false;  // the sheet alone, not the menu
    Sheet s{g.renderer().overlay(), {}};
    constexpr auto add = display::BlendMode::Additive;

    // Body discs by colour (across) and shade (down), then the glow discs and the food discs.
    for (size_t col = 0; col < 28; ++col) {
        const double x = 6 + col * 36.0;
        for (size_t shade = 0; shade < 7; ++shade) s.put(c.kmc_ts[col][shade], x, 4 + shade * 36.0, 0.53);
        s.put(c.kmc_add_ts[col], x - 1, 262, 0.37, add);
        s.put(c.per_color_imgs[col].textures[0], x - 1, 300, 0.5, add);
    }
    // The small pieces in a row.
    double x = 6;
    const double y = 345;
    for (const auto& [t, scale] : std::vector<std::pair<TextureEntryPtr, double>>{{c.ksmc_t, 0.75},
                                                                                  {c.eye_t, 1.3},
                                                                                  {c.myloc_t, 3.3},
                                                                                  {c.arrow_t, 0.9},
                                                                                  {c.next_t, 0.6},
                                                                                  {c.joystick_bg_t, 0.5},
                                                                                  {c.joystick_t, 0.65},
                                                                                  {c.border_t, 1.5},
                                                                                  {c.sbg_t, 2.5},
                                                                                  {c.lbg_t, 1.3},
                                                                                  {c.settings_t, 0.4},
                                                                                  {c.boost_t, 0.3}})
        x += s.put(t, x, y, scale) + 8;
    // The background tile and the pictures.
    s.put(c.bgp_t, 6, 440, 0.5);
    s.put(c.logo_t, 320, 440, 0.45);
    s.put(c.changeskin_t, 730, 440, 0.55);
    s.put(c.playonline_t, 320, 548, 0.5);
    s.put(c.playoffline_t, 610, 548, 0.5);
    s.put(c.sfa_t, 320, 645, 0.3);
    s.put(c.sfj_t, 440, 645, 0.26);

    draw::Bitmap shot;
    g.renderer().requestReadback([&](const draw::Bitmap& b) { shot = b; });
    g.frame();
    ASSERT_EQ(shot.width(), 1024);
    EXPECT_EQ(rendertest::compareWithGolden(shot, "art_sheet.png"), "");
}
