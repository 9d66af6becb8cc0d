// The generated bitmaps, pixel by pixel where the look is a formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "MainData/render/ArtPixels.h"
#include "platform/draw/Canvas.h"
#include "platform/draw/SvgClip.h"
#include "platform/runtime/Pictures.h"
#include "tests/core/FakeRuntime.h"

using namespace zozi;

namespace {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
Rgba rgba(uint32_t p) {
    return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)};
}
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << " / " << c.a << ")";
}

// The body discs of the game's own colour table.
const std::vector<std::array<draw::Bitmap, art::kShades>>& discs() {
    static const auto all = [] {
        coretest::FakeRuntime rt;
        MyZoziPutta c(rt, nullptr, false, true, false, true);
        return art::bodyDiscs(c.rrs, c.ggs, c.bbs);
    }();
    return all;
}

}  // namespace

TEST(BodyDiscs, WhiteDiscIsFullyLitInTheMiddleAndDimsWithItsShade) {
    ASSERT_EQ(discs().size(), 28u);
    const draw::Bitmap& bright = discs()[0][0];
    ASSERT_EQ(bright.width(), 64);
    ASSERT_EQ(bright.height(), 64);
    EXPECT_EQ(rgba(bright.getPixel32(32, 32)), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(rgba(discs()[0][6].getPixel32(32, 32)), (Rgba{198, 198, 198, 255}));
    // The disc of radius 32 sets the alpha: the corners are empty, the rim is anti-aliased.
    EXPECT_EQ(rgba(bright.getPixel32(0, 0)).a, 0);
    EXPECT_EQ(rgba(bright.getPixel32(63, 63)).a, 0);
    const int rim = rgba(bright.getPixel32(32, 0)).a;
    EXPECT_GT(rim, 0);
    EXPECT_LT(rim, 255);
}

TEST(BodyDiscs, LitLikeACylinderAlongX) {
    // k at the middle of the top edge is about 0.258 and at the middle of the left edge about 0.758,
    // times the shade factor 1.22 - 0.44 s / 6; white shows k x 255 (clamped) in every channel.
    struct Case {
        int shade, x, y;
        int value;
    };
    const Case cases[] = {
        {0, 32, 0, 80},  {3, 32, 0, 65},  {6, 32, 0, 51},   // 255 x 0.25758 x 1.22 / 1 / 0.78
        {0, 0, 32, 235}, {3, 0, 32, 193}, {6, 0, 32, 150},  // 255 x 0.75758 x 1.22 / 1 / 0.78
        {3, 32, 1, 90},  {3, 32, 63, 90}, {3, 1, 32, 195}, {3, 63, 32, 195},  // alike about the middle
    };
    for (const Case& k : cases) {
        const Rgba p = rgba(discs()[0][k.shade].getPixel32(k.x, k.y));
        EXPECT_EQ(p.r, k.value) << "shade " << k.shade << " at " << k.x << ", " << k.y;
        EXPECT_EQ(p.g, k.value);
        EXPECT_EQ(p.b, k.value);
    }
    // A coloured disc scales each channel by the same k: colour 5 is (51, 102, 255).
    EXPECT_EQ(rgba(discs()[5][3].getPixel32(0, 32)),
              (Rgba{38, 77, 193, rgba(discs()[5][3].getPixel32(0, 32)).a}));
}

TEST(BodyDiscs, ColourTwentyFourHasAGoldenRimAndAPlainMiddle) {
    const auto& gold = discs()[24];
    // The middle has no gold: (255, 255, 51) x 1.22, clamped.
    EXPECT_EQ(rgba(gold[0].getPixel32(32, 32)), (Rgba{255, 255, 62, 255}));
    // Near the top edge the colour is all gold, (306, 230.4, 76.8) x k with k = 0.35354 at (32, 1),
    // where the plain (255, 255, 51) would give (90, 90, 18).
    const Rgba top = rgba(gold[3].getPixel32(32, 1));
    EXPECT_EQ(top.r, 108);
    EXPECT_EQ(top.g, 81);
    EXPECT_EQ(top.b, 27);
    // At the sides the rim is weak: e = 0.525^4 at (0, 32), so nearly the plain colour.
    const Rgba side = rgba(gold[3].getPixel32(0, 32));
    EXPECT_EQ(side.r, 196);  // (255 + 51 x 0.076) x 0.75758
    EXPECT_EQ(side.g, 191);  // (255 - 24.6 x 0.076) x 0.75758
    EXPECT_EQ(side.b, 40);   // (51 + 25.8 x 0.076) x 0.75758
}

TEST(GlowDisc, IsTheDarkestDiscWithASixteenPixelMargin) {
    const draw::Bitmap glow = art::glowDisc(discs()[7][6]);
    ASSERT_EQ(glow.width(), 96);
    ASSERT_EQ(glow.height(), 96);
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 5)
            EXPECT_EQ(glow.getPixel32(x + 16, y + 16), discs()[7][6].getPixel32(x, y));
    EXPECT_EQ(glow.getPixel32(15, 48), 0u);
    EXPECT_EQ(glow.getPixel32(48, 80), 0u);
}

TEST(ShadowRing, OpaqueOnItsCircleAndEmptyInTheMiddle) {
    const draw::Bitmap ring = art::shadowRing();
    ASSERT_EQ(ring.width(), 110);
    ASSERT_EQ(ring.height(), 110);
    EXPECT_EQ(ring.getPixel32(55, 31), 0xFF000000u);       // 29 above the centre (55, 60)
    EXPECT_EQ(ring.getPixel32(55, 60), 0u);                // the centre itself
    EXPECT_EQ(rgba(ring.getPixel32(55 + 39, 60)).a, 127);  // distance 39: halfway out
    EXPECT_EQ(rgba(ring.getPixel32(55, 60 - 8)).a, 0);     // distance 8: 21 inside, beyond the fade
    EXPECT_EQ(rgba(ring.getPixel32(55 - 29, 60)), (Rgba{0, 0, 0, 255}));
}

TEST(FoodDisc, ShowsADiscTwentyThreeAcrossInItsColour) {
    const draw::Bitmap food = art::foodDisc(0x3366FF);
    ASSERT_EQ(food.width(), 70);
    ASSERT_EQ(food.height(), 70);
    // At scale 1 one pixel is one unit: the coverage along the middle rows adds up to the diameter.
    for (const int y : {34, 35}) {
        double across = 0;
        for (int x = 0; x < 70; ++x) across += rgba(food.getPixel32(x, y)).a / 255.0;
        EXPECT_NEAR(across, 23, 0.15);
    }
    EXPECT_EQ(rgba(food.getPixel32(35, 35)), (Rgba{0x33, 0x66, 0xFF, 255}));
    EXPECT_EQ(rgba(food.getPixel32(35, 22)).a, 0);  // 12.5 above the centre, outside
}

TEST(FlatArt, ArrowTriangleBackdropAndDiscs) {
    const draw::Bitmap arrow = art::fingerArrow();
    ASSERT_EQ(arrow.width(), 84);
    // White inside, a black rim about 4.5 pixels wide round it, nothing beyond.
    EXPECT_EQ(rgba(arrow.getPixel32(40, 42)), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(rgba(arrow.getPixel32(13, 42)), (Rgba{0, 0, 0, 255}));        // left of the tail at x = 16
    EXPECT_EQ(rgba(arrow.getPixel32(71, 42)), (Rgba{0, 0, 0, 255}));        // the mitred rim beyond the tip
    EXPECT_EQ(rgba(arrow.getPixel32(76, 42)).a, 0);                         // beyond it
    EXPECT_EQ(rgba(arrow.getPixel32(60, 42)), (Rgba{255, 255, 255, 255}));  // inside the head

    const draw::Bitmap next = art::nextTriangle();
    EXPECT_EQ(rgba(next.getPixel32(20, 64)), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(rgba(next.getPixel32(70, 64)).a, 0);

    const draw::Bitmap lbg = art::menuBackdrop();
    const Rgba middle = rgba(lbg.getPixel32(32, 32)), corner = rgba(lbg.getPixel32(0, 0));
    EXPECT_NEAR(middle.r, 0x40, 2);
    EXPECT_NEAR(middle.b, 0x58, 2);
    EXPECT_EQ(middle.a, 255);
    EXPECT_EQ(corner.a, 255);
    EXPECT_LT(corner.r, middle.r);  // the corner (45 from the middle) is darker, near 0x13191E
    EXPECT_NEAR(corner.r, 0x13, 8);

    const draw::Bitmap joystick = art::disc(168, 84, 84, 64, 0x808080);
    EXPECT_EQ(rgba(joystick.getPixel32(84, 84)), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(rgba(joystick.getPixel32(84, 84 - 66)).a, 0);
}

namespace {

// Draws another picture shifted to the right: its left edge no longer continues its right edge.
class Shifted final : public draw::Drawable {
  public:
    Shifted(const draw::Drawable& inner, double dx) : inner_(inner), dx_(dx) {}
    std::optional<draw::Rect> bounds() const override { return inner_.bounds(); }
    double width() const override { return inner_.width(); }
    double height() const override { return inner_.height(); }
    void drawInto(draw::Canvas& canvas, const draw::Matrix& m, bool smoothing) const override {
        inner_.drawInto(canvas, draw::Matrix::translation(dx_, 0).then(m), smoothing);
    }

  private:
    const draw::Drawable& inner_;
    double dx_;
};

// Pixels of one period of the picture that change when its eight neighbours, one period away, are
// drawn around it: whatever crosses an edge without being repeated on the opposite edge.
int seamPixels(const draw::Drawable& picture) {
    const int w = art::kBackgroundPeriodX, h = art::kBackgroundPeriodY;
    draw::Bitmap alone(w, h), among(w, h);
    {
        draw::Canvas cv(alone);
        cv.drawClip(picture, {}, true);
    }
    {
        draw::Canvas cv(among);
        cv.drawClip(picture, {}, true);
        for (const int dy : {-h, 0, h})
            for (const int dx : {-w, 0, w})
                if (dx || dy) cv.drawClip(picture, draw::Matrix::translation(dx, dy), true);
    }
    int differ = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba a = rgba(alone.getPixel32(x, y)), b = rgba(among.getPixel32(x, y));
            const int d = std::max(
                {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            if (d > 26) ++differ;  // double-drawn anti-aliased edges change a little; a seam much more
        }
    }
    return differ;
}

}  // namespace

TEST(BackgroundTile, RepeatsWithoutASeam) {
    const auto picture = draw::SvgClip::fromFile(platform::assetsDirectory() + "/BackGroundImg.svg");
    ASSERT_TRUE(picture) << "no BackGroundImg in " << platform::assetsDirectory();
    EXPECT_LT(seamPixels(*picture), 50);
    EXPECT_GT(seamPixels(Shifted(*picture, 20)), 1000);  // what a broken tile looks like

    // The tile: 8 more pixels on the right and at the bottom continue the pattern, darkened.
    const draw::Bitmap tile = art::backgroundTile(*picture);
    ASSERT_EQ(tile.width(), 607);
    ASSERT_EQ(tile.height(), 527);
    int differ = 0;
    for (int y = 0; y < 527; ++y)
        for (int x = 0; x < 8; ++x) {
            const Rgba a = rgba(tile.getPixel32(x, y)), b = rgba(tile.getPixel32(x + 599, y));
            if (std::abs(a.r - b.r) > 16 || std::abs(a.b - b.b) > 16) ++differ;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 607; ++x) {
            const Rgba a = rgba(tile.getPixel32(x, y)), b = rgba(tile.getPixel32(x, y + 519));
            if (std::abs(a.r - b.r) > 16 || std::abs(a.b - b.b) > 16) ++differ;
        }
    EXPECT_LT(differ, 20);
    // Darkened: no channel above 255 x 0.6 + 4, and opaque everywhere.
    for (size_t i = 0; i < tile.pixelCount(); i += 97) {
        const Rgba p = rgba(tile.data()[i]);
        EXPECT_EQ(p.a, 255);
        EXPECT_LE(std::max({p.r, p.g, p.b}), 157);
        EXPECT_GE(std::min({p.r, p.g, p.b}), 4);
    }
}

TEST(BackgroundTile, SameAsDrawingThePictureFourTimes) {
    // The tile rasterizes the picture once and lays it down four times; drawing it four times over
    // the dark fill must give the same pixels but for rounding.
    const auto picture = draw::SvgClip::fromFile(platform::assetsDirectory() + "/BackGroundImg.svg");
    ASSERT_TRUE(picture);
    draw::Bitmap direct(607, 527, 0xFF080808);
    {
        draw::Canvas cv(direct);
        for (const auto& at :
             {draw::Point{0, 0}, draw::Point{599, 0}, draw::Point{0, 519}, draw::Point{599, 519}})
            cv.drawClip(*picture, draw::Matrix::translation(at.x, at.y), true);
    }
    const draw::Bitmap tile = art::backgroundTile(*picture);
    int worst = 0;
    for (size_t i = 0; i < tile.pixelCount(); ++i) {
        const Rgba a = rgba(tile.data()[i]);
        const Rgba d = rgba(direct.data()[i]);
        const auto dim = [](int v) { return static_cast<int>(std::floor(v * 0.6 + 4)); };
        worst =
            std::max({worst, std::abs(a.r - dim(d.r)), std::abs(a.g - dim(d.g)), std::abs(a.b - dim(d.b))});
    }
    EXPECT_LE(worst, 2);
}

TEST(Pictures, ControlModeCaptionsFitOnOneLineUnderThePicture) {
    struct Case {
        const char* name;
        double scale, fontSize;
        const char* caption;
    };
    for (const Case& k : {Case{"Select_arrowBtn", 0.85, 35, "Arrow Control"},
                          Case{"Select_joystickBtn", 1, 45, "Joystick Control"}}) {
        const auto picture = draw::SvgClip::fromFile(platform::assetsDirectory() + "/" + k.name + ".svg");
        ASSERT_TRUE(picture) << k.name;
        draw::Bitmap bm = art::controlModePicture(*picture, k.scale, 56);
        const int pictureHeight = static_cast<int>(std::ceil(picture->height() * k.scale));
        EXPECT_EQ(bm.width(), static_cast<int>(std::ceil(picture->width() * k.scale)));
        EXPECT_EQ(bm.height(), pictureHeight + 56);
        // One line: the caption is narrower than its box, so it never wraps onto the picture.
        const draw::TextStyle style{.face = "Verdana Bold", .size = k.fontSize};
        EXPECT_LT(draw::Canvas::measureText(k.caption, style.face, k.fontSize).width, bm.width() - 24)
            << k.name;
        art::drawCaption(bm, k.caption, k.fontSize);
        // White text in the strip under the picture, its box centred 12 pixels left of the middle.
        int white = 0, left = bm.width(), right = 0;
        for (int y = pictureHeight; y < bm.height(); ++y)
            for (int x = 0; x < bm.width(); ++x) {
                const Rgba p = rgba(bm.getPixel32(x, y));
                if (p.a > 200 && p.r > 240 && p.g > 240 && p.b > 240) {
                    ++white;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        EXPECT_GT(white, 500) << k.name;
        EXPECT_NEAR((left + right) / 2.0, (bm.width() - 24) / 2.0, 4) << k.name;
    }
}

TEST(Pictures, SettingsStandsOnTheBottomEdgeAndBoostKeepsItsSize) {
    const auto settings = draw::SvgClip::fromFile(platform::assetsDirectory() + "/settingsBtn.svg");
    const auto boost = draw::SvgClip::fromFile(platform::assetsDirectory() + "/PowerBtn.svg");
    ASSERT_TRUE(settings && boost);
    const draw::Bitmap gear = art::settingsPicture(*settings);
    ASSERT_EQ(gear.width(), 220);
    ASSERT_EQ(gear.height(), 220);
    // The picture at 0.6 spans (110 - 0.3 w .. 110 + 0.3 w) x (220 - 0.6 h .. 220).
    const double w = settings->width() * 0.6, h = settings->height() * 0.6;
    int top = 220, bottom = 0, left = 220, right = 0;
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 220; ++x)
            if (rgba(gear.getPixel32(x, y)).a > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(top, static_cast<int>(std::floor(220 - h)));
    EXPECT_LE(bottom, 219);
    EXPECT_GE(left, static_cast<int>(std::floor(110 - w / 2)));
    EXPECT_LE(right, static_cast<int>(std::ceil(110 + w / 2)));
    EXPECT_NEAR((left + right + 1) / 2.0, 110, 3);  // the gear is drawn round its own middle

    const draw::Bitmap button = art::boostPicture(*boost);
    EXPECT_EQ(button.width(), static_cast<int>(std::ceil(boost->width())));
    EXPECT_EQ(button.height(), static_cast<int>(std::ceil(boost->height())));
}

TEST(Pictures, RasterizedAsTheAtlasRasterizesThem) {
    // The pictures are drawn side by side before they are prepared; the bitmaps must be the ones
    // prepareTextureFromClip would have made.
    coretest::FakeRuntime rt;
    MyZoziPutta c(rt, nullptr, false, true, false, true);
    const auto picture = draw::SvgClip::fromFile(platform::assetsDirectory() + "/SinglePlayerBtn.svg");
    ASSERT_TRUE(picture);
    for (const double scale : {0.35, 1.0}) {
        const TextureEntryPtr e = c.prepareTextureFromClip(*picture, scale);
        const draw::Bitmap mine = art::clipBitmap(*picture, scale);
        ASSERT_EQ(mine.width(), e->bm->width());
        ASSERT_EQ(mine.height(), e->bm->height());
        EXPECT_TRUE(std::equal(mine.data(), mine.data() + mine.pixelCount(), e->bm->data())) << scale;
    }
}
