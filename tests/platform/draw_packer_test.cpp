/*
 * Packs rectangles into a fixed area and checks the outcome from outside: everything placed lies
 * within the area, keeps its size and id, and stays the gap apart from its neighbours. Rectangles
 * are inserted first, then pack() runs once, and only then are the placed and unplaced lists read.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/draw/RectPacker.h"

using draw::RectPacker;

namespace {

void expectGapKept(const std::vector<RectPacker::Placement>& ps, int gap, int w, int h) {
    for (size_t i = 0; i < ps.size(); ++i) {
        const auto& a = ps[i];
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.x + a.width, w);
        EXPECT_LE(a.y + a.height, h);
        for (size_t j = i + 1; j < ps.size(); ++j) {
            const auto& b = ps[j];
            // Being clear along one axis is enough. The gap is required between rectangles only,
            // so they may touch the area's border.
            const bool apart = a.x + a.width + gap <= b.x || b.x + b.width + gap <= a.x ||
                               a.y + a.height + gap <= b.y || b.y + b.height + gap <= a.y;
            EXPECT_TRUE(apart) << "ids " << a.id << " and " << b.id;
        }
    }
}

}  // namespace

TEST(RectPacker, KeepsTheGapAndReportsEveryIdWithItsSize) {
    struct Case {
        int count, minSide, maxSide, area, gap;
    };
    const Case cases[] = {{300, 10, 110, 2048, 8}, {40, 1, 200, 1024, 8}, {40, 32, 32, 256, 0}};
    // The fixed seed makes the generator repeat the same sequence on every run.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        RectPacker packer(c.area, c.area, c.gap);
        std::map<int, std::pair<int, int>> sizes;
        std::uniform_int_distribution<int> side(c.minSide, c.maxSide);
        for (int id = 0; id < c.count; ++id) {
            const int w = side(rng), h = side(rng);
            sizes[id] = {w, h};
            packer.insert(w, h, id);
        }
        ASSERT_TRUE(packer.pack());
        ASSERT_EQ(packer.placements().size(), sizes.size());
        for (const auto& p : packer.placements()) {
            ASSERT_TRUE(sizes.count(p.id));
            EXPECT_EQ(p.width, sizes[p.id].first);
            EXPECT_EQ(p.height, sizes[p.id].second);
            // Erasing the id makes a second placement of it fail the lookup above.
            sizes.erase(p.id);
        }
        expectGapKept(packer.placements(), c.gap, c.area, c.area);
    }
}

TEST(RectPacker, ReportsWhatDoesNotFit) {
    RectPacker packer(100, 100, 8);
    packer.insert(60, 60, 1);
    // Side by side they would need 60 + 8 + 60 = 128 of 100.
    packer.insert(60, 60, 2);  // no room beside the first with the gap
    packer.insert(101, 5, 3);  // wider than the area
    // Below the first, 100 - 60 - 8 = 32 rows remain.
    packer.insert(92, 32, 4);  // exactly fills the room below the first with the gap
    // A false result still leaves the rectangles that did fit in placements().
    EXPECT_FALSE(packer.pack());
    std::vector<int> unplaced = packer.unplaced();
    std::sort(unplaced.begin(), unplaced.end());
    EXPECT_EQ(unplaced, (std::vector<int>{2, 3}));
    EXPECT_EQ(packer.placements().size(), 2u);
    expectGapKept(packer.placements(), 8, 100, 100);
}
