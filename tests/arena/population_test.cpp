// The arena's population: bot spawning, the far-bot cull, and the simulated leaderboard.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "tests/arena/ArenaFixture.h"
#include "world/FakeNames.h"

namespace arena_test {
namespace {

constexpr Number kPi = std::numbers::pi;

TEST(Spawn, FifteenSnakesBlockItAndAttemptsWait700ms) {
    Arena a;
    a.clearWorld();
    const Number g = a.c.grd;
    a.addSnake(1, g, g, 0, 2, true);
    for (Int i = 0; i < 14; ++i) a.addSnake(100 + i, g + 3000, g - 3000 + 300 * i, 0, 2);
    a.c.snakes[3]->dead = true;  // dead, fading snakes count too
    a.c.ctm = 10000;
    a.c.maybeSpawnBot();
    EXPECT_EQ(a.c.snakes.size(), 15u);
    EXPECT_EQ(a.c.last_fake_snake_creation_tm, 0);

    a.c.snakes.erase(a.c.snakes.begin());
    a.c.maybeSpawnBot();
    EXPECT_EQ(a.c.last_fake_snake_creation_tm, 10000);
    const size_t after = a.c.snakes.size();
    a.c.snakes.erase(a.c.snakes.begin());  // room again, but the last attempt was just now
    a.c.ctm = 10700;
    a.c.maybeSpawnBot();
    EXPECT_EQ(a.c.snakes.size(), after - 1);
    a.c.ctm = 10701;
    a.c.maybeSpawnBot();
    EXPECT_EQ(a.c.last_fake_snake_creation_tm, 10701);
}

TEST(Spawn, NewBotLies1200FromThePlayerFacingIt) {
    Arena a(11);
    a.clearWorld();
    const Number g = a.c.grd;
    auto player = a.addSnake(1, g + 0.5, g - 0.5, 0, 2, true);
    Int made = 0;
    for (Int t = 0; t < 40 && made < 8; ++t) {
        if (!a.c.spawnBot()) continue;
        ++made;
        const auto& b = *a.c.snakes.front();
        EXPECT_EQ(b.xx, std::trunc(b.xx));
        EXPECT_NEAR(std::hypot(b.xx - player->xx, b.yy - player->yy), 1200, 1.5);
        EXPECT_GE(b.id, 10);
        EXPECT_LE(b.id, 65009);
        EXPECT_EQ(a.c.os.at(a.c.snakeKey(b.id)).get(), &b);
        EXPECT_GE(b.sct, 2);
        EXPECT_LE(b.sct, 71);
        EXPECT_EQ(Int(b.pts.size()), b.sct);
        EXPECT_GE(b.cowardice, 126);
        EXPECT_LT(b.cowardice, 462);
        EXPECT_EQ(b.sp, a.c.nsp1);
        EXPECT_EQ(b.sep, b.wsep);
        EXPECT_EQ(b.target_food, nullptr);
        EXPECT_LE(b.rcv, a.c.max_skin_cv);
        // Facing the player within the +-0.45 swing; the body trails away from it, 42 apart.
        const Number to_player = std::atan2(player->yy - b.yy, player->xx - b.xx);
        Number off = std::fmod(b.wang - to_player + 5 * kPi, 2 * kPi) - kPi;
        EXPECT_LE(std::fabs(off), 0.4501);
        const auto& newest = *b.pts.back();
        EXPECT_NEAR(std::hypot(newest.xx - b.xx, newest.yy - b.yy), 42, 1e-9);
        EXPECT_GT(std::hypot(b.pts.front()->xx - player->xx, b.pts.front()->yy - player->yy), 1200);
    }
    EXPECT_EQ(made, 8);
}

TEST(Spawn, AbandonedNearABodyOrOutsideTheWorld) {
    Arena a(5);
    a.clearWorld();
    const Number g = a.c.grd;
    a.addSnake(1, g, g, 0, 2, true);
    // A ring of body points 1240 around the player, 100 apart: every new bot's first point is laid
    // within 160 of one of them.
    zozi::PointList ring;
    for (Int k = 0; k < 78; ++k) {
        auto p = std::make_unique<zozi::MybussDari>();
        p->xx = g + std::cos(k * 2 * kPi / 78) * 1240;
        p->yy = g + std::sin(k * 2 * kPi / 78) * 1240;
        ring.push_back(std::move(p));
    }
    a.c.newSnake(50, g + 1240, g, 0, 0, &ring);
    const Int pool_before = a.c.points_dp.end_pos;
    for (Int t = 0; t < 20; ++t) EXPECT_FALSE(a.c.spawnBot());
    EXPECT_EQ(a.c.snakes.size(), 2u);
    EXPECT_GT(a.c.points_dp.end_pos, pool_before);  // the points laid so far go back to the pool

    // Dying points are no obstacle.
    for (auto& p : a.c.snakes.front()->pts) p->dying = true;
    bool any = false;
    for (Int t = 0; t < 20 && !any; ++t) any = a.c.spawnBot();
    EXPECT_TRUE(any);

    // A player beyond the border: every body leaves the world.
    Arena b(5);
    b.clearWorld();
    b.addSnake(1, g + b.c.grd98 + 1300, g, 0, 2, true);
    for (Int t = 0; t < 20; ++t) EXPECT_FALSE(b.c.spawnBot());
}

TEST(Cull, BotWithEveryPointOutsideTheSnakeViewGoesEvenWithItsHeadInside) {
    Arena a;
    a.clearWorld();
    const Number g = a.c.grd;
    a.addSnake(1, g, g, 0, 2, true);
    a.c.updateViewRects();
    const Number edge = a.c.spx2;
    // Head on the edge, heading in, body outside.
    auto gone = a.addSnake(100, edge, g, kPi, 5);
    // Same, but its newest point exactly on the edge: it stays.
    auto stays = a.addSnake(101, edge - 42, g + 100, kPi, 5);
    // Far away and dead: culled the same way.
    auto dead = a.addSnake(102, g - 9000, g, 0, 3);
    dead->dead = true;
    a.c.os.erase("s102");
    dead->id = -1234;
    ASSERT_EQ(stays->pts.back()->xx, edge);
    a.c.ctm = 2000;
    a.c.cullFarBots();
    EXPECT_EQ(a.c.snakes.size(), 2u);
    EXPECT_EQ(a.c.snakes[0], stays);
    EXPECT_EQ(a.c.snakes[1], a.c.snake);
    EXPECT_EQ(a.c.os.count("s100"), 0u);
    EXPECT_EQ(a.c.os.count("s101"), 1u);
    EXPECT_EQ(a.c.lcfsbtm, 2000);
    (void)gone;

    // Nothing more for a second.
    stays->xx = stays->yy = 0;
    for (auto& p : stays->pts) p->xx = p->yy = 0;
    a.c.ctm = 3000;
    a.c.cullFarBots();
    EXPECT_EQ(a.c.snakes.size(), 2u);
    a.c.ctm = 3001;
    a.c.cullFarBots();
    EXPECT_EQ(a.c.snakes.size(), 1u);
}

TEST(Leaderboard, BuiltFromTheNameListWithoutRepeatingAnEntry) {
    Arena a;
    std::string text = zozi::kFakeNameText;
    size_t entries = 1, longest = 0, run = 0, empty = 0;
    for (char ch : text) {
        if (ch == '`') {
            ++entries;
            if (run == 0) ++empty;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    EXPECT_GE(entries, 1100u);
    EXPECT_LE(entries, 1250u);
    EXPECT_EQ(longest, 15u);
    EXPECT_GE(empty, 1u);

    ASSERT_EQ(a.c.fake_top.size(), 51u);
    EXPECT_EQ(a.c.fake_names.size(), entries - 50);
    for (const auto& e : a.c.fake_top) {
        if (e.get() == a.c.fake_me) continue;
        EXPECT_GE(e->v, 75);
        EXPECT_LE(e->v, 325);
    }
}

TEST(Leaderboard, ShownValuesAtTheEndsOfTheRange) {
    Arena a;  // the match has built the tables for 411
    EXPECT_EQ(a.c.fakeScore(75), 1388);
    EXPECT_EQ(a.c.fakeScore(325), 29653);
}

TEST(Leaderboard, StepSortsRanksAndDrifts) {
    Arena a(9);
    auto& c = a.c;
    // Lowest of all: a rank between 51 and the players online.
    c.snake->sct = 2;
    c.snake->fam = 0.5;
    c.ctm = 2000;
    c.stepLeaderboard();
    EXPECT_EQ(c.lfhsutm, 2000);
    EXPECT_TRUE(c.wumsts);
    EXPECT_EQ(c.fake_top.front().get(), c.fake_me);
    EXPECT_EQ(c.fake_me->v, 2.5);
    EXPECT_EQ(c.rank, 51 + Int(std::floor((c.snake_count - 51) * (1 - 2.5 / 75))));
    EXPECT_GE(c.rank, 51);
    EXPECT_LE(c.rank, c.snake_count);
    for (size_t i = 1; i < c.fake_top.size(); ++i) EXPECT_LE(c.fake_top[i - 1]->v, c.fake_top[i]->v);

    // Highest of all: rank 1.
    c.snake->sct = 400;
    c.ctm = 3501;
    c.stepLeaderboard();
    EXPECT_EQ(c.fake_top.back().get(), c.fake_me);
    EXPECT_EQ(c.rank, 1);

    // In between: 51 minus its place.
    c.snake->sct = 0;
    c.snake->fam = 0;
    const Number mid = (c.fake_top[20]->v + c.fake_top[21]->v) / 2;
    c.snake->sct = Int(mid);
    c.snake->fam = mid - Int(mid);
    c.ctm = 5002;
    c.stepLeaderboard();
    Int at = 0;
    while (c.fake_top[at].get() != c.fake_me) ++at;
    EXPECT_EQ(c.rank, 51 - at);

    // The players online drift by one at most a step and come back into 470..530.
    c.snake_count = 469;
    Int prev = c.snake_count;
    for (Int i = 0; i < 400; ++i) {
        c.ctm += 1501;
        c.stepLeaderboard();
        EXPECT_LE(std::abs(c.snake_count - prev), 1);
        if (prev < 470) {
            EXPECT_GE(c.snake_count, prev);
        }
        if (prev > 530) {
            EXPECT_LE(c.snake_count, prev);
        }
        prev = c.snake_count;
        if (i == 200) c.snake_count = prev = 531;
    }
    for (const auto& e : c.fake_top) {
        if (e.get() == c.fake_me) continue;
        EXPECT_GE(e->v, 75);
        EXPECT_LE(e->v, 325);
    }
}

}  // namespace
}  // namespace arena_test
