// A long scripted session on the headless runtime at a fixed 16 ms step: matches with bots, started
// again after every death once the 1600 ms wait is over, the player steered by a script that wanders,
// boosts now and then and turns back from the border. The arena's invariants are checked as it runs
// and the session's state is hashed against a stored value.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/support/StateHash.h"
#include "world/Angles.h"

using namespace zozi;

namespace {

using testing_support::Hasher;

std::string key(Int id) {
    std::string k = "s";
    k += std::to_string(id);
    return k;
}

// The pellet list is dense, every batch's count is the number of pellets it holds, a pellet has a
// batch exactly when it has settled uneaten, and `os` holds exactly the living snakes under their ids.
::testing::AssertionResult arenaHolds(const MyZoziPutta& c) {
    for (size_t i = 0; i < c.foods.size(); ++i) {
        const bool live = static_cast<Int>(i) <= c.foods_cm1;
        if (live != static_cast<bool>(c.foods[i]))
            return ::testing::AssertionFailure() << "pellet slot " << i;
    }
    for (const auto& b : c.food_batches) {
        Int n = 0;
        for (Int i = 0; i <= c.foods_cm1; ++i) n += c.foods[i]->food_batch == b.get();
        if (n != b->count)
            return ::testing::AssertionFailure() << "batch count " << b->count << " holds " << n;
        if (b->count > 0 && !b->used) return ::testing::AssertionFailure() << "a free batch holds pellets";
    }
    for (Int i = 0; i <= c.foods_cm1; ++i) {
        const Mydtem& p = *c.foods[i];
        if ((p.food_batch != nullptr) != (p.fr == 1 && !p.eaten))
            return ::testing::AssertionFailure() << "pellet " << i << " batch and state disagree";
        if (p.food_batch && (p.food_batch->sx != p.sx || p.food_batch->sy != p.sy))
            return ::testing::AssertionFailure() << "pellet " << i << " in another sector's batch";
    }
    size_t living = 0;
    for (const auto& s : c.snakes) {
        if (s->dead) {
            if (s->id != -1234) return ::testing::AssertionFailure() << "dead snake keeps id " << s->id;
            continue;
        }
        ++living;
        auto it = c.os.find(key(s->id));
        if (it == c.os.end() || it->second != s) return ::testing::AssertionFailure() << "snake " << s->id;
    }
    if (c.os.size() != living) return ::testing::AssertionFailure() << c.os.size() << " keys, " << living;
    if (c.snakes.size() > 15) return ::testing::AssertionFailure() << c.snakes.size() << " snakes";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(MatchRun, HundredThousandFramesWithBotsReplayExactly) {
    platform::headless::HeadlessRuntime rt;
    Zozi host(rt);
    host.seed = 20261223;
    host.start();
    MyZoziPutta& c = *host.main;
    c.mww2 = 427;  // a 16:9 screen, as the layout would measure it
    c.mhh2 = 240;

    Int frame = 0, matches = 0, deaths = 0, bot_deaths = 0, eaten = 0, most_snakes = 0, longest = 0;
    c.external_oef = [&] {
        // The menu side of the session: a new match once the return after a death is over.
        if (c.dead_mtm != -1 && c.ctm - c.dead_mtm > 1600) {
            c.dead_mtm = -1;
            c.RestartZoziGame();
        }
        if (!c.playing && c.dead_mtm == -1) {
            c.startMatch();
            ++matches;
        }
        // The player: a new wish every 90 frames, home when far out, boosting now and then.
        MyZozi& sk = *c.snake;
        if (sk.dead) return;
        const Number from_centre = std::hypot(sk.xx - c.grd, sk.yy - c.grd);
        Number want;
        if (from_centre > 6000) {
            want = std::atan2(c.grd - sk.yy, c.grd - sk.xx);
        } else {
            want = sk.ang + std::sin(frame / 90 * 1.7) * 1.2;
        }
        want = normAngle(want);
        const Number d = angleDiff(want, sk.ang);
        sk.wang = sk.eang = want;
        sk.dir = d < 0 ? 1 : d > 0 ? 2 : 0;
        c.setAcceleration(frame % 700 > 560 && sk.sct > 4);
    };

    std::set<const MyZozi*> dead_seen;
    std::set<const Mydtem*> eaten_seen;
    Hasher h;
    const Int frames = 100000;
    for (frame = 0; frame < frames; ++frame) {
        const bool was_alive = c.snake && !c.snake->dead;
        rt.runFrame(16);
        if (was_alive && c.snake->dead) ++deaths;
        most_snakes = std::max<Int>(most_snakes, static_cast<Int>(c.snakes.size()));
        for (const auto& s : c.snakes) {
            if (s != c.snake && s->dead) bot_deaths += dead_seen.insert(s.get()).second;
            longest = std::max(longest, s->sct);
        }
        for (Int i = 0; i <= c.foods_cm1; ++i) {
            if (c.foods[i]->eaten) eaten += eaten_seen.insert(c.foods[i].get()).second;
        }
        if (frame % 5000 == 0) {
            dead_seen.clear();  // records may be freed and their addresses reused; drop old ones
            eaten_seen.clear();
        }
        if (frame % 500 == 0) {
            ASSERT_TRUE(arenaHolds(c)) << "frame " << frame;
            h.i32(static_cast<Int>(c.snakes.size()));
            h.i32(c.foods_cm1);
            h.i32(c.rank);
            h.i32(c.snake_count);
            for (const auto& s : c.snakes) {
                h.i32(s->id);
                h.i32(s->sct);
                for (Number v : {s->xx, s->yy, s->ang, s->fam, s->sp}) h.num(v);
            }
            for (const auto& e : c.fake_top) h.num(e->v);
        }
    }

    // The session went through what a match has: full arenas, deaths on both sides, eating, growth.
    EXPECT_GE(matches, 3);
    EXPECT_GE(deaths, 2);
    EXPECT_GE(bot_deaths, 20);
    EXPECT_EQ(most_snakes, 15);
    EXPECT_GT(eaten, 1000);
    EXPECT_GT(longest, 60);
    // A changed hash means a changed order of work or of random draws, or a changed rule: find out
    // which before storing the new number.
    EXPECT_EQ(h.h, 0x255948d6644c9157ull)
        << std::hex << h.h << std::dec << " after " << matches << " matches, " << deaths << " deaths, "
        << bot_deaths << " bot deaths, " << eaten << " pellets eaten, longest " << longest;
}
