#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/draw/Blur.h"

namespace {
int channelOf(uint32_t argb, int c) {
    return static_cast<int>(argb >> (8 * c) & 0xFF);
}
}  // namespace

TEST(BoxBlur, OnePixelSpreadsSymmetricallyAndKeepsItsTotal) {
    // Premultiplied, with a different value in every channel: the channels must not mix.
    const uint32_t dot = 0xC0906030;
    const int size = 21, mid = 10;
    const int rx = draw::boxRadius(5), ry = draw::boxRadius(3);  // radii 2 and 1
    std::vector<uint32_t> px(size * size, 0);
    px[mid * size + mid] = dot;
    draw::boxBlur(px.data(), size, size, rx, ry, 2);

    const auto at = [&](int x, int y) { return px[y * size + x]; };
    int total[4] = {0, 0, 0, 0};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int dx = x - mid, dy = y - mid;
            EXPECT_EQ(at(x, y), at(mid - dx, y)) << x << "," << y;
            EXPECT_EQ(at(x, y), at(x, mid - dy)) << x << "," << y;
            // Two passes reach twice the radius and no further.
            if (std::abs(dx) > 2 * rx || std::abs(dy) > 2 * ry) {
                EXPECT_EQ(at(x, y), 0u) << x << "," << y;
            }
            for (int c = 0; c < 4; ++c) {
                total[c] += channelOf(at(x, y), c);
                EXPECT_LE(channelOf(at(x, y), c), channelOf(at(x, y), 3));  // still premultiplied
            }
        }
    EXPECT_NE(at(mid + 2 * rx, mid + 2 * ry), 0u);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(total[c], channelOf(dot, c), 0.1 * channelOf(dot, c)) << c;
}

TEST(BoxBlur, OutsideCountsAsTransparentAndARadiusOfZeroLeavesTheAxis) {
    // An opaque row of four: the ends lose a third to the transparent outside, the middle keeps all.
    std::vector<uint32_t> row(4, 0xFFFFFFFF);
    draw::boxBlur(row.data(), 4, 1, 1, 0, 1);
    EXPECT_EQ(row, (std::vector<uint32_t>{0xAAAAAAAA, 0xFFFFFFFF, 0xFFFFFFFF, 0xAAAAAAAA}));

    // A box far wider than the bitmap.
    std::vector<uint32_t> one{0xFF000000};
    draw::boxBlur(one.data(), 1, 1, 3, 0, 1);
    EXPECT_EQ(one[0], 0x24000000u);  // 255 / 7, rounded

    // Columns only: nothing moves along the row.
    std::vector<uint32_t> grid(5 * 5, 0);
    grid[2 * 5 + 2] = 0xFF000000;
    draw::boxBlur(grid.data(), 5, 5, 0, 1, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(grid[y * 5 + x], x == 2 && y >= 1 && y <= 3 ? 0x55000000u : 0u) << x << "," << y;
}
