// Pellets: the spawn near the head, the far cull, the appearing and eaten animations, and the sector
// batches that hold settled pellets.
#include <gtest/gtest.h>

#include "tests/arena/ArenaFixture.h"

namespace arena_test {
namespace {

// Runs updateFood until the pellet settles (or `frames` frames pass).
void settle(Arena& a, Int frames = 200) {
    a.c.vfr = 2.6;
    for (Int i = 0; i < frames; ++i) a.c.updateFood();
}

TEST(FoodSpawn, ChanceDependsOnThePelletCount) {
    struct Case {
        Int pellets;
        double chance;
    };
    for (const Case& k : {Case{25, 0.3}, Case{26, 0.1}, Case{150, 0.1}, Case{151, 0.0}}) {
        Arena a(7);
        a.clearWorld();
        a.addSnake(1, a.c.grd, a.c.grd, 0, 2, true);
        for (Int i = 0; i < k.pellets; ++i) a.addFood(a.c.grd + i, a.c.grd + 3000);
        const Int trials = 6000;
        Int spawned = 0;
        for (Int t = 0; t < trials; ++t) {
            a.c.spawnFood();
            if (a.liveFoods() > k.pellets) {
                ++spawned;
                a.c.removeFood(a.c.foods_cm1);  // keep the count where the case wants it
            }
        }
        EXPECT_NEAR(spawned / double(trials), k.chance, 0.02) << k.pellets << " pellets";
    }
}

TEST(FoodSpawn, PlacesPelletsAroundTheHeadOnlyInsideTheWorld) {
    Arena a(3);
    a.clearWorld();
    auto head = a.addSnake(1, a.c.grd + 5000, a.c.grd - 2000, 0, 2, true);
    for (Int t = 0; t < 400 && a.liveFoods() < 20; ++t) a.c.spawnFood();
    ASSERT_GT(a.liveFoods(), 0);
    for (Int i = 0; i <= a.c.foods_cm1; ++i) {
        const auto& f = *a.c.foods[i];
        const double d = std::hypot(f.xx - head->xx, f.yy - head->yy);
        EXPECT_GE(d, 299.0);
        EXPECT_LE(d, 1251.0);
        EXPECT_EQ(f.xx, std::trunc(f.xx));  // whole coordinates
        EXPECT_EQ(f.sx, Int(f.xx / 450));
        EXPECT_GE(f.sz, 2.0);
        EXPECT_LE(f.sz, 16.5);
        EXPECT_LT(f.cv, 9);
    }

    // A head far outside the disc: every spawn point is refused, none is retried.
    head->xx = a.c.grd + a.c.grd98 + 1300;
    head->yy = a.c.grd;
    const Int before = a.liveFoods();
    for (Int t = 0; t < 300; ++t) a.c.spawnFood();
    EXPECT_EQ(a.liveFoods(), before);
}

TEST(FoodCull, SquareWindowOf1600AroundTheHead) {
    Arena a;
    a.clearWorld();
    const Number hx = a.c.grd, hy = a.c.grd;
    a.addSnake(1, hx, hy, 0, 2, true);
    auto keep = a.addFood(hx + 1599.999, hy - 1599.999);
    a.addFood(hx + 1600, hy);
    a.addFood(hx, hy - 1600);
    auto settled = a.addFood(hx - 1600, hy + 10);
    settle(a);
    ASSERT_NE(settled->food_batch, nullptr);
    zozi::MyBusstems* b = settled->food_batch;
    const Int count_before = b->count;

    a.c.cullFarFood();
    ASSERT_EQ(a.liveFoods(), 1);
    EXPECT_EQ(a.c.foods[0], keep);
    EXPECT_EQ(settled->food_batch, nullptr);
    EXPECT_EQ(b->count, count_before - 1);
    EXPECT_TRUE(b->regenerating);
}

TEST(FoodLife, PelletEatenWhileAppearingNeverJoinsABatch) {
    Arena a;
    a.clearWorld();
    auto eater = a.addSnake(1, a.c.grd, a.c.grd, 0, 2, true);
    auto f = a.addFood(a.c.grd + 100, a.c.grd);
    settle(a, 20);  // 52 units of 150: still appearing
    ASSERT_LT(f->fr, 1);
    const Number rad_then = f->rad, fr_then = f->fr;
    ASSERT_GT(rad_then, 0);

    a.c.markFoodEaten(*f, eater);
    a.c.vfr = 2.6;
    a.c.updateFood();
    EXPECT_LT(f->rad, rad_then);  // the flight shrinks from the radius it had
    EXPECT_EQ(f->fr, fr_then);    // and keeps its opacity
    for (Int i = 0; i < 30; ++i) {
        EXPECT_EQ(f->food_batch, nullptr);
        a.c.updateFood();
    }
    EXPECT_EQ(a.liveFoods(), 0);  // 41 units of flight, then gone
    EXPECT_TRUE(a.c.food_batches.empty());
    EXPECT_EQ(f->eaten_by, nullptr);  // the removed pellet lets go of its eater
}

TEST(FoodLife, FlightEndsAtOnceWithoutAnEater) {
    Arena a;
    a.clearWorld();
    auto f = a.addFood(a.c.grd, a.c.grd);
    f->eaten = true;
    a.c.vfr = 2.6;
    a.c.updateFood();
    EXPECT_EQ(a.liveFoods(), 0);
}

TEST(FoodBatches, EmptiedBatchIsReleasedAndReKeyedToAnotherSector) {
    Arena a;
    a.clearWorld();
    auto eater = a.addSnake(1, a.c.grd, a.c.grd, 0, 2, true);
    // Two pellets of sector (48, 48) settle in the same frame and share one batch.
    auto p1 = a.addFood(48 * 450 + 10, 48 * 450 + 10);
    auto p2 = a.addFood(48 * 450 + 400, 48 * 450 + 20);
    settle(a);
    ASSERT_EQ(a.c.food_batches.size(), 1u);
    zozi::MyBusstems* b = a.c.food_batches[0].get();
    EXPECT_EQ(p1->food_batch, b);
    EXPECT_EQ(p2->food_batch, b);
    EXPECT_EQ(b->count, 2);
    EXPECT_TRUE(b->used);
    EXPECT_EQ(b->sx, 48);
    EXPECT_EQ(b->xx, 48 * 450);
    EXPECT_EQ(b->xx2, 49 * 450);
    EXPECT_EQ(b->batch->numQuads(), 2);
    // Each quad is centred on its pellet, in the batch's own units from the sector's corner; the
    // update runs from the last slot, so the second pellet's quad comes first.
    const auto& v = b->batch->vertices();
    const double cx = (v[0].x + v[1].x + v[2].x + v[3].x) / 4, cy = (v[0].y + v[1].y + v[2].y + v[3].y) / 4;
    EXPECT_NEAR(cx, 400, 1e-3);
    EXPECT_NEAR(cy, 20, 1e-3);
    float minx = v[0].x, maxx = v[0].x;
    for (int i = 1; i < 4; ++i) {
        minx = std::min(minx, v[i].x);
        maxx = std::max(maxx, v[i].x);
    }
    EXPECT_NEAR(maxx - minx, 70 * 1.35 * (p2->sz / 16 + 0.2), 1e-3);

    // Eat the first: the batch is rebuilt with the one left.
    a.c.markFoodEaten(*p1, eater);
    EXPECT_TRUE(b->regenerating);
    a.c.refreshFoodBatches();
    EXPECT_FALSE(b->regenerating);
    EXPECT_TRUE(b->used);
    EXPECT_EQ(b->batch->numQuads(), 1);

    // Eat the last: released at the next refresh, emptied and hidden.
    a.c.markFoodEaten(*p2, eater);
    EXPECT_EQ(b->count, 0);
    EXPECT_TRUE(b->used);  // until the refresh
    a.c.refreshFoodBatches();
    EXPECT_FALSE(b->used);
    EXPECT_FALSE(b->shown);
    EXPECT_FALSE(b->batch->visible);
    EXPECT_EQ(b->batch->numQuads(), 0);

    // A pellet of another sector takes the free batch before a new one is made; it moves there.
    auto p3 = a.addFood(50 * 450 + 5, 47 * 450 + 5);
    settle(a);
    ASSERT_EQ(a.c.food_batches.size(), 1u);
    EXPECT_EQ(p3->food_batch, b);
    EXPECT_EQ(b->sx, 50);
    EXPECT_EQ(b->sy, 47);
    EXPECT_EQ(b->yy, 47 * 450);
    EXPECT_EQ(b->batch->x, 50 * 450);
    EXPECT_EQ(b->batch->y, 47 * 450);
    EXPECT_EQ(b->count, 1);

    // A third sector, with no free batch left, gets a new one.
    a.addFood(40 * 450 + 5, 40 * 450 + 5);
    settle(a);
    EXPECT_EQ(a.c.food_batches.size(), 2u);
}

TEST(FoodBatches, ResetFreesEveryBatchAndTheLastFreeBatchIsTakenFirst) {
    Arena a;
    a.clearWorld();
    a.addSnake(1, a.c.grd, a.c.grd, 0, 2, true);
    a.addFood(10 * 450 + 1, 10 * 450 + 1);
    a.addFood(11 * 450 + 1, 10 * 450 + 1);
    settle(a);
    ASSERT_EQ(a.c.food_batches.size(), 2u);
    a.c.clearFood();
    for (auto& b : a.c.food_batches) {
        EXPECT_FALSE(b->used);
        EXPECT_FALSE(b->batch->visible);
        EXPECT_EQ(b->count, 0);
    }
    auto f = a.addFood(30 * 450 + 1, 30 * 450 + 1);
    settle(a);
    EXPECT_EQ(f->food_batch, a.c.food_batches.back().get());
}

TEST(FoodDraw, MovingPelletsAreDrawnOnlyInsideTheFoodViewRectangle) {
    struct Case {
        Number dx, dy;  // from the rectangle's top-right corner
        bool drawn;
    };
    for (const Case& k :
         {Case{0, 0, true}, Case{-100, 100, true}, Case{0.5, 0, false}, Case{0, -0.5, false}}) {
        Arena a;
        a.clearWorld();
        a.addSnake(1, a.c.grd, a.c.grd, 0, 2, true);
        a.c.updateViewRects();
        a.addFood(a.c.fpx2 + k.dx, a.c.fpy1 + k.dy);
        a.c.vfr = 2.6;
        a.c.updateFood();
        EXPECT_EQ(a.c.has_moving_food, k.drawn) << k.dx << "," << k.dy;
        EXPECT_EQ(a.moving_batch.numQuads(), k.drawn ? 1 : 0);
        // The next frame starts from an empty batch.
        a.c.foods[0]->xx = a.c.fpx2 + 1000;
        a.c.foods[0]->rx = a.c.foods[0]->xx;
        a.c.updateFood();
        EXPECT_EQ(a.moving_batch.numQuads(), 0);
    }
}

}  // namespace
}  // namespace arena_test
