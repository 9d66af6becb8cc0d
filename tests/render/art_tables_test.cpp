// The direction and distance tables the renderer reads instead of atan2 and square roots.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/FakeRuntime.h"

using namespace zozi;

TEST(DirectionTables, DirectionAboutTheMiddleAndDistanceInSixteenths) {
    coretest::FakeRuntime rt;
    MyZoziPutta c(rt, nullptr, false, true, false, true);
    c.buildDirectionTables();
    ASSERT_EQ(c.at2lt.size(), 65536u);
    ASSERT_EQ(c.dist16t.size(), 65536u);
    const auto at = [&](int xx, int yy) { return c.at2lt[yy * 256 + xx]; };
    EXPECT_DOUBLE_EQ(at(128 + 5, 128), 0);                    // straight right
    EXPECT_DOUBLE_EQ(at(128, 128 + 7), M_PI / 2);             // down the screen
    EXPECT_DOUBLE_EQ(at(0, 128), M_PI);                       // left
    EXPECT_DOUBLE_EQ(at(128 + 3, 128 - 3), -M_PI / 4);        // up and right
    EXPECT_DOUBLE_EQ(at(255, 0), std::atan2(-128.0, 127.0));  // the far corner
    EXPECT_DOUBLE_EQ(at(128, 128), 0);                        // no vector at all

    const auto dist = [&](int xx, int yy) { return c.dist16t[yy * 256 + xx]; };
    EXPECT_DOUBLE_EQ(dist(0, 0), std::sqrt(0.5) / 16);          // the middle of the first cell
    EXPECT_DOUBLE_EQ(dist(47, 0), std::hypot(47.5, 0.5) / 16);  // about 3 units along x
    EXPECT_DOUBLE_EQ(dist(63, 47), std::hypot(63.5, 47.5) / 16);
    EXPECT_DOUBLE_EQ(dist(255, 255), std::hypot(255.5, 255.5) / 16);
}
