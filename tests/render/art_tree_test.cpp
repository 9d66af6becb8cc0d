// The layer tree, the textures on their sheets and the images, as the game's start-up leaves them.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/runtime/Pictures.h"
#include "tests/core/FakeRuntime.h"
#include "tests/render/GameFixture.h"

using namespace zozi;
using rendertest::GameFixture;

namespace {

// Gives the child's place among the parent's children, where a lower index is drawn earlier. A
// child that isn't there gives the number of children, one past the last valid index.
size_t indexIn(const display::Sprite& parent, const display::DisplayObject* child) {
    const auto& c = parent.children();
    return static_cast<size_t>(std::find(c.begin(), c.end(), child) - c.begin());
}

}  // namespace

// One frame has to run before anything is read, because the layers, batches and images come into
// being during the game's first frame and not when the fixture is built.
TEST(LayerTree, LayersInDrawingOrderWithTheirBlendModes) {
    GameFixture g;
    g.frame();
    MyZoziPutta& c = g.c();
    using Children = std::vector<display::DisplayObject*>;
    ASSERT_EQ(c.all_layer->parent(), c.starfield);
    // The whole list is compared, so an extra, missing or swapped layer fails here. A layer added
    // to the game on purpose needs its place in this list too.
    EXPECT_EQ(c.all_layer->children(),
              (Children{c.gameholder_layer, c.stats_layer, c.login_layer, c.skin_layer, c.settings_layer,
                        c.arrow_batch, c.arrow_add_batch, c.pause_layer}));
    EXPECT_EQ(c.gameholder_layer->children(), (Children{c.bg_layer, c.game_layer}));
    EXPECT_EQ(c.game_layer->children(),
              (Children{c.food_layer, c.moving_food_batch, c.snake_batch, c.snake_add_batch}));
    // The HUD and the menu hold their images and batches at the bottom, in order.
    const Children hud{c.myloc_ii, c.highscore_batch, c.length_batch,
                       c.boost_ii, c.joystick_bg_ii,  c.joystick_ii};
    // Only the bottom of the layer is pinned: each listed object must sit at its own index, while
    // further children may follow above them without failing.
    for (size_t i = 0; i < hud.size(); ++i) EXPECT_EQ(indexIn(*c.stats_layer, hud[i]), i);
    const Children menu{c.lbg_ii, c.logo_ii, c.final_text_batch};
    for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(indexIn(*c.login_layer, menu[i]), i);
    const Children panel{c.sbg_ii, c.sfa_ii, c.sfj_ii};
    for (size_t i = 0; i < panel.size(); ++i) EXPECT_EQ(indexIn(*c.settings_layer, panel[i]), i);

    using display::BlendMode;
    // The casts give the braced list a single element type, which the range-for needs to deduce
    // its initializer list.
    for (const display::DisplayObject* additive : {static_cast<display::DisplayObject*>(c.moving_food_batch),
                                                   static_cast<display::DisplayObject*>(c.snake_add_batch),
                                                   static_cast<display::DisplayObject*>(c.arrow_add_batch)})
        EXPECT_EQ(additive->blendMode, BlendMode::Additive);
    EXPECT_EQ(c.snake_batch->blendMode, BlendMode::Normal);
    EXPECT_EQ(c.arrow_batch->blendMode, BlendMode::Normal);
    EXPECT_FALSE(c.skin_layer->visible);
    EXPECT_FALSE(c.settings_layer->visible);
    EXPECT_TRUE(c.login_layer->visible);
    for (const auto& o : c.art_objects) EXPECT_FALSE(o->touchable);
}

// The scale is 1080 / 480 = 2.25 on both axes, so the width in design units is 1920 / 2.25 =
// 853.33. mww holds the next whole number, 854, and its half, 427, is where all_layer has its
// origin. Positions inside all_layer therefore count from the middle of the screen.
TEST(LayerTree, DesignUnitsAreFourHundredEightyToTheScreenHeight) {
    GameFixture g(nullptr, 1920, 1080);
    g.frame();
    MyZoziPutta& c = g.c();
    EXPECT_DOUBLE_EQ(c.starfield->scaleX, 2.25);
    EXPECT_DOUBLE_EQ(c.starfield->scaleY, 2.25);
    // Compared with a tolerance because 853.333 is itself cut short; the other values here are
    // exact in binary.
    EXPECT_NEAR(c.ww, 853.333, 0.001);
    EXPECT_DOUBLE_EQ(c.hh, 480);
    EXPECT_DOUBLE_EQ(c.mww, 854);
    EXPECT_DOUBLE_EQ(c.mhh, 480);
    EXPECT_DOUBLE_EQ(c.mww2, 427);
    EXPECT_DOUBLE_EQ(c.mhh2, 240);
    EXPECT_DOUBLE_EQ(c.all_layer->x, 427);
    EXPECT_DOUBLE_EQ(c.all_layer->y, 240);
}

TEST(ArtTextures, EveryEntryOnItsSheetWithItsInset) {
    GameFixture g;
    g.frame();
    MyZoziPutta& c = g.c();
    struct Case {
        const char* name;
        // A reference into the controller, so the table must not outlive the fixture. The w and h
        // beside it are the size left after the inset, not the size of the packed place.
        const TextureEntryPtr& t;
        double w, h;
        Int sheet;
    };
    const Case cases[] = {
        {"settings", c.settings_t, 220, 220, 0},
        {"sbg", c.sbg_t, 24, 24, 0},
        {"sfa", c.sfa_t, 375, 340 + 56, 1},
        {"sfj", c.sfj_t, 441, 399 + 56, 1},
        {"arrow", c.arrow_t, 84, 84, 0},
        {"next", c.next_t, 128, 128, 0},
        {"lbg", c.lbg_t, 62, 62, 0},
        {"border", c.border_t, 60, 12, 0},
        {"ksmc", c.ksmc_t, 110, 110, 0},
        {"eye", c.eye_t, 32, 32, 0},
        {"bgp", c.bgp_t, 605, 525, 0},
        {"boost", c.boost_t, 280, 280, 0},
        {"joystick_bg", c.joystick_bg_t, 168, 168, 0},
        {"joystick", c.joystick_t, 128, 128, 0},
        {"myloc", c.myloc_t, 10, 10, 0},
    };
    for (const Case& k : cases) {
        // Stops the test at once, since the lines below dereference both the entry and its
        // texture.
        ASSERT_TRUE(k.t && k.t->texture) << k.name;
        EXPECT_EQ(k.t->sheet, k.sheet) << k.name;
        EXPECT_EQ(k.t->texture->width, k.w) << k.name;
        EXPECT_EQ(k.t->texture->height, k.h) << k.name;
        EXPECT_FALSE(k.t->bm) << k.name;  // given up once packed
    }
    // The inset trims the packed place on every side.
    EXPECT_EQ(c.bgp_t->r->width, 607);
    // u0 is a fraction of the 2048-pixel sheet, so multiplying turns it back into pixels. With an
    // inset of 1 the region starts one pixel inside the packed place, and the 607 packed pixels
    // leave 607 - 2 = 605, the width in the table above.
    EXPECT_DOUBLE_EQ(c.bgp_t->texture->u0 * 2048, c.bgp_t->r->x + 1);
    // The tile's step is 6 less than its texture each way: 605 - 6 = 599 and 525 - 6 = 519. The
    // halves drop their fraction, 299.5 to 299 and 259.5 to 259.
    EXPECT_EQ(c.bgw, 599);
    EXPECT_EQ(c.bgh, 519);
    EXPECT_EQ(c.bgw2, 299);
    EXPECT_EQ(c.bgh2, 259);

    ASSERT_EQ(c.kmc_ts.size(), 28u);
    ASSERT_EQ(c.kmc_add_ts.size(), 28u);
    ASSERT_EQ(c.per_color_imgs.size(), 28u);
    for (size_t col = 0; col < 28; ++col) {
        ASSERT_EQ(c.kmc_ts[col].size(), 7u);
        for (const auto& t : c.kmc_ts[col]) EXPECT_EQ(t->texture->width, 64);
        EXPECT_EQ(c.kmc_add_ts[col]->texture->width, 96);
        const auto& set = c.per_color_imgs[col];
        // Red goes in the high byte, green in the middle and blue in the low one. Colour 5,
        // checked below, is 51 * 65536 + 102 * 256 + 255 = 0x3366FF.
        EXPECT_EQ(set.cs, c.rrs[col] * 65536 + c.ggs[col] * 256 + c.bbs[col]);
        ASSERT_EQ(set.textures.size(), 1u);
        EXPECT_EQ(set.textures[0]->texture->width, 70);
        EXPECT_EQ(set.fws, std::vector<Number>{70});
        EXPECT_EQ(set.fh2s, std::vector<Number>{35});
    }
    EXPECT_EQ(c.per_color_imgs[5].cs, 0x3366FF);

    // The pictures and the generated art go in their fixed order; the glyphs come after them.
    std::vector<TextureEntry*> order{
        c.logo_t.get(), c.changeskin_t.get(), c.playonline_t.get(), c.playoffline_t.get(), c.settings_t.get(),
        c.sbg_t.get(),  c.sfa_t.get(),        c.sfj_t.get(),        c.arrow_t.get(),       c.next_t.get(),
        c.lbg_t.get(),  c.border_t.get(),     c.ksmc_t.get()};
    // Each colour adds eight entries, its seven shades and then its glow, after the 13 entries
    // above. Shade s of colour col is thus entry 13 + 8 * col + s; a failure at entry 60 means the
    // glow of colour 5.
    for (size_t col = 0; col < 28; ++col) {
        for (const auto& t : c.kmc_ts[col]) order.push_back(t.get());
        order.push_back(c.kmc_add_ts[col].get());
    }
    order.push_back(c.eye_t.get());
    order.push_back(c.bgp_t.get());
    for (const auto& set : c.per_color_imgs) order.push_back(set.textures[0].get());
    for (const auto* t : {&c.boost_t, &c.joystick_bg_t, &c.joystick_t, &c.myloc_t}) order.push_back(t->get());
    // More entries than listed are fine, as glyphs follow, but fewer would make the loop below
    // read past the end.
    ASSERT_GE(c.textures.size(), order.size());
    // Compares addresses, so the very same entry must stand there, not merely one of equal size.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(c.textures[i].get(), order[i]) << "entry " << i;
}

TEST(ArtImages, PivotsScalesAndOpacities) {
    GameFixture g;
    g.frame();
    MyZoziPutta& c = g.c();
    struct Case {
        const char* name;
        const display::Image* im;
        double pivotX, pivotY, scale, alpha;
        display::BlendMode blend;
    };
    using display::BlendMode;
    // Most pivots are the middle of the texture, such as 64 / 2 = 32 for kmc. The arrows pivot one
    // pixel in from their left edge at half height, 84 / 2 = 42, the border on its left edge, and
    // sfa, sfj and logo at the middle of their bottom edge.
    const Case cases[] = {
        {"sbg", c.sbg_ii, 0, 0, -1, 1, BlendMode::Normal},             // scale: stretched by the layout
        {"sfa", c.sfa_ii, 375 / 2.0, 396, 0.4, 1, BlendMode::Normal},  // control mode 2 by default
        {"sfj", c.sfj_ii, 441 / 2.0, 455, 0.34, 0.3, BlendMode::Normal},
        {"arrow", c.arrow_ii, 1, 42, 1, 1, BlendMode::Normal},
        {"arrow_add", c.arrow_add_ii, 1, 42, 1, 1, BlendMode::Additive},
        {"food", c.per_color_imgs[3].imgs[0], 35, 35, 1, 1, BlendMode::Additive},
        {"lbg", c.lbg_ii, 0, 0, -1, 1, BlendMode::Normal},  // likewise
        {"border", c.border_ii, 0, 6, 1, 1, BlendMode::Normal},
        {"eye", c.eye_ii, 16, 16, 1, 1, BlendMode::Normal},
        {"ksmc", c.ksmc_ii, 55, 55, 1, 1, BlendMode::Normal},
        {"kmc", c.kmc_iis[27][6], 32, 32, 1, 1, BlendMode::Normal},
        {"kmc_add", c.kmc_add_iis[27], 48, 48, 1, 1, BlendMode::Additive},
        {"myloc", c.myloc_ii, 5, 5, 1, 0.5, BlendMode::Normal},
        {"boost", c.boost_ii, 140, 140, 0.4, 0.3, BlendMode::Normal},
        {"joystick_bg", c.joystick_bg_ii, 84, 84, 0.7, 0.35, BlendMode::Normal},
        {"joystick", c.joystick_ii, 64, 64, 0.375, 0.35, BlendMode::Normal},
        {"logo", c.logo_ii, c.logo_t->texture->width / 2, c.logo_t->texture->height, 0.65, 1,
         BlendMode::Normal},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(k.im) << k.name;
        EXPECT_DOUBLE_EQ(k.im->pivotX, k.pivotX) << k.name;
        EXPECT_DOUBLE_EQ(k.im->pivotY, k.pivotY) << k.name;
        // A negative scale in the table means the scale isn't checked; the pivot, opacity and
        // blend still are.
        if (k.scale >= 0) {
            EXPECT_DOUBLE_EQ(k.im->scaleX, k.scale) << k.name;
            EXPECT_DOUBLE_EQ(k.im->scaleY, k.scale) << k.name;
        }
        EXPECT_DOUBLE_EQ(k.im->alpha, k.alpha) << k.name;
        EXPECT_EQ(k.im->blendMode, k.blend) << k.name;
    }
    EXPECT_EQ(c.sfa_ii->x, -180);
    EXPECT_EQ(c.sfj_ii->x, 180);
    EXPECT_EQ(c.sfj_ii->y, 50);
    EXPECT_EQ(c.logo_ii->y, -70);
    EXPECT_FALSE(c.myloc_ii->visible);
    EXPECT_EQ(c.myloc_ii->x, 31337357);
    ASSERT_EQ(c.kmc_iis.size(), 28u);
    for (const auto& shades : c.kmc_iis) EXPECT_EQ(shades.size(), 7u);
    EXPECT_EQ(c.at2lt.size(), 65536u);  // the tables come with the images
}

// The mode is stored as text, and "3" reverses the default opacities: sfa drops from 1 to 0.3 and
// sfj rises from 0.3 to 1.
TEST(ArtImages, TheStoredControlModeShowsItsPictureInFull) {
    coretest::Game g(1, [](coretest::FakeRuntime& rt) {
        rt.stores_.disks["WrenlowSnake"]["control_mode"] = std::string("3");
    });
    g.rt.frame(16);
    EXPECT_DOUBLE_EQ(g.c().sfa_ii->alpha, 0.3);
    EXPECT_DOUBLE_EQ(g.c().sfj_ii->alpha, 1);
}

namespace {

// A runtime whose pictures come from the test, with one of them missing.
class PicturesWithoutOne final : public platform::Runtime, public platform::PictureSource {
  public:
    explicit PicturesWithoutOne(std::string missing) : missing_(std::move(missing)) {}
    platform::Stage& stage() override { return rt.stage(); }
    const platform::Clock& clock() const override { return rt.clock(); }
    platform::Device& device() override { return rt.device(); }
    platform::StoreProvider& stores() override { return rt.stores(); }
    platform::Alerts& alerts() override { return rt.alerts(); }
    platform::UrlOpener& urls() override { return rt.urls(); }
    platform::NetworkStatus& network() override { return rt.network(); }
    platform::Profiler& profiler() override { return rt.profiler(); }
    display::Renderer& createRenderer(const display::RendererDesc& d) override {
        return rt.createRenderer(d);
    }
    display::Renderer* renderer() override { return rt.renderer(); }
    platform::RunResult run(const platform::RunOptions& o) override { return rt.run(o); }
    // Handing out itself as the picture source is what routes the game's requests through
    // picture() below; everything else goes straight to the fake runtime.
    platform::PictureSource& pictures() override { return *this; }
    std::unique_ptr<draw::Drawable> picture(const std::string& name) override {
        // Null stands for a picture that could not be found. The name must match exactly, and all
        // others come from the fake runtime as usual.
        if (name == missing_) return nullptr;
        return rt.pictures().picture(name);
    }
    // Public because the test drives the frames through it.
    coretest::FakeRuntime rt;

  private:
    std::string missing_;
};

}  // namespace

TEST(ArtTextures, AMissingPictureStopsTheStartWithItsName) {
    PicturesWithoutOne rt("PowerBtn");
    Zozi host(rt);
    // Outside the try on purpose: starting must succeed, and the error is expected from the first
    // frame, when the pictures are fetched.
    host.start();
    try {
        rt.rt.frame(16);
        // Reached only if the frame did not throw.
        FAIL() << "started without its boost button";
    } catch (const std::runtime_error& e) {
        // The message must contain the picture's name, so a runtime_error from some other cause
        // does not pass.
        EXPECT_NE(std::string(e.what()).find("PowerBtn"), std::string::npos) << e.what();
    }
}
