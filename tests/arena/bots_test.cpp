// The world tick (eating, boost ticks), the bots' threat search and steering, the crossing test,
// collisions between snakes in one frame, and the border.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/arena/ArenaFixture.h"
#include "world/Geometry.h"

namespace arena_test {
namespace {

constexpr Number kPi = std::numbers::pi;

TEST(WorldTick, PelletInReachOfThePlayerAndABotGoesToThePlayer) {
    Arena a;
    a.clearWorld();
    const Number g = a.c.grd;
    auto player = a.addSnake(1, g, g, 0, 5, true);      // mouth 46.5 ahead, at g + 46.5
    auto bot = a.addSnake(100, g + 93, g + 1, kPi, 5);  // facing it, mouth at g + 46.5 too
    auto f = a.addFood(g + 46, g);
    a.c.ctm = 5000;
    a.c.worldTick();
    EXPECT_TRUE(f->eaten);
    EXPECT_EQ(f->eaten_by, player);
    EXPECT_GT(player->fam, 0);
    EXPECT_EQ(bot->fam, 0);

    // A second tick inside 100 ms does nothing.
    auto g2 = a.addFood(g + 46, g);
    a.c.ctm = 5100;
    a.c.worldTick();
    EXPECT_FALSE(g2->eaten);
}

TEST(BoostTick, DropsFromTheOldestLivePointAndPays) {
    struct Case {
        Int points;
        Number fam;
        bool drops;
        bool still_boosting;
        Int points_after;
    };
    for (const Case& k :
         {Case{2, 0.1, false, false, 2}, Case{2, 0.2, true, true, 2}, Case{10, 0.05, true, true, 9}}) {
        Arena a;
        a.clearWorld();
        auto s = a.addSnake(1, a.c.grd, a.c.grd, 0, k.points, true);
        s->fam = k.fam;
        s->accelerating = true;
        const Number tail_x = s->pts.front()->xx;
        a.c.ctm = 1000;
        a.c.boostTick(*s);
        SCOPED_TRACE(k.points * 10 + k.fam);
        ASSERT_EQ(a.liveFoods(), k.drops ? 1 : 0);
        if (k.drops) {
            const auto& f = *a.c.foods[0];
            EXPECT_EQ(f.xx, std::trunc(tail_x));
            EXPECT_EQ(f.rsp, 2);  // a dropped pellet appears fast
            EXPECT_GE(f.sz, 3);
            EXPECT_LT(f.sz, 4);
        }
        EXPECT_EQ(s->accelerating, k.still_boosting);
        EXPECT_EQ(s->sct, k.points_after);
        EXPECT_EQ(s->last_poop_tm, 1000);
        if (!k.still_boosting) {
            EXPECT_EQ(s->fam, 0);
        }

        // The next tick waits 150 ms.
        const Number fam = s->fam;
        a.c.ctm = 1150;
        a.c.boostTick(*s);
        EXPECT_EQ(s->fam, fam);
    }
}

TEST(BoostTick, OutsideTheWorldDropsNothingButStillCosts) {
    Arena a;
    a.clearWorld();
    const Number edge = a.c.grd + a.c.grd98;
    // Heading back into the world, its tail still beyond the border.
    auto s = a.addSnake(1, edge - 100, a.c.grd, kPi, 10, true);
    ASSERT_FALSE(a.c.insideWorld(std::trunc(s->pts.front()->xx), a.c.grd));
    s->fam = 0.5;
    s->accelerating = true;
    const Number cost = 0.16 * a.c.massFactor(*s);
    a.c.ctm = 1000;
    a.c.boostTick(*s);
    EXPECT_EQ(a.liveFoods(), 0);
    EXPECT_DOUBLE_EQ(s->fam, 0.5 - cost);
}

// A bot 60 units from the player's two newest points and 84 from the third, fleeing within 80.
struct ThreatSetup {
    Arena a;
    zozi::SnakePtr other, bot;
    explicit ThreatSetup(bool other_is_player) {
        a.clearWorld();
        const Number g = a.c.grd;
        a.addSnake(1, g + 5000, g, 0, 2, !other_is_player);  // somewhere else, when it is not the player
        other = a.addSnake(2, g, g, 0, 6, other_is_player);  // points at g - 42, g - 84, g - 126 ...
        bot = a.addSnake(300, g - 42, g + 60, kPi / 2, 3);
        bot->cowardice = 80;
        a.c.ctm = 10000;
    }
};

TEST(BotSteering, ThePlayersTwoNewestPointsAreNoThreat) {
    ThreatSetup t(true);
    t.a.c.steerBot(*t.bot);
    EXPECT_FALSE(t.bot->change_target_after_mtm_set);  // no threat met
    // Nothing to flee and no pellet: it heads for the player's head.
    const Number to_head = std::atan2(t.other->yy - t.bot->yy, t.other->xx - t.bot->xx) + 2 * kPi;
    EXPECT_NEAR(t.bot->wang, std::fmod(to_head, 2 * kPi), 1e-12);
}

TEST(BotSteering, AnotherBotsNewestPointIsAThreat) {
    ThreatSetup t(false);
    const Number side = t.bot->avoidance_dir == 1 ? 0.26 : -0.26;
    t.a.c.steerBot(*t.bot);
    ASSERT_TRUE(t.bot->change_target_after_mtm_set);
    EXPECT_GE(t.bot->change_target_after_mtm, 11000);
    EXPECT_LT(t.bot->change_target_after_mtm, 11500);
    // Away from the newest point (first of the two at equal distance), veering to its side.
    const auto& p = *t.other->pts.back();
    Number want = std::atan2(t.bot->yy - p.yy, t.bot->xx - p.xx) + side;
    want = std::fmod(want + 4 * kPi, 2 * kPi);
    EXPECT_NEAR(t.bot->wang, want, 1e-12);
    EXPECT_EQ(t.bot->dir, side > 0 ? 2 : 1);
}

TEST(BotSteering, EscapeSideChangesEvery2sOnlyWithoutThreat) {
    ThreatSetup calm(true);
    const Number side = calm.bot->avoidance_dir;
    calm.a.c.steerBot(*calm.bot);
    EXPECT_NE(calm.bot->avoidance_dir, side);
    calm.a.c.ctm += 1500;
    calm.a.c.steerBot(*calm.bot);
    EXPECT_NE(calm.bot->avoidance_dir, side);  // not yet 2 s
    calm.a.c.ctm += 600;
    calm.a.c.steerBot(*calm.bot);
    EXPECT_EQ(calm.bot->avoidance_dir, side);

    ThreatSetup scared(false);
    const Number kept = scared.bot->avoidance_dir;
    scared.a.c.steerBot(*scared.bot);
    EXPECT_EQ(scared.bot->avoidance_dir, kept);
}

TEST(BotSteering, HuntsTheNearestUneatenPelletAndRetargetsWhenItIsEaten) {
    ThreatSetup t(true);
    const Number bx = t.bot->xx, by = t.bot->yy;
    auto far = t.a.addFood(bx + 300, by + 300);
    auto near = t.a.addFood(bx - 200, by + 50);
    auto nearest_eaten = t.a.addFood(bx + 10, by);
    nearest_eaten->eaten = true;
    t.bot->change_target_after_mtm_set = true;
    t.bot->change_target_after_mtm = t.a.c.ctm - 1;
    t.a.c.steerBot(*t.bot);
    EXPECT_EQ(t.bot->target_food, near);
    const Number next = t.bot->change_target_after_mtm;
    EXPECT_GE(next, t.a.c.ctm + 3000);

    t.a.c.markFoodEaten(*near, t.other);
    t.a.c.ctm += 100;
    t.a.c.steerBot(*t.bot);
    EXPECT_EQ(t.bot->target_food, far);
}

TEST(CrossingTest, Cases) {
    struct Case {
        const char* what;
        double s[8];
        bool crosses;
    };
    const Case cases[] = {
        {"an X", {0, 0, 10, 10, 0, 10, 10, 0}, true},
        {"touching at an end", {0, 0, 10, 0, 5, 0, 5, 10}, true},
        {"short of it", {0, 0, 4.9, 0, 5, -5, 5, 5}, false},
        {"parallel", {0, 0, 10, 0, 0, 1, 10, 1}, false},
        {"on the same line, overlapping", {0, 0, 10, 0, 5, 0, 15, 0}, false},
        {"degenerate", {3, 3, 3, 3, 0, 0, 10, 10}, false},
        {"vertical against horizontal", {7, -5, 7, 5, 0, 0, 10, 0}, true},
        {"lines meet beyond both", {0, 0, 1, 1, 5, 0, 4, 1}, false},
        // Far out in the world, where a crossing's coordinates carry rounding: a path exactly along
        // an axis, and a body segment exactly along one, are still hit.
        {"horizontal path", {21600.1, 21903.3, 21632.7, 21903.3, 21611.9, 21881.3, 21614.3, 21924.1}, true},
        {"vertical segment", {21600.3, 21911.7, 21640.9, 21905.3, 21618.1, 21890.1, 21618.1, 21931.9}, true},
    };
    for (const Case& k : cases) {
        const double* s = k.s;
        EXPECT_EQ(zozi::arena::segmentsCross(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), k.crosses)
            << k.what;
    }
}

TEST(Collision, TipMovingParallelToASegmentNeverHitsIt) {
    Arena a;
    a.clearWorld();
    const Number g = a.c.grd;
    auto body = a.addSnake(2, g + 600, g, 0, 10);  // points along y = g from g + 180 to g + 558
    auto s = a.addSnake(3, g + 200, g, 0, 3);      // on the same line, moving along it
    a.c.checkCollision(*s, g + 200, g, g + 214.5, g);
    EXPECT_FALSE(s->collided);
    auto beside = a.addSnake(4, g + 200, g + 5, 0, 3);  // a little off the line, parallel
    a.c.checkCollision(*beside, g + 200, g + 5, g + 214.5, g + 5);
    EXPECT_FALSE(beside->collided);
    EXPECT_EQ(a.liveFoods(), 0);
    (void)body;
}

TEST(Collision, HitLaysTwoPelletsPerLivePointAndEndsAtTheFirstHit) {
    Arena a;
    a.clearWorld();
    const Number g = a.c.grd;
    // A wall across the path of s, crossed twice: by a bot's body and by another's.
    auto wall1 = a.addSnake(2, g + 20, g + 200, -kPi / 2, 10);  // vertical, x = g + 20, y from g + 242 down
    auto wall2 = a.addSnake(3, g + 24, g + 200, -kPi / 2, 10);
    (void)wall1;
    (void)wall2;
    auto s = a.addSnake(4, g, g + 300, 0, 4);
    s->pts.front()->dying = true;  // the dying tail leaves nothing
    --s->sct;
    a.c.checkCollision(*s, g, g + 300, g + 14.5, g + 300);
    ASSERT_TRUE(s->collided);
    EXPECT_EQ(s->killer, 2) << "the first body tested on the path (the oldest snake) killed it";
    EXPECT_EQ(a.liveFoods(), 2 * 3);  // laid once, though both walls lie on the path
    for (Int i = 0; i <= a.c.foods_cm1; ++i) {
        const auto& f = *a.c.foods[i];
        EXPECT_EQ(f.sz, 16);
        EXPECT_EQ(f.rsp, 2);
        EXPECT_LT(f.cv, 8);
        EXPECT_EQ(f.sx, Int(f.xx / 450));
    }
}

// One frame of the per-snake step in a match.
void stepFrame(Arena& a, Number vfr = 2.6) {
    a.c.vfr = vfr;
    a.c.vfrb = 2;
    a.c.vfrb2 = 5;
    a.c.stepSnakes();
}

zozi::SnakePtr addBent(Arena& a, Int id, Number x, Number y, Number ang, Number nx, Number ny) {
    auto s = a.addSnake(id, x, y, ang, 4);
    // The newest point beside the head: the snake has just turned hard.
    s->pts.back()->xx = nx;
    s->pts.back()->yy = ny;
    return s;
}

TEST(Collision, TwoTipsCrossingEachOthersHeadsOnlyTheFirstTestedDies) {
    Arena a;
    a.clearWorld();
    const Number g = a.c.grd;
    auto player = a.addSnake(1, g - 3000, g, 0, 2, true);
    // Older snake first in the step: A heads east, B crosses its path from below-right.
    auto A = addBent(a, 10, g, g, 0, g, g + 35);
    auto B = a.addSnake(11, g + 14, g + 8, kPi * 2 / 3, 4);
    const Number bpx = B->ltipx, bpy = B->ltipy;
    stepFrame(a);
    EXPECT_TRUE(A->dead);
    EXPECT_FALSE(B->dead);
    EXPECT_EQ(A->id, -1234);
    EXPECT_EQ(a.c.os.count("s10"), 0u);
    EXPECT_EQ(a.c.os.count("s11"), 1u);

    // B's path did cross A's head end: had A been alive, B would have died.
    A->dead = false;
    a.c.checkCollision(*B, bpx, bpy, B->ltipx, B->ltipy);
    EXPECT_TRUE(B->collided);
    (void)player;
}

TEST(Border, HeadExactlyAtTheBorderLivesBeyondItDiesLeavingNothing) {
    // Pellets, unlike heads, must lie strictly inside.
    {
        Arena a;
        EXPECT_FALSE(a.c.insideWorld(a.c.grd + a.c.grd98, a.c.grd));
        EXPECT_FALSE(a.c.insideWorld(a.c.grd, a.c.grd - a.c.grd98));
        EXPECT_TRUE(a.c.insideWorld(a.c.grd + a.c.grd98 - 1e-9, a.c.grd));
    }
    struct Case {
        Number beyond;
        bool dies;
    };
    for (const Case& k : {Case{0, false}, Case{1e-6, true}}) {
        Arena a;
        a.clearWorld();
        a.addSnake(1, a.c.grd - 3000, a.c.grd, 0, 2, true);
        // Speed 4 for 2.5 frame units: a step of exactly 2.5.
        auto s = a.addSnake(20, a.c.grd + a.c.grd98 + k.beyond - 2.5, a.c.grd, 0, 5);
        s->sp = 4;
        stepFrame(a, 2.5);
        SCOPED_TRACE(k.beyond);
        EXPECT_NEAR(s->xx - a.c.grd, a.c.grd98 + k.beyond, 1e-6);
        EXPECT_EQ(s->dead, k.dies);
        EXPECT_EQ(a.liveFoods(), 0);
    }
}

}  // namespace
}  // namespace arena_test

namespace arena_test {
namespace {

// A bot that eats the pellet it hunts holds it as its target while the pellet holds the bot as its
// eater. Neither may outlive a world reset, nor the controller.
TEST(Ownership, AnEaterAndItsTargetAreFreedWithTheWorld) {
    for (bool reset : {true, false}) {
        std::weak_ptr<zozi::MyZozi> bot_seen;
        std::weak_ptr<zozi::Mydtem> food_seen;
        {
            Arena a;
            auto bot = a.addSnake(200, a.c.grd + 500, a.c.grd, 0, 3);
            auto f = a.addFood(a.c.grd + 540, a.c.grd);
            bot->target_food = f;
            a.c.markFoodEaten(*f, bot);
            bot_seen = bot;
            food_seen = f;
            bot.reset();
            f.reset();
            if (reset) {
                a.c.RestartZoziGame();
                EXPECT_TRUE(bot_seen.expired());
                EXPECT_TRUE(food_seen.expired());
            }
        }
        EXPECT_TRUE(bot_seen.expired()) << reset;
        EXPECT_TRUE(food_seen.expired()) << reset;
    }
}

}  // namespace
}  // namespace arena_test
