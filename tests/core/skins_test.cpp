/*
 * Checks how a skin number becomes the colours on a body. The number selects a colour sequence in
 * a 256-entry table, setSkin fills a skin record for it, and stripeColour turns a segment's index
 * into a colour and a shade. Each test builds its own game, so nothing carries over between tests,
 * but within a test one record is often reused to see that a new skin replaces the old values.
 */
#include <gtest/gtest.h>

#include "tests/core/FakeRuntime.h"

using namespace zozi;

TEST(StripeTable, HasTheListedLengthsAndFallsBackToNineColours) {
    coretest::Game g;
    const auto& t = g.c().rbcs_pre;
    ASSERT_EQ(t.size(), 256u);
    // 40 and 41 are absent because they take the fallback checked below.
    const std::pair<int, size_t> lengths[] = {
        {9, 20},  {10, 15}, {11, 15}, {12, 15}, {13, 15}, {14, 14}, {15, 9},  {16, 14},
        {17, 14}, {18, 14}, {19, 1},  {20, 10}, {21, 26}, {22, 21}, {23, 21}, {24, 18},
        {25, 21}, {26, 1},  {27, 1},  {28, 21}, {29, 10}, {30, 8},  {31, 2},  {32, 2},
        {33, 3},  {34, 18}, {35, 8},  {36, 8},  {37, 1},  {38, 1},  {39, 1},  {42, 32},
    };
    for (const auto& [n, len] : lengths) EXPECT_EQ(t[n].size(), len) << n;
    // A number without a sequence of its own gets a single colour, its remainder by 9: 40 gives 4,
    // 100 gives 1 and 255 gives 3.
    for (int n : {0, 8, 40, 41, 43, 100, 255}) EXPECT_EQ(t[n], std::vector<Int>{n % 9}) << n;
    EXPECT_EQ(t[15], (std::vector<Int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(t[29], (std::vector<Int>{11, 11, 4, 11, 11, 11, 11, 4, 11, 11}));
    for (const auto& seq : t)
        for (Int cv : seq) EXPECT_TRUE(cv >= 0 && cv < 28);
}

TEST(SetSkin, ArrowColourEyesAndSpecialSkins) {
    coretest::Game g;
    auto& c = g.c();
    MyZozi sk;
    c.setSkin(sk, 24);
    EXPECT_EQ(sk.cv, 23);
    EXPECT_EQ(sk.arrow_color, 0x8CD6EE);
    c.setSkin(sk, 5);
    EXPECT_EQ(sk.arrow_color, 0x668DFF);  // 140.5 rounds up
    c.setSkin(sk, 0);
    EXPECT_EQ(sk.arrow_color, 0xFFFFFF);  // 255.25 clamps

    c.setSkin(sk, 27);
    EXPECT_DOUBLE_EQ(sk.pma, 4);
    EXPECT_DOUBLE_EQ(sk.swell, 0.06);
    EXPECT_EQ(sk.ec, 0xFFFFFF);
    c.setSkin(sk, 25);  // defaults come back first
    EXPECT_DOUBLE_EQ(sk.pma, 2.3);
    EXPECT_DOUBLE_EQ(sk.swell, 0);
    EXPECT_EQ(sk.ec, 0xFF5609);

    c.setSkin(sk, 42);  // not iOS in the shipped configuration
    EXPECT_EQ(sk.rbl, 32);
    c.setSkin(sk, -3);  // a stored number can be anything; the table is never read outside
    EXPECT_EQ(sk.rcv, -3);
    EXPECT_EQ(sk.cv, 0);
}

TEST(ColourStep, LightensTheMainColourWithinTheCap) {
    coretest::Game g;
    auto& c = g.c();
    // The lightening varies between snakes, so the range is checked over many of them.
    for (int i = 0; i < 200; ++i) {
        auto white = c.newSnake(1, 0, 0, 0, 0);
        EXPECT_EQ(white->cs, 0xFFFFFF);         // every draw is capped at 255
        auto blue = c.newSnake(2, 0, 0, 5, 0);  // (51, 102, 255)
        // A channel may rise by at most 19: 51 to 70 and 102 to 121, while 255 is already at the
        // cap.
        EXPECT_GE(blue->rr, 51);
        EXPECT_LE(blue->rr, 70);
        EXPECT_GE(blue->gg, 102);
        EXPECT_LE(blue->gg, 121);
        EXPECT_EQ(blue->bb, 255);
        EXPECT_EQ(blue->cs, blue->rr * 65536 + blue->gg * 256 + blue->bb);
    }
}

TEST(StripeRule, ShadesWaveEveryTwelveSegmentsOverTheColourSequence) {
    coretest::Game g;
    MyZozi sk;
    g.c().setSkin(sk, 9);
    // The shade cycle is 12 segments long and the colour sequence 20, so they run independently:
    // segment 12 is back at shade 0 but still on colour 10.
    const Int shades[] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 1};
    const Int colours[] = {7, 9, 7, 9, 7, 9, 7, 9, 7, 9, 7, 10, 10, 10};
    for (Int j = 0; j < 14; ++j) {
        const auto s = MyZoziPutta::stripeColour(sk, j);
        EXPECT_EQ(s.shade, shades[j]) << j;
        EXPECT_EQ(s.cv, colours[j]) << j;
    }
    EXPECT_EQ(MyZoziPutta::stripeColour(sk, 20).cv, 7);  // the sequence starts again
    g.c().setSkin(sk, 42);
    EXPECT_EQ(MyZoziPutta::stripeColour(sk, 7).cv, 2);
    EXPECT_EQ(MyZoziPutta::stripeColour(sk, 8).cv, 3);
    EXPECT_EQ(MyZoziPutta::stripeColour(sk, 31).cv, 7);
}
