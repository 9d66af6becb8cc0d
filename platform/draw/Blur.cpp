/*
 * Blurs with running sums, so the work per pixel does not grow with the radius. boxBlur alternates
 * row and column passes, which share one scratch line.
 */
#include "platform/draw/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace draw {
namespace {

// One box-blur pass along rows or columns; `line` is scratch space for one row or column.
void boxPass(uint32_t* px, int w, int h, int radius, bool alongRows, std::vector<uint32_t>& line) {
    const int len = alongRows ? w : h, count = alongRows ? h : w;
    const size_t step = alongRows ? 1 : static_cast<size_t>(w);
    const int box = 2 * radius + 1;
    line.resize(len);
    for (int k = 0; k < count; ++k) {
        uint32_t* base = alongRows ? px + static_cast<size_t>(k) * w : px + k;
        // The originals are needed for subtraction after their pixels have been overwritten.
        for (int i = 0; i < len; ++i) line[i] = base[i * step];
        uint32_t sum[4] = {0, 0, 0, 0};
        // The window of pixel 0; its left half lies outside and adds nothing.
        for (int i = 0; i <= std::min(radius, len - 1); ++i)
            for (int c = 0; c < 4; ++c) sum[c] += line[i] >> (8 * c) & 0xFF;
        for (int i = 0; i < len; ++i) {
            uint32_t out = 0;
            // The divisor stays the full box at the edges: with radius 1, edge pixels 90 and 60
            // give (150 + 1) / 3 = 50.
            for (int c = 0; c < 4; ++c) out |= ((sum[c] + box / 2) / box) << (8 * c);
            base[i * step] = out;
            const int add = i + radius + 1, drop = i - radius;
            if (add < len)
                for (int c = 0; c < 4; ++c) sum[c] += line[add] >> (8 * c) & 0xFF;
            if (drop >= 0)
                for (int c = 0; c < 4; ++c) sum[c] -= line[drop] >> (8 * c) & 0xFF;
        }
    }
}

}  // namespace

// Widths 4 and 5 both give radius 2, a box of 5.
int boxRadius(double width) {
    return static_cast<int>(std::floor(width / 2));
}

void boxBlur(uint32_t* px, int w, int h, int rx, int ry, int passes) {
    std::vector<uint32_t> line;
    for (int p = 0; p < passes; ++p) {
        if (rx > 0) boxPass(px, w, h, rx, true, line);
        if (ry > 0) boxPass(px, w, h, ry, false, line);
    }
}

}  // namespace draw
