/*
 * Measures regions of a screenshot so that tests can judge what was drawn without comparing exact
 * images. Pixels are read as 0xAARRGGBB with alpha ignored, and lightness means the brightest
 * channel, not a weighted grey. trailDirection gives an angle that angleBetween can compare with
 * an expected one, once the caller has ruled out -1.
 */
#include "tests/e2e/ScreenReading.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace e2e {
namespace {

int red(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xff);
}
int green(uint32_t p) {
    return static_cast<int>((p >> 8) & 0xff);
}
int blue(uint32_t p) {
    return static_cast<int>(p & 0xff);
}
int maxChannel(uint32_t p) {
    return std::max({red(p), green(p), blue(p)});
}

}  // namespace

Rgb meanColour(const draw::Bitmap& shot, int x, int y, int w, int h) {
    Rgb c;
    // An empty rectangle gives black instead of a division by zero.
    if (w <= 0 || h <= 0) return c;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const uint32_t p = shot.getPixel32(i, j);
            c.r += red(p);
            c.g += green(p);
            c.b += blue(p);
        }
    const double n = static_cast<double>(w) * h;
    return {c.r / n, c.g / n, c.b / n};
}

double brightness(const draw::Bitmap& shot, int x, int y, int w, int h) {
    double sum = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) sum += maxChannel(shot.getPixel32(i, j));
    return w > 0 && h > 0 ? sum / (static_cast<double>(w) * h) : 0;
}

Rgb litColour(const draw::Bitmap& shot, int x, int y, int w, int h, int threshold) {
    Rgb c;
    double n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const uint32_t p = shot.getPixel32(i, j);
            // The threshold itself is excluded: at 110, a pixel whose brightest channel is 110 is
            // skipped and one at 111 counts.
            if (maxChannel(p) <= threshold) continue;
            c.r += red(p);
            c.g += green(p);
            c.b += blue(p);
            ++n;
        }
    if (n == 0) return {};
    return {c.r / n, c.g / n, c.b / n};
}

// Judged by the brightest channel, so pure blue (0, 0, 255) is not dark.
int darkPixels(const draw::Bitmap& shot, int x, int y, int w, int h, int level) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) n += maxChannel(shot.getPixel32(i, j)) <= level;
    return n;
}

double trailDirection(const draw::Bitmap& shot, int cx, int cy, const std::function<bool(uint32_t)>& ofBody,
                      int inner, int outer) {
    // Body pixels counted in 10-degree sectors, then smoothed over three neighbours, so that a pellet
    // of the same colour in the ring weighs less than a body lying across it.
    constexpr int kSectors = 36;
    std::vector<double> lit(kSectors, 0);
    for (int y = cy - outer; y <= cy + outer; ++y)
        for (int x = cx - outer; x <= cx + outer; ++x) {
            const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
            if (r < inner || r > outer || !ofBody(shot.getPixel32(x, y) & 0xffffff)) continue;
            double a = std::atan2(dy, dx) * 180 / M_PI;
            // atan2 gives -180 to 180; straight up is -90, which becomes 270 and falls in sector
            // 27.
            if (a < 0) a += 360;
            // The remainder also catches a tiny negative angle that rounds to exactly 360, which
            // would otherwise index sector 36.
            lit[static_cast<size_t>(a / 10) % kSectors] += 1;
        }
    int best = -1;
    double most = 0;
    for (int s = 0; s < kSectors; ++s) {
        const double sum =
            lit[(s + kSectors - 1) % kSectors] + lit[static_cast<size_t>(s)] + lit[(s + 1) % kSectors];
        // The strict comparison leaves best at -1 when nothing was counted and gives ties to the
        // lower sector.
        if (sum > most) {
            most = sum;
            best = s;
        }
    }
    // The middle of the sector: 27 gives 275 degrees.
    return best < 0 ? -1 : best * 10 + 5;
}

double angleBetween(double a, double b) {
    // Directions on either side of 0 take the short way round: 350 and 10 differ by 340, which
    // becomes 20.
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

}  // namespace e2e
