/*
 * Draws into small bitmaps and checks the pixels read back, from plain copying and blending
 * through shapes, gradients, text and blur to SVG pictures and PNG files. Pixels are 0xAARRGGBB
 * words with straight alpha. Where a test paints through a Canvas, it does so in an inner block
 * and reads the Bitmap only after that block has destroyed the Canvas. Results that must be exact
 * are compared exactly; edges, blends and font metrics get a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/draw/Bitmap.h"
#include "platform/draw/Canvas.h"
#include "platform/draw/Png.h"
#include "platform/draw/SvgClip.h"

using draw::Bitmap;
using draw::Canvas;
using draw::Paint;

namespace {
uint32_t alphaOf(uint32_t argb) {
    return argb >> 24;
}
int channelOf(uint32_t argb, int shift) {
    return static_cast<int>(argb >> shift & 0xFF);
}
}  // namespace

TEST(Bitmap, CopyClipsOnBothSidesAndDrawOverBlendsStraightAlpha) {
    Bitmap src(4, 4, 0xFF112233);
    Bitmap dst(6, 6, 0);
    dst.copyPixels(src, -2, -2);  // only the bottom-right 2x2 of src lands, at the origin
    EXPECT_EQ(dst.getPixel32(0, 0), 0xFF112233u);
    EXPECT_EQ(dst.getPixel32(1, 1), 0xFF112233u);
    EXPECT_EQ(dst.getPixel32(2, 2), 0u);
    // The source rectangle starts at (1, 1) and asks for 10 x 10, of which src holds 3 x 3; placed
    // at (4, 4), only 2 x 2 of that lies inside dst, so (5, 5) is the last pixel written.
    dst.copyPixels(src, 1, 1, 10, 10, 4, 4);  // clipped by both bitmaps
    EXPECT_EQ(dst.getPixel32(5, 5), 0xFF112233u);
    // Reading outside gives 0 and not the nearest edge pixel, which is opaque here.
    EXPECT_EQ(dst.getPixel32(-1, 0), 0u);
    dst.setPixel32(99, 0, 1);  // ignored

    Bitmap base(1, 1, 0xFF0000FF);
    base.drawOver(Bitmap(1, 1, 0x80FF0000), 0, 0);
    const uint32_t p = base.getPixel32(0, 0);
    EXPECT_EQ(alphaOf(p), 255u);
    // Alpha 0x80 is 128 of 255, so red contributes 128 and the blue beneath keeps the other 127.
    EXPECT_NEAR(channelOf(p, 16), 128, 1);
    EXPECT_NEAR(channelOf(p, 0), 127, 1);

    Bitmap clear(1, 1, 0);
    clear.drawOver(Bitmap(1, 1, 0x40FF0000), 0, 0);  // over nothing, a translucent pixel stays as it is
    EXPECT_EQ(clear.getPixel32(0, 0), 0x40FF0000u);
}

TEST(Canvas, KeepsStraightAlphaAtTheBoundary) {
    Bitmap bm(8, 8, 0x00000000);
    bm.setPixel32(7, 7, 0xFF123456);
    // A translucent pixel outside the painted area, to show what merely opening a Canvas does to
    // it.
    bm.setPixel32(6, 7, 0x80FF8040);
    {
        Canvas c(bm);
        c.fillRect({0, 0, 4, 4}, Paint::solid(0xFF0000, 0.5));
    }
    EXPECT_EQ(bm.getPixel32(7, 7), 0xFF123456u);  // untouched opaque pixels survive exactly
    const uint32_t kept = bm.getPixel32(6, 7);
    EXPECT_EQ(alphaOf(kept), 0x80u);
    // Scaled by its alpha, 0x80 becomes 64, and scaled back 127 or 128, so a trip through
    // premultiplied form may cost a step. The alpha itself has to come back unchanged.
    EXPECT_NEAR(channelOf(kept, 8), 0x80, 2);
    const uint32_t p = bm.getPixel32(1, 1);
    EXPECT_NEAR(static_cast<int>(alphaOf(p)), 128, 1);
    EXPECT_EQ(channelOf(p, 16), 255);  // straight: the colour is not darkened by its alpha
    EXPECT_EQ(channelOf(p, 8), 0);
}

TEST(Canvas, CircleIsAntiAliasedAndPolygonStrokeUsesMitreLimit) {
    Bitmap bm(64, 64);
    {
        Canvas c(bm);
        c.fillCircle(32, 32, 20, Paint::solid(0xFFFFFF));
    }
    EXPECT_EQ(bm.getPixel32(32, 32), 0xFFFFFFFFu);
    EXPECT_EQ(bm.getPixel32(32, 5), 0u);
    // A rim pixel cut about halfway by the circle.
    const uint32_t rim = alphaOf(bm.getPixel32(32 + 14, 32 + 14));
    // The pixel's near corner is 14 * sqrt(2) = 19.8 from the centre and its far corner 21.2, so
    // the radius of 20 passes through it.
    EXPECT_GT(rim, 0u);
    EXPECT_LT(rim, 255u);

    // A sharp spike pointing right: with a generous limit the mitre reaches well past the tip, with a
    // limit of 1 the joint is bevelled at the tip.
    const draw::Point spike[] = {{10, 24}, {40, 32}, {10, 40}};
    // Strokes the spike on a fresh bitmap and returns the last column of the tip's row that is
    // more than half covered. The stroke is black on transparent black, so only alpha can show it.
    const auto tipReach = [&](double limit) {
        Bitmap b(64, 64);
        {
            Canvas c(b);
            c.strokePolygon(spike, draw::Stroke{.width = 6, .rgb = 0, .alpha = 1, .mitreLimit = limit});
        }
        int reach = 0;
        for (int x = 0; x < 64; ++x)
            if (alphaOf(b.getPixel32(x, 32)) > 128) reach = x;
        return reach;
    };
    // Half the tip's angle has a sine of 8 / 31.05 = 0.26, so the mitre extends 3 / 0.26, about
    // 11.6, beyond x = 40. The mitre ratio is about 3.9: under the limit of 16, over the limit of
    // 1.
    EXPECT_GE(tipReach(16), 47);
    EXPECT_LE(tipReach(1), 43);
}

TEST(Canvas, GradientsAndRoundedRects) {
    Bitmap bm(64, 64);
    {
        Canvas c(bm);
        c.fillRect({0, 0, 64, 64}, Paint::radial({32, 32}, 42, {{0, 0x404958}, {1, 0x13191E}}));
    }
    EXPECT_NEAR(channelOf(bm.getPixel32(32, 32), 16), 0x40, 2);
    EXPECT_NEAR(channelOf(bm.getPixel32(0, 0), 0), 0x1E, 2);  // beyond the radius: the end colour

    Bitmap lin(100, 1);
    {
        Canvas c(lin);
        c.fillRect({0, 0, 100, 1}, Paint::linear({0, 0}, {100, 0}, {{0, 0x000000}, {1, 0xFFFFFF}}));
    }
    // Sampled at pixel centres, column 1 is 1.5% along the ramp (about 4), column 98 is 98.5%
    // (about 251) and column 50 is 50.5% (about 129).
    EXPECT_LT(channelOf(lin.getPixel32(1, 0), 0), 8);
    EXPECT_GT(channelOf(lin.getPixel32(98, 0), 0), 247);
    EXPECT_NEAR(channelOf(lin.getPixel32(50, 0), 0), 128, 4);

    Bitmap rr(40, 40);
    {
        Canvas c(rr);
        c.fillRoundedRect({0, 0, 40, 40}, 12, Paint::solid(0x00FF00));
    }
    // The corner pixel lies wholly outside the arc of radius 12, while (20, 0) is on the straight
    // part of the top edge, which must be fully covered.
    EXPECT_EQ(rr.getPixel32(0, 0), 0u);
    EXPECT_EQ(rr.getPixel32(20, 0), 0xFF00FF00u);
    EXPECT_EQ(rr.getPixel32(20, 20), 0xFF00FF00u);
}

TEST(Canvas, FacesStandInForTheGamesFonts) {
    // Liberation Sans has Arial's metrics: "W" advances 1933/2048 of the size.
    EXPECT_NEAR(Canvas::measureText("W", "Arial", 100).width, 94.38, 0.05);
    const auto arial = Canvas::measureText("||", "Arial", 52);
    EXPECT_GT(arial.width, 20);
    // The height is ascent plus descent of the face, about 58 at size 52, and does not depend on
    // which letters are measured.
    EXPECT_NEAR(arial.height, 52 * (0.905 + 0.212), 0.5);
    EXPECT_EQ(Canvas::measureText("", "Arial", 52).width, 0);
    // The game's names reach exactly the faces that stand in for them.
    const std::string sample = "Hamburgefonstiv 0123";
    // Equal widths over a mixed sample show that two names reach the same face. The inequality
    // further down rules out one fallback face answering to every name.
    EXPECT_EQ(Canvas::measureText(sample, "Arial", 40).width,
              Canvas::measureText(sample, "Liberation Sans", 40).width);
    EXPECT_EQ(Canvas::measureText(sample, "Verdana Bold", 40).width,
              Canvas::measureText(sample, "DejaVu Sans:bold", 40).width);
    EXPECT_NE(Canvas::measureText(sample, "Verdana Bold", 40).width,
              Canvas::measureText(sample, "Arial", 40).width);
    // DejaVu Sans Bold for "Verdana Bold": wider than the regular face.
    EXPECT_GT(Canvas::measureText("abcdef", "Verdana Bold", 40).width,
              Canvas::measureText("abcdef", "Verdana", 40).width + 1);
}

TEST(Canvas, TextBoxesAlignAndWrap) {
    const draw::TextStyle right{
        .face = "Arial", .size = 30, .rgb = 0xFFFFFF, .alpha = 1, .align = draw::TextAlign::Right};
    Bitmap bm(200, 50);
    {
        Canvas c(bm);
        // With right alignment x is the right edge of the text, and y is the top of its box, not
        // the baseline.
        c.drawText("HH", right, 150, 5);
    }
    int minX = 999, maxX = -1, minY = 999;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 200; ++x)
            if (alphaOf(bm.getPixel32(x, y)) > 100) {
                // Collects the bounds of the solid ink; the alpha threshold leaves out faint edge
                // pixels.
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
            }
    const double adv = Canvas::measureText("HH", "Arial", 30).width;
    EXPECT_LE(maxX, 150);
    // The ink may stop a little short of 150 because a glyph's advance includes blank space at its
    // side.
    EXPECT_GE(maxX, 145);
    EXPECT_NEAR(minX, 150 - adv, 4);
    EXPECT_GT(minY, 5);  // the top of the box is above the capitals

    draw::TextStyle centre = right;
    centre.align = draw::TextAlign::Centre;
    const auto one = Canvas::measureTextBox("Joystick Control", centre, 1000, true);
    const auto wrapped = Canvas::measureTextBox("Joystick Control", centre, 150, true);
    // At 150 wide the text breaks at its only space, giving two lines and the width of the longer
    // one.
    EXPECT_DOUBLE_EQ(wrapped.height, 2 * one.height);
    EXPECT_LT(wrapped.width, one.width);
}

TEST(Canvas, BlurSpreadsAndKeepsCoverage) {
    Bitmap bm(21, 21);
    // The 5 x 5 square has 8 clear pixels on every side, room for the blur to spread without
    // losing coverage over the edge.
    bm.fillRect(8, 8, 5, 5, 0xFF000000);
    {
        Canvas c(bm);
        c.blur(4, 4, 2);
    }
    double total = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) total += alphaOf(bm.getPixel32(x, y));
    // The sum of alpha starts at 25 * 255 = 6375 and may drift by 3%, about 191, through rounding.
    EXPECT_NEAR(total, 25 * 255, 25 * 255 * 0.03);
    EXPECT_GT(alphaOf(bm.getPixel32(6, 10)), 0u);
    EXPECT_LT(alphaOf(bm.getPixel32(10, 10)), 255u);
}

TEST(SvgClip, BoundsAreTheDocumentNotTheInk) {
    const char* svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="-10 5 100 50">
        <rect x="20" y="20" width="10" height="10" fill="#ff0000"/></svg>)";
    auto clip = draw::SvgClip::fromData(svg);
    ASSERT_TRUE(clip);
    ASSERT_TRUE(clip->bounds());
    // The bounds follow the viewBox, including its negative origin, and not the small rectangle
    // drawn inside it.
    EXPECT_EQ(*clip->bounds(), (draw::Rect{-10, 5, 100, 50}));
    // Through a translation of (10, -5) the document's (20, 20) lands at (30, 15).
    Bitmap bm(100, 50);
    {
        Canvas c(bm);
        c.drawClip(*clip, draw::Matrix::translation(10, -5));
    }
    // The red square covers columns 30 to 39 and rows 15 to 24, so these four samples sit just
    // inside and just outside its edges.
    EXPECT_EQ(bm.getPixel32(31, 16), 0xFFFF0000u);
    EXPECT_EQ(bm.getPixel32(29, 16), 0u);
    EXPECT_EQ(bm.getPixel32(39, 24), 0xFFFF0000u);
    EXPECT_EQ(bm.getPixel32(40, 25), 0u);

    EXPECT_FALSE(draw::SvgClip::fromData("not svg"));
    EXPECT_FALSE(draw::SvgClip::fromFile("/nonexistent/picture.svg"));
}

TEST(Png, RoundTripsStraightAlpha) {
    // The process id keeps test processes running at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("zozi_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Bitmap bm(3, 2, 0xFF102030);
    bm.setPixel32(1, 1, 0x80FF0000);
    bm.setPixel32(2, 1, 0);
    const std::string path = (dir / "a.png").string();
    ASSERT_TRUE(draw::writePng(bm, path));
    auto back = draw::readPng(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixel32(0, 0), 0xFF102030u);
    EXPECT_EQ(back->getPixel32(1, 1), 0x80FF0000u);
    EXPECT_EQ(back->getPixel32(2, 1), 0u);
    // Failures come back as a false result, and writePng does not create missing parent
    // directories.
    EXPECT_FALSE(draw::readPng((dir / "missing.png").string()));
    EXPECT_FALSE(draw::writePng(bm, (dir / "no" / "such" / "dir.png").string()));
    std::filesystem::remove_all(dir);
}
