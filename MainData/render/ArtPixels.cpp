// The generated bitmaps. Discs and rings whose colour is a formula are computed pixel by pixel in
// tight loops; only outlines (the anti-aliased rim of a disc, polygons, gradients, pictures, text) go
// through the canvas.
#include "MainData/render/ArtPixels.h"

#include <algorithm>
#include <cmath>

#include "platform/draw/Canvas.h"

namespace zozi::art {
namespace {

using draw::Bitmap;
using draw::Canvas;
using draw::Paint;
using draw::Point;

uint32_t argb(uint32_t a, int r, int g, int b) {
    return a << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

int channel(double v) {
    return static_cast<int>(std::clamp(std::floor(v), 0.0, 255.0));
}

// Lays `src` over the opaque `dst`, src's pixel (x + dx, y + dy) over dst's (x, y): source-over with
// straight alpha, which over an opaque ground needs no division by the result's alpha.
void overOpaque(Bitmap& dst, const Bitmap& src, int dx, int dy) {
    const int w = std::min(dst.width(), src.width() - dx), h = std::min(dst.height(), src.height() - dy);
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = src.data() + static_cast<size_t>(y + dy) * src.width() + dx;
        uint32_t* d = dst.data() + static_cast<size_t>(y) * dst.width();
        for (int x = 0; x < w; ++x) {
            const uint32_t a = s[x] >> 24;
            if (a == 0) continue;
            if (a == 255) {
                d[x] = s[x];
                continue;
            }
            uint32_t out = 0xFF000000;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sc = s[x] >> shift & 0xFF, dc = d[x] >> shift & 0xFF;
                out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
            }
            d[x] = out;
        }
    }
}

draw::Rect boundsOf(const draw::Drawable& picture) {
    if (const auto b = picture.bounds()) return *b;
    return {0, 0, picture.width(), picture.height()};
}

}  // namespace

std::vector<std::array<Bitmap, kShades>> bodyDiscs(const std::array<Int, 28>& rrs,
                                                   const std::array<Int, 28>& ggs,
                                                   const std::array<Int, 28>& bbs) {
    constexpr int n = 64;
    constexpr double c = 32;
    // The disc of radius 32 fixes every pixel's alpha, anti-aliased rim included; all discs share it.
    Bitmap rim(n, n);
    {
        Canvas cv(rim);
        cv.fillCircle(c, c, 32, Paint::solid(0xFFFFFF));
    }
    // The brightness of every pixel before the shade factor, and the golden rim's weight.
    std::vector<double> base(n * n), gold(n * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double dx = x - c, dy = y - c;
            const double v = std::sqrt(std::clamp(1 - std::abs(dy) / 32, 0.0, 1.0));
            const double w = std::clamp(1 - std::sqrt(dx * dx + dy * dy) / 66, 0.0, 1.0);
            base[y * n + x] = v + (w - v) * 0.5;
            const double e = std::sqrt((0.5 * dx) * (0.5 * dx) + dy * dy) / 32 * 1.05;
            gold[y * n + x] = std::min(1.0, e * e * e * e);
        }
    }

    std::vector<std::array<Bitmap, kShades>> out(28);
    for (int cv = 0; cv < 28; ++cv) {
        for (int s = 0; s < kShades; ++s) {
            const double f = 1.22 - 0.44 * s / 6;  // shade 0 is 1.22 times, shade 6 0.78 times as bright
            Bitmap bm(n, n);
            uint32_t* px = bm.data();
            const uint32_t* alpha = rim.data();
            for (int i = 0; i < n * n; ++i) {
                const double k = base[i] * f;
                double r = rrs[cv], g = ggs[cv], b = bbs[cv];
                if (cv == kGoldenColour) {
                    const double e = gold[i];
                    r += (306 - r) * e;
                    g += (230.4 - g) * e;
                    b += (76.8 - b) * e;
                }
                px[i] = argb(alpha[i] >> 24, channel(r * k), channel(g * k), channel(b * k));
            }
            out[cv][s] = std::move(bm);
        }
    }
    return out;
}

Bitmap glowDisc(const Bitmap& body) {
    Bitmap bm(96, 96);
    bm.copyPixels(body, 16, 16);
    return bm;
}

Bitmap shadowRing() {
    constexpr int n = 110;
    Bitmap bm(n, n);
    uint32_t* px = bm.data();
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double dx = x - 55.0, dy = y - 60.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            const auto a = static_cast<uint32_t>(255 * (1 - std::min(1.0, 0.05 * std::abs(d - 29))));
            px[y * n + x] = a << 24;
        }
    }
    return bm;
}

Bitmap disc(int size, double cx, double cy, double radius, uint32_t rgb) {
    Bitmap bm(size, size);
    Canvas cv(bm);
    cv.fillCircle(cx, cy, radius, Paint::solid(rgb));
    cv.finish();
    return bm;
}

Bitmap foodDisc(uint32_t rgb) {
    // 70 = ceil(23 x 2 + 24): the disc of 23 with room around it.
    return disc(70, 35, 35, 11.5, rgb);
}

Bitmap fingerArrow() {
    static constexpr Point shape[] = {{6, 21.12}, {6, 42.88}, {32, 39.68}, {32, 57.6},
                                      {58, 32},   {32, 6.4},  {32, 24.32}};
    Point pts[std::size(shape)];
    for (size_t i = 0; i < std::size(shape); ++i) pts[i] = {shape[i].x + 10, shape[i].y + 10};
    Bitmap bm(84, 84);
    Canvas cv(bm);
    // White with a 9-pixel black outline, then white again over the outline's inner half.
    cv.fillPolygon(pts, Paint::solid(0xFFFFFF));
    cv.strokePolygon(
        pts, draw::Stroke{.width = 9, .rgb = 0x000000, .join = draw::LineJoin::Mitre, .mitreLimit = 16});
    cv.fillPolygon(pts, Paint::solid(0xFFFFFF));
    cv.finish();
    return bm;
}

Bitmap nextTriangle() {
    static constexpr Point pts[] = {{6, 42}, {6, 85}, {64, 64}};
    Bitmap bm(128, 128);
    Canvas cv(bm);
    cv.fillPolygon(pts, Paint::solid(0xFFFFFF));
    cv.finish();
    return bm;
}

Bitmap menuBackdrop() {
    Bitmap bm(64, 64);
    Canvas cv(bm);
    cv.fillRect({0, 0, 64, 64}, Paint::radial({32, 32}, 42, {{0, 0x404958, 1}, {1, 0x13191E, 1}}));
    cv.finish();
    return bm;
}

Bitmap clipBitmap(const draw::Drawable& picture, double scale) {
    const draw::Rect b = boundsOf(picture);
    // Whole source pixels: the bounds' corner goes to (1, 1), then everything is scaled.
    draw::Matrix m = draw::Matrix::translation(1 - std::floor(b.x), 1 - std::floor(b.y));
    if (scale != 1) m = m.then(draw::Matrix::scaling(scale, scale));
    Bitmap bm(static_cast<int>(std::ceil(std::ceil(b.width + 2) * scale)),
              static_cast<int>(std::ceil(std::ceil(b.height + 2) * scale)));
    Canvas cv(bm);
    cv.drawClip(picture, m, true);
    cv.finish();
    return bm;
}

Bitmap backgroundTile(const draw::Drawable& picture) {
    constexpr int px = kBackgroundPeriodX, py = kBackgroundPeriodY;
    // The picture is drawn four times, at (0, 0), (599, 0), (0, 519) and (599, 519), so that the 8
    // extra pixels on the right and at the bottom continue the pattern. Rasterizing it once, with all
    // it paints beyond its own rectangle, and laying that down four times gives the same pixels (up to
    // rounding) at a quarter of the cost: the layer spans every picture point some copy puts on the tile.
    Bitmap layer(2 * px + 8, 2 * py + 8);
    {
        Canvas cv(layer);
        cv.drawClip(picture, draw::Matrix::translation(px, py), true);
    }
    Bitmap bm(px + 8, py + 8, 0xFF080808);
    for (const int oy : {0, py})
        for (const int ox : {0, px}) overOpaque(bm, layer, px - ox, py - oy);
    // Darkened, so the world stays behind the snakes.
    uint32_t* p = bm.data();
    for (size_t i = 0, n = bm.pixelCount(); i < n; ++i) {
        const uint32_t v = p[i];
        const auto dim = [v](int shift) { return channel((v >> shift & 0xFF) * 0.6 + 4); };
        p[i] = argb(v >> 24, dim(16), dim(8), dim(0));
    }
    return bm;
}

Bitmap controlModePicture(const draw::Drawable& picture, double scale, int extraHeight) {
    const int w = static_cast<int>(std::ceil(picture.width() * scale));
    const int h = static_cast<int>(std::ceil(picture.height() * scale)) + extraHeight;
    Bitmap bm(w, h);
    Canvas cv(bm);
    cv.drawClip(picture, draw::Matrix::scaling(scale, scale), true);
    cv.finish();
    return bm;
}

void drawCaption(Bitmap& bm, const std::string& caption, double fontSize) {
    // The caption box starts at the left edge and is 24 pixels narrower than the canvas, so the
    // caption is centred 12 pixels left of the middle; its last line ends 10 pixels above the bottom.
    const draw::TextStyle style{
        .face = "Verdana Bold", .size = fontSize, .rgb = 0xFFFFFF, .align = draw::TextAlign::Centre};
    const double boxWidth = bm.width() - 24;
    const draw::TextMetrics m = Canvas::measureTextBox(caption, style, boxWidth, true);
    Canvas cv(bm);
    cv.drawTextBox(caption, style, {0, bm.height() - (m.height + 10), boxWidth, m.height}, true);
}

Bitmap settingsPicture(const draw::Drawable& picture) {
    const draw::Rect b = boundsOf(picture);
    // The picture's bottom-centre point lands on (110, 220).
    const draw::Matrix m = draw::Matrix::translation(-(b.x + b.width / 2), -(b.y + b.height))
                               .then(draw::Matrix::scaling(0.6, 0.6))
                               .then(draw::Matrix::translation(110, 220));
    Bitmap bm(220, 220);
    Canvas cv(bm);
    cv.drawClip(picture, m, true);
    cv.finish();
    return bm;
}

Bitmap boostPicture(const draw::Drawable& picture) {
    Bitmap bm(static_cast<int>(std::ceil(picture.width())), static_cast<int>(std::ceil(picture.height())));
    Canvas cv(bm);
    // Unscaled, so there is nothing to smooth; the shapes keep their anti-aliased edges.
    cv.drawClip(picture, draw::Matrix{}, true);
    cv.finish();
    return bm;
}

}  // namespace zozi::art
