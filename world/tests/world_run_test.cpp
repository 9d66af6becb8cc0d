// The world on its own, with no controller and no screen: a seeded single-player match stepped in the
// game's order by a wandering player, with bots, food and deaths, a new match after every death of the
// player. The world's invariants are checked as it runs, the reports of every step against the state,
// and two runs of one seed against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "world/Angles.h"
#include "world/Tables.h"
#include "world/World.h"

using namespace zozi;

namespace {

// 53 random bits scaled into [0, 1), as the game draws them.
class SeededRandom final : public RandomSource {
  public:
    explicit SeededRandom(uint64_t seed) : rng(seed) {}
    Number next() override {
        ++draws;
        return static_cast<Number>(rng() >> 11) * 0x1.0p-53;
    }
    std::mt19937_64 rng;
    uint64_t draws = 0;
};

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void num(Number v) {
        uint64_t u;
        static_assert(sizeof u == sizeof v);
        std::memcpy(&u, &v, sizeof u);
        add(u);
    }
};

// The pellet list is dense; a batch's count is the number of pellets that name it, and only a used
// batch holds any; a pellet has a batch exactly when it has settled uneaten, the batch of its sector;
// `os` holds exactly the living snakes under "s" + id; a snake's points are its dying run then `sct`
// live ones; a living head is inside the border circle; the pool's stack holds points only.
::testing::AssertionResult worldHolds(const World& w) {
    using ::testing::AssertionFailure;
    for (size_t i = 0; i < w.foods.size(); ++i) {
        if ((static_cast<Int>(i) <= w.foods_cm1) != static_cast<bool>(w.foods[i]))
            return AssertionFailure() << "pellet slot " << i;
    }
    for (const auto& b : w.food_batches) {
        Int n = 0;
        for (Int i = 0; i <= w.foods_cm1; ++i) n += w.foods[i]->food_batch == b.get();
        if (n != b->count) return AssertionFailure() << "a batch counts " << b->count << " and holds " << n;
        if (b->count > 0 && !b->used) return AssertionFailure() << "a free batch holds pellets";
    }
    for (Int i = 0; i <= w.foods_cm1; ++i) {
        const Mydtem& p = *w.foods[i];
        if ((p.food_batch != nullptr) != (p.fr == 1 && !p.eaten))
            return AssertionFailure() << "pellet " << i << ": its batch and its state disagree";
        if (p.food_batch && (p.food_batch->sx != p.sx || p.food_batch->sy != p.sy))
            return AssertionFailure() << "pellet " << i << " in another sector's batch";
    }
    size_t living = 0;
    for (const auto& s : w.snakes) {
        if (s->dead) {
            if (s->id != -1234) return AssertionFailure() << "a dead snake keeps id " << s->id;
            continue;
        }
        ++living;
        auto it = w.os.find("s" + std::to_string(s->id));
        if (it == w.os.end() || it->second != s)
            return AssertionFailure() << "snake " << s->id << " not in os";
        size_t k = 0;
        while (k < s->pts.size() && s->pts[k]->dying) ++k;
        for (size_t j = k; j < s->pts.size(); ++j) {
            if (s->pts[j]->dying)
                return AssertionFailure() << "snake " << s->id << ": a dying point among live ones";
        }
        if (static_cast<Int>(s->pts.size() - k) != s->sct)
            return AssertionFailure()
                   << "snake " << s->id << ": sct " << s->sct << ", live points " << s->pts.size() - k;
        if (std::hypot(s->xx - w.grd, s->yy - w.grd) > w.grd98)
            return AssertionFailure() << "snake " << s->id << " lives outside the world";
    }
    if (w.os.size() != living)
        return AssertionFailure() << w.os.size() << " keys for " << living << " living";
    if (w.snakes.size() > 15) return AssertionFailure() << w.snakes.size() << " snakes";
    for (Int i = 0; i < w.points_dp.end_pos; ++i) {
        if (!w.points_dp.os[static_cast<size_t>(i)]) return AssertionFailure() << "an empty pool slot " << i;
    }
    return ::testing::AssertionSuccess();
}

struct RunResult {
    uint64_t hash = 0;
    Int matches = 0, player_deaths = 0, bot_deaths = 0, eaten = 0, settled = 0, most_snakes = 0;
};

// One seeded session of `frames` 16 ms frames, stepped as the game's frame steps a match.
RunResult runSession(uint64_t seed, Int frames) {
    SeededRandom rnd(seed);
    World w(rnd);
    w.fillAngleTables();
    w.buildRamps();
    w.buildStripeTable();
    w.buildFakeLeaderboard();

    RunResult r;
    Hash h;
    Number died_at = -1;
    std::set<const MyZozi*> dead_seen;
    std::set<const Mydtem*> eaten_seen;
    auto startMatch = [&] {
        w.clearWorld();
        w.setMatchConstants();
        w.single_player = true;
        w.rank = 500;
        w.snake_count = 500 + toInt32(std::floor(w.random() * 32 - 16));
        w.placePlayer(toInt32(w.random() * 9), "me");
        if (w.fake_me) w.fake_me->n = "me";
        ++r.matches;
        dead_seen.clear();
        eaten_seen.clear();
    };
    startMatch();

    for (Int frame = 0; frame < frames; ++frame) {
        w.ctm += 16;
        w.countFrameUnits(2 * 1.3);  // 16 ms are two units, and a match runs 1.3 times as fast

        // A new match 1600 ms after the player's death.
        if (died_at >= 0 && w.ctm - died_at > 1600) {
            died_at = -1;
            startMatch();
        }

        // The player wanders, turns home when far out and boosts now and then.
        MyZozi& me = *w.snake;
        if (!me.dead) {
            const Number from_centre = std::hypot(me.xx - w.grd, me.yy - w.grd);
            Number want = from_centre > 6000 ? std::atan2(w.grd - me.yy, w.grd - me.xx)
                                             : me.ang + std::sin(frame / 90 * 1.7) * 1.2;
            want = normAngle(want);
            const Number d = angleDiff(want, me.ang);
            me.wang = me.eang = want;
            me.dir = d < 0 ? 1 : d > 0 ? 2 : 0;
            me.accelerating = frame % 700 > 560 && me.sct > 4;
            // The view the bots are kept in: a 16:9 screen around the head at the match's zoom.
            w.spx1 = me.xx - 1400;
            w.spx2 = me.xx + 1400;
            w.spy1 = me.yy - 800;
            w.spy2 = me.yy + 800;
        }

        w.fadePlayerName();
        // Only the snakes' step kills, and the death is reported in the frame it happens, and only then.
        struct Rules final : MatchRules {
            bool was_alive = false;
            std::function<void(World&)> died;
            void afterSnakes(World& w) override {
                EXPECT_EQ(w.player_died, was_alive && w.snake->dead);
                if (w.player_died) died(w);
            }
        } rules;
        rules.was_alive = !w.snake->dead;
        rules.died = [&](World& w) {
            w.player_died = false;
            ++r.player_deaths;
            died_at = w.ctm;
        };
        w.step(rules);

        // Every settling reported is a pellet that now sits settled in that batch, at its sector.
        for (const World::SettledPellet& s : w.settled_food) {
            EXPECT_TRUE(s.batch->used);
            EXPECT_GE(s.x, 0);
            EXPECT_LE(s.x, w.sector_size);
            EXPECT_GE(s.y, 0);
            EXPECT_LE(s.y, w.sector_size);
        }
        r.settled += static_cast<Int>(w.settled_food.size());
        // The moving pellets reported are exactly those appearing or flying.
        Int moving = 0;
        for (Int i = 0; i <= w.foods_cm1; ++i) moving += w.foods[i]->eaten || w.foods[i]->fr < 1;
        EXPECT_EQ(static_cast<Int>(w.moving_food.size()), moving) << "frame " << frame;

        r.most_snakes = std::max<Int>(r.most_snakes, static_cast<Int>(w.snakes.size()));
        for (const auto& s : w.snakes) {
            if (s != w.snake && s->dead) r.bot_deaths += dead_seen.insert(s.get()).second;
        }
        for (Int i = 0; i <= w.foods_cm1; ++i) {
            if (w.foods[i]->eaten) r.eaten += eaten_seen.insert(w.foods[i].get()).second;
        }
        if (frame % 100 == 0) {
            EXPECT_TRUE(worldHolds(w)) << "frame " << frame;
            h.add(static_cast<uint64_t>(w.snakes.size()));
            h.add(static_cast<uint64_t>(w.foods_cm1));
            h.add(static_cast<uint64_t>(w.rank));
            for (const auto& s : w.snakes) {
                h.add(static_cast<uint64_t>(s->id));
                h.add(static_cast<uint64_t>(s->sct));
                for (Number v : {s->xx, s->yy, s->ang, s->fam}) h.num(v);
            }
        }
    }
    h.add(rnd.draws);
    r.hash = h.h;
    return r;
}

}  // namespace

TEST(WorldRun, SeededMatchKeepsItsInvariantsAndReplays) {
    const Int frames = 25000;
    const RunResult a = runSession(20261224, frames);
    // The session went through what a match has: full arenas, deaths on both sides, eating.
    EXPECT_GE(a.matches, 2);
    EXPECT_GE(a.player_deaths, 1);
    EXPECT_GE(a.bot_deaths, 5);
    EXPECT_GE(a.most_snakes, 12);
    EXPECT_GT(a.eaten, 300);
    EXPECT_GT(a.settled, 300);

    const RunResult b = runSession(20261224, frames);
    EXPECT_EQ(a.hash, b.hash) << "one seed, two different sessions";
    EXPECT_EQ(a.player_deaths, b.player_deaths);
    EXPECT_NE(runSession(7, 2000).hash, runSession(8, 2000).hash) << "the seed does not reach the world";
}

// Many snakes in one world: the grid of the bodies gives each tip the same hits in the same order, and
// each bot the same threat, as testing every pair. Two worlds of one seed, one with the grid and one
// without, stay equal while bots crowd, flee and die.
TEST(WorldRun, TheBodyGridFindsWhatEveryPairFinds) {
    struct Crowd {
        SeededRandom rnd{99};
        World w{rnd};
        Crowd() {
            w.fillAngleTables();
            w.buildRamps();
            w.buildStripeTable();
            w.buildFakeLeaderboard();
            w.setMatchConstants();
            w.single_player = true;
            w.placePlayer(3, "me");
            // 120 bots of 5 to 40 points around the centre, heading anywhere.
            for (Int id = 10; id < 130; ++id) {
                const Number x = w.grd + (w.random() - 0.5) * 5000, y = w.grd + (w.random() - 0.5) * 5000;
                const Number a = w.random() * 2 * std::acos(-1.0);
                const Int n = 5 + toInt32(w.random() * 35);
                PointList body;
                for (Int k = n; k >= 1; --k)
                    body.push_back(
                        w.takePoint(x - std::cos(a) * w.msl * k, y - std::sin(a) * w.msl * k, 0, 0));
                SnakePtr b = w.newSnake(id, x, y, id % 9, a, &body);
                b->sp = w.nsp1;
                b->spang = std::min<Number>(1, b->sp / w.spangdv);
                b->cowardice = 84 * (1.5 + w.random() * 4);
                w.applySnakeScale(*b, World::ScaleSite::Start);
                w.snl(*b);
            }
        }
        void frame() {
            w.ctm += 16;
            w.countFrameUnits(2.6);
            w.worldTick();
            w.rampSpeeds();
            w.stepSnakes();
            w.player_died = false;
            w.updateFood();
        }
        uint64_t state() const {
            Hash h;
            h.add(w.snakes.size());
            h.add(static_cast<uint64_t>(w.foods_cm1));
            for (const auto& s : w.snakes) {
                h.add(static_cast<uint64_t>(s->id));
                h.add(static_cast<uint64_t>(s->sct));
                for (Number v : {s->xx, s->yy, s->ang, s->fam}) h.num(v);
            }
            return h.h;
        }
    };
    Crowd grid, pairs;
    pairs.w.use_body_grid = false;
    ASSERT_GT(grid.w.snakes.size(), 100u);
    std::set<const MyZozi*> dead;
    for (Int f = 0; f < 250; ++f) {
        grid.frame();
        pairs.frame();
        ASSERT_EQ(grid.state(), pairs.state()) << "frame " << f;
        for (const auto& s : grid.w.snakes) {
            if (s->dead) dead.insert(s.get());
        }
    }
    EXPECT_GT(dead.size(), 20u) << "too few collisions to tell";
}
