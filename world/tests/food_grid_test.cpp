// The pellet grid the server's world eats and hunts through: its nearest pellet is the one every pellet
// tested would give, and pellets that leave it are gone from every cell.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>

#include "world/FoodGrid.h"

using zozi::FoodGrid;
using zozi::Mydtem;
using zozi::Number;

TEST(FoodGrid, NearestAgreesWithEveryPelletTestedAndRemovalsLeaveNoTrace) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<Number> coord(0, 43200);
    FoodGrid grid;
    grid.start(43200, 450);
    // Sparse and clustered: most queries must look several rings out.
    std::vector<std::unique_ptr<Mydtem>> pellets;
    for (int i = 0; i < 600; ++i) {
        auto p = std::make_unique<Mydtem>();
        const bool cluster = i % 3 == 0;
        p->xx = cluster ? 20000 + std::fmod(coord(rng), 300) : coord(rng);
        p->yy = cluster ? 20000 + std::fmod(coord(rng), 300) : coord(rng);
        p->eaten = i % 7 == 0;
        grid.add(*p);
        pellets.push_back(std::move(p));
    }
    for (size_t i = 0; i < pellets.size(); i += 4) grid.remove(*pellets[i]);
    auto listed = [&](size_t i) { return i % 4 != 0; };

    for (int q = 0; q < 400; ++q) {
        const Number x = q % 10 == 0 ? -500 : coord(rng), y = q % 13 == 0 ? 44000 : coord(rng);
        Number best = 1e300;
        for (size_t i = 0; i < pellets.size(); ++i) {
            if (!listed(i) || pellets[i]->eaten) continue;
            best = std::min(best, std::max(std::fabs(pellets[i]->xx - x), std::fabs(pellets[i]->yy - y)));
        }
        const Mydtem* got = grid.nearest(x, y);
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->eaten);
        EXPECT_EQ(std::max(std::fabs(got->xx - x), std::fabs(got->yy - y)), best)
            << "query " << x << ", " << y;
    }

    std::set<const Mydtem*> seen;
    grid.forEachNear(0, 0, 43200, 43200, [&](Mydtem& p) { EXPECT_TRUE(seen.insert(&p).second); });
    for (size_t i = 0; i < pellets.size(); ++i) EXPECT_EQ(seen.count(pellets[i].get()), listed(i) ? 1u : 0u);

    grid.clear();
    EXPECT_EQ(grid.nearest(100, 100), nullptr);
}
