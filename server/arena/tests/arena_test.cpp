// The server's world as the server drives it: joining and leaving, a kill between two players with
// its remains, the board, the bots' population, replays of a seed and what a view holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "server/arena/Arena.h"

using server::Arena;
using server::ArenaDeath;
using server::ArenaOptions;

namespace {

constexpr double kPi = 3.141592653589793;

ArenaOptions options(int bots, int max_players = 100, uint64_t seed = 7) {
    ArenaOptions o;
    o.seed = seed;
    o.bots = bots;
    o.max_players = max_players;
    return o;
}

const net::SnakeView* find(const net::View& v, uint32_t id) {
    for (const auto& s : v.snakes) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

double wx(int32_t wire) {
    return net::worldUnits(wire);
}

std::pair<double, double> headOf(const Arena& a, uint32_t id) {
    net::View v;
    a.view(id, v);
    const net::SnakeView* s = find(v, id);
    return s ? std::make_pair(wx(s->head.x), wx(s->head.y)) : std::make_pair(-1.0, -1.0);
}

size_t lengthOf(const Arena& a, uint32_t id) {
    net::View v;
    a.view(id, v);
    const net::SnakeView* s = find(v, id);
    return s ? s->body.size() : 0;
}

// Grows `me`, running east (heading 0) for a while, by a kill: a new player comes down across its
// body just behind the head and dies there, and `me` is steered onto the remains until it has grown
// a point. Its live points after that.
size_t growByAKill(Arena& a, uint32_t me) {
    const auto [kx, ky] = headOf(a, me);
    const uint32_t victim = *a.join("victim", 1);
    a.place(victim, kx - 20, ky - 40, net::quantiseHeading(kPi / 2));
    std::set<uint32_t> before;
    net::View v;
    a.view(me, v);
    for (const auto& p : v.pellets) before.insert(p.id);
    bool died = false;
    for (int t = 0; t < 120 && !died; ++t) {
        a.tick();
        for (const ArenaDeath& d : a.deaths()) died = died || d.snake == victim;
    }
    EXPECT_TRUE(died);
    std::set<uint32_t> remains;
    a.view(me, v);
    for (const auto& p : v.pellets) {
        if (!before.count(p.id) && p.size == 16) remains.insert(p.id);
    }
    EXPECT_GE(remains.size(), 4u);
    for (int t = 0; t < 600 && lengthOf(a, me) < 3; ++t) {
        a.view(me, v);
        const net::SnakeView* s = find(v, me);
        if (!s) break;
        const double hx = wx(s->head.x), hy = wx(s->head.y);
        double best = 1e18, tx = hx + 1, ty = hy;
        for (const auto& p : v.pellets) {
            if (!remains.count(p.id)) continue;
            const double d = std::hypot(wx(p.at.x) - hx, wx(p.at.y) - hy);
            if (d < best) best = d, tx = wx(p.at.x), ty = wx(p.at.y);
        }
        if (!remains.empty()) a.steer(me, net::quantiseHeading(std::atan2(ty - hy, tx - hx)), false);
        a.tick();
        for (const auto& e : a.eaten()) remains.erase(e.pellet);
        a.clearEaten();
    }
    EXPECT_GE(lengthOf(a, me), 3u) << "the remains were not eaten";
    return lengthOf(a, me);
}

}  // namespace

TEST(Arena, ConstantsAreTheMatchWorldsAndTheTickIsTheGamesSpeed) {
    Arena a(options(0));
    const net::WorldConstants& c = a.constants();
    EXPECT_EQ(c.world_centre, 21600);
    EXPECT_DOUBLE_EQ(c.world_radius, 0.98 * 21600);
    EXPECT_EQ(c.sector_size, 450);
    EXPECT_EQ(c.base_speed, 5.39);
    EXPECT_EQ(c.growth_table_size, 411);
    EXPECT_EQ(c.ticks_per_second, 60);
    // A match's world is what the Welcome's defaults say, constant by constant (the wire's list and the
    // match's own setting are two places; this keeps them one).
    for (const net::WorldConstantField& f : net::kWorldConstantFields)
        EXPECT_EQ(c.*f.member, net::WorldConstants{}.*f.member) << f.name;
    // A second of world time is 125 frame units of 8 ms, run 1.3 times as fast as in a match.
    EXPECT_NEAR(c.frames_per_tick * c.ticks_per_second, 125 * 1.3, 1e-9);
    // The world is filled with pellets before the first tick.
    EXPECT_GT(a.pellets(), 10000u);
}

TEST(Arena, JoinLeaveAndFull) {
    Arena a(options(3, 2));
    EXPECT_EQ(a.snakes(), 3u);
    const auto p1 = a.join("Ann\xC3\xA9 the very long name of a snake", 5);
    const auto p2 = a.join("Bob", 200);
    ASSERT_TRUE(p1 && p2);
    EXPECT_NE(*p1, 0u);
    EXPECT_NE(*p1, *p2);
    EXPECT_FALSE(a.join("Cy", 0)) << "max_players are in";
    EXPECT_EQ(a.players(), 2u);
    EXPECT_EQ(a.snakes(), 5u);

    // The name is filtered and cut by the menu's rule.
    a.tick();
    net::View v;
    a.view(*p1, v);
    const net::SnakeView* me = find(v, *p1);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->name, "Ann the very long name o");

    // Leaving at the start length lays nothing, and frees the place.
    const size_t before = a.pellets();
    a.leave(*p1);
    EXPECT_EQ(a.players(), 1u);
    EXPECT_EQ(a.pellets(), before);
    a.view(*p1, v);
    EXPECT_TRUE(v.snakes.empty() && v.pellets.empty()) << "a snake that left sees nothing";
    a.steer(*p1, 100, true);  // ignored, as are unknown ids
    a.steer(12345, 100, true);
    a.leave(12345);
    const auto p3 = a.join("Cy", 0);
    ASSERT_TRUE(p3);
    EXPECT_NE(*p3, *p1) << "ids are never reused";
    EXPECT_EQ(a.players(), 2u);
}

// Players join within the spawn radius of the centre, even when a body is already there (with 0
// every one starts at the centre); by default anywhere. The head starts two points behind the place.
// Players join within the spawn radius, but never on a body: when the centre is taken (a radius of 0
// puts every first try there) the next ones look a little further out. The place is free of bodies
// within 400 units, or 150 for a server that starts its players close together.
TEST(Arena, SpawnRadiusKeepsJoiningPlayersNearTheCentreAndOffEveryBody) {
    struct Case {
        double radius;
        double least;  // the farthest head of the players is at least this far from the centre
        double most;   // and at most this far
    } cases[] = {{0, 0, 2500}, {600, 100, 3100}, {-1, 3000, 0.98 * 21600 + 2 * 42 + 1}};
    for (const Case& k : cases) {
        ArenaOptions o = options(8);
        o.spawn_radius = k.radius;
        Arena a(o);
        const double centre = a.constants().world_centre;
        const double clear = k.radius >= 0 && k.radius < 400 ? 150 : 400;
        double farthest = 0;
        for (int i = 0; i < 12; ++i) {
            const auto id = a.join("p" + std::to_string(i), 0);
            ASSERT_TRUE(id) << k.radius;
            net::View v;
            a.view(*id, v);
            const net::SnakeView* me = find(v, *id);
            ASSERT_TRUE(me) << k.radius;
            const double hx = wx(me->head.x), hy = wx(me->head.y);
            const double d = std::hypot(hx - centre, hy - centre);
            EXPECT_LE(d, k.most) << k.radius << ", player " << i;
            farthest = std::max(farthest, d);
            for (const net::SnakeView& other : v.snakes) {
                if (other.id == *id) continue;
                for (const net::Point& p : other.body)
                    EXPECT_GE(std::max(std::fabs(wx(p.x) - hx), std::fabs(wx(p.y) - hy)), clear - 1)
                        << "radius " << k.radius << ": player " << i << " arrived on snake " << other.id;
            }
            for (int t = 0; t < 6; ++t) a.tick();  // the earlier players move on a little
        }
        EXPECT_GE(farthest, k.least) << "radius " << k.radius;
        EXPECT_EQ(a.players(), 12u) << "radius " << k.radius << ": a player died on arrival";
    }
}

TEST(Arena, CrossingAnotherBodyKillsWithTheKillerNamedAndLeavesRemainsInView) {
    Arena a(options(0));
    const uint32_t victim = *a.join("victim", 1);
    const uint32_t killer = *a.join("killer", 2);
    const double c = a.constants().world_centre;
    // The killer runs east for a while; the victim comes down across it from just above its head.
    ASSERT_TRUE(a.place(killer, c, c, 0));
    a.place(victim, c - 3000, c, 0);
    for (int t = 0; t < 60; ++t) a.tick();
    net::View v;
    a.view(killer, v);
    const net::SnakeView* k = find(v, killer);
    ASSERT_TRUE(k);
    const double kx = wx(k->head.x), ky = wx(k->head.y);
    ASSERT_TRUE(a.place(victim, kx - 20, ky - 40, net::quantiseHeading(kPi / 2)));
    std::set<uint32_t> pellets_before;
    a.view(killer, v);
    for (const auto& p : v.pellets) pellets_before.insert(p.id);

    std::vector<ArenaDeath> deaths;
    for (int t = 0; t < 120 && deaths.empty(); ++t) {
        a.tick();
        deaths = a.deaths();
    }
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0].snake, victim);
    EXPECT_EQ(deaths[0].killer, killer);
    EXPECT_EQ(deaths[0].killer_name, "killer");
    EXPECT_EQ(deaths[0].kills, 0u);
    EXPECT_GT(deaths[0].length, 0u);
    EXPECT_GT(deaths[0].ticks, 60u);  // it lived from its join, before the killer's run
    EXPECT_LT(deaths[0].ticks, 60u + 121u);
    EXPECT_TRUE(deaths[0].player);
    EXPECT_EQ(a.players(), 1u);
    // The killer's board counts it; the victim's watch is the killer's view.
    const net::Leaderboard board = a.leaderboard(killer);
    EXPECT_EQ(board.kills, 1u);
    EXPECT_EQ(board.players, 1u);
    double wx0 = deaths[0].x, wy0 = deaths[0].y, zoom = deaths[0].zoom;
    net::View watched, own;
    a.watchView(killer, wx0, wy0, zoom, watched);
    a.view(killer, own);
    EXPECT_EQ(watched, own);
    // The victim's last picture: its own remains where it died, the killer, and itself no more.
    net::View last;
    a.deathView(deaths[0], last);
    EXPECT_FALSE(find(last, victim));
    EXPECT_TRUE(find(last, killer));
    EXPECT_LT(std::hypot(deaths[0].x - kx, deaths[0].y - ky), 400) << "it died at the killer's body";
    const size_t victimRemains = std::count_if(last.pellets.begin(), last.pellets.end(), [&](const auto& p) {
        return !pellets_before.count(p.id) && p.size == 16;
    });
    EXPECT_GE(victimRemains, 4u);
    a.tick();
    EXPECT_TRUE(a.deaths().empty()) << "each tick starts a new list";

    // The remains: big pellets, new, near the killer, in its view.
    a.view(killer, v);
    EXPECT_FALSE(find(v, victim));
    std::map<uint32_t, net::Point> remains;
    for (const auto& p : v.pellets) {
        if (!pellets_before.count(p.id) && p.size == 16) remains[p.id] = p.at;
    }
    EXPECT_GE(remains.size(), 4u);

    // Steered onto them, the killer eats them: their ids name it as the eater.
    a.clearEaten();
    bool ate = false;
    for (int t = 0; t < 600 && !ate; ++t) {
        a.view(killer, v);
        const net::SnakeView* me = find(v, killer);
        ASSERT_TRUE(me);
        double best = 1e18, hx = wx(me->head.x), hy = wx(me->head.y), tx = hx, ty = hy;
        for (const auto& p : v.pellets) {
            if (!remains.count(p.id)) continue;
            const double d = std::hypot(wx(p.at.x) - hx, wx(p.at.y) - hy);
            if (d < best) {
                best = d;
                tx = wx(p.at.x);
                ty = wx(p.at.y);
            }
        }
        a.steer(killer, net::quantiseHeading(std::atan2(ty - hy, tx - hx)), false);
        a.tick();
        for (const auto& e : a.eaten()) ate = ate || (remains.count(e.pellet) && e.eater == killer);
    }
    EXPECT_TRUE(ate);
}

TEST(Arena, BorderDeathsHaveNoKillerAndBotsAreKeptAtTheirNumber) {
    Arena a(options(12));
    EXPECT_EQ(a.snakes(), 12u);
    const double c = a.constants().world_centre, r = a.constants().world_radius;
    // Bots are numbered from 1 as they come: send three of them over the border.
    std::set<uint32_t> sent;
    for (uint32_t id = 1; sent.size() < 3 && id < 40; ++id) {
        if (a.place(id, c + r + 50, c, 0)) sent.insert(id);
    }
    ASSERT_EQ(sent.size(), 3u);
    a.tick();
    std::set<uint32_t> died;
    for (const ArenaDeath& d : a.deaths()) {
        EXPECT_EQ(d.killer, 0u);
        EXPECT_EQ(d.killer_name, "");
        EXPECT_FALSE(d.player);
        died.insert(d.snake);
    }
    EXPECT_EQ(died, sent);
    EXPECT_EQ(a.snakes(), 9u);
    // The next world tick brings the number back.
    for (int t = 0; t < 12; ++t) a.tick();
    EXPECT_EQ(a.snakes(), 12u);
}

TEST(Arena, BoardIsLongestFirstWithEveryRankOnce) {
    Arena a(options(30));
    const uint32_t me = *a.join("me", 0);
    for (int t = 0; t < 120; ++t) a.tick();
    const net::Leaderboard mine = a.leaderboard(me);
    ASSERT_EQ(mine.top.size(), 10u);
    EXPECT_EQ(mine.snakes, 31u);
    for (size_t i = 1; i < mine.top.size(); ++i) EXPECT_GE(mine.top[i - 1].score, mine.top[i].score);

    // Every living snake has a rank of its own, and a better rank never has a lower score.
    std::map<uint32_t, uint32_t> score_at;  // by rank
    for (uint32_t id = 1; id <= 80; ++id) {
        const net::Leaderboard b = a.leaderboard(id);
        if (b.rank == 0) continue;
        EXPECT_TRUE(score_at.emplace(b.rank, b.score).second) << "rank " << b.rank << " twice";
    }
    ASSERT_EQ(score_at.size(), 31u);
    EXPECT_EQ(score_at.begin()->first, 1u);
    EXPECT_EQ(score_at.rbegin()->first, 31u);
    uint32_t last = UINT32_MAX;
    for (const auto& [rank, score] : score_at) {
        EXPECT_LE(score, last) << "rank " << rank;
        last = score;
        if (rank <= 10) {
            EXPECT_EQ(mine.top[rank - 1].score, score);
        }
    }
    EXPECT_EQ(a.leaderboard(999).rank, 0u);
}

TEST(Arena, ViewHoldsTheNearSnakesAndThePelletsAroundTheHead) {
    Arena a(options(0));
    const uint32_t me = *a.join("me", 0);
    const uint32_t other = *a.join("other", 0);
    const double c = a.constants().world_centre;
    a.place(me, c, c, 0);
    a.place(other, c + 6000, c, 0);
    a.tick();
    net::View v;
    a.view(me, v);
    EXPECT_EQ(v.tick, a.ticks());
    EXPECT_TRUE(find(v, me));
    EXPECT_FALSE(find(v, other)) << "6000 units away";
    ASSERT_FALSE(v.pellets.empty());
    for (const auto& p : v.pellets) {
        // A 16:9 screen at the zoom of a short snake (0.7), a sector to spare.
        EXPECT_LE(std::fabs(wx(p.at.x) - c), 960 / 0.7 + 450 + 20);
        EXPECT_LE(std::fabs(wx(p.at.y) - c), 540 / 0.7 + 450 + 20);
    }
    a.place(other, c + 1500, c + 300, 0);  // off the screen's edge, inside the margin
    a.tick();
    a.view(me, v);
    const net::SnakeView* o = find(v, other);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->name, "other");
    ASSERT_FALSE(o->body.empty());
    EXPECT_LT(std::hypot(wx(o->body.back().x) - wx(o->head.x), wx(o->body.back().y) - wx(o->head.y)), 90)
        << "the body runs tail first to the newest point";
    EXPECT_TRUE(std::is_sorted(v.pellets.begin(), v.pellets.end(),
                               [](const auto& x, const auto& y) { return x.id < y.id; }));
}

// The pellets of a view are every uneaten pellet in its screen and a sector around it, however the
// pellets are kept for the views: two views at the zoom of a short snake, side by side so that each
// one's margin lies inside the other, agree on every pellet in both rectangles, over seconds of play
// in a populated world (pellets eaten, remains and boost pellets dropped), also right after a leave.
TEST(Arena, OverlappingViewsAgreeOnEveryPelletInBoth) {
    Arena a(options(30, 100, 11));
    const uint32_t p = *a.join("p", 0), q = *a.join("q", 1);
    const double c = a.constants().world_centre;
    a.place(p, c, c, 0);
    a.place(q, c + 900, c + 400, net::quantiseHeading(kPi));
    const double zoom = 0.7, sector = a.constants().sector_size;
    const double hw = 960 / zoom + sector, hh = 540 / zoom + sector;
    // A view with its rectangle, made as a death's view is: the centre and the zoom given.
    struct Rect {
        double x, y;
        net::View v;
    };
    auto viewAt = [&](double x, double y) {
        ArenaDeath d;
        d.x = x;
        d.y = y;
        d.zoom = zoom;
        Rect r{x, y, {}};
        a.deathView(d, r.v);
        return r;
    };
    // A unit of slack for the wire's rounding at the very edge.
    auto inRect = [&](const Rect& r, const net::PelletView& pl, double slack) {
        return std::fabs(wx(pl.at.x) - r.x) < hw + slack && std::fabs(wx(pl.at.y) - r.y) < hh + slack;
    };
    int checked = 0;
    auto agree = [&](const Rect& r1, const Rect& r2) {
        std::map<uint32_t, std::pair<int32_t, int32_t>> held;
        for (const auto& pl : r2.v.pellets) {
            EXPECT_TRUE(held.emplace(pl.id, std::make_pair(pl.at.x, pl.at.y)).second)
                << "pellet " << pl.id << " twice";
            EXPECT_TRUE(inRect(r2, pl, 1)) << "pellet " << pl.id << " outside the view";
        }
        for (const auto& pl : r1.v.pellets) {
            if (!inRect(r2, pl, -1) || !inRect(r1, pl, -1)) continue;
            ++checked;
            auto it = held.find(pl.id);
            EXPECT_TRUE(it != held.end())
                << "pellet " << pl.id << " missing from the view at " << r2.x << ", " << r2.y;
            if (it != held.end()) EXPECT_EQ(it->second, std::make_pair(pl.at.x, pl.at.y));
        }
    };
    auto compare = [&](double x, double y) {
        // Side by side, one above the other, and corner to corner: each margin inside the other view.
        for (const auto& [dx, dy] : {std::pair{2 * hw - 2 * sector, 0.0}, std::pair{0.0, 2 * hh - 2 * sector},
                                     std::pair{hw, hh}, std::pair{-hw / 2, hh / 3}}) {
            const Rect r1 = viewAt(x, y), r2 = viewAt(x + dx, y + dy);
            agree(r1, r2);
            agree(r2, r1);
        }
    };
    for (int t = 0; t < 600 && !HasFailure(); ++t) {
        a.steer(p, net::quantiseHeading(t / 40.0), t % 90 < 20);
        a.steer(q, net::quantiseHeading(kPi - t / 50.0), t % 70 < 15);
        a.tick();
        if (t % 20 == 0) {
            const auto [px, py] = headOf(a, p);
            compare(px, py);
        }
    }
    EXPECT_GT(checked, 1000) << "the views hardly overlapped";
    // A leave between ticks lays remains (a snake that grew): the views after it see them alike.
    growByAKill(a, q);
    const auto [qx, qy] = headOf(a, q);
    const size_t pelletsBefore = viewAt(qx, qy).v.pellets.size();
    a.leave(q);
    EXPECT_GT(viewAt(qx, qy).v.pellets.size(), pelletsBefore) << "no remains in the view after the leave";
    compare(qx, qy);
}

// The pellets for the views may be gathered on several threads before the views (as the server's
// workers do): the views are then those of a twin arena that gathers them on its own thread.
TEST(Arena, PelletsGatheredOnSeveralThreadsMakeTheSameViews) {
    Arena serial(options(30, 100, 5)), parallel(options(30, 100, 5));
    std::vector<uint32_t> players;
    for (Arena* a : {&serial, &parallel}) {
        players = {*a->join("p", 0), *a->join("q", 1)};
        a->place(players[0], a->constants().world_centre, a->constants().world_centre, 0);
    }
    net::View vs, vp;
    for (int t = 0; t < 300; ++t) {
        for (Arena* a : {&serial, &parallel}) {
            a->steer(players[0], net::quantiseHeading(t / 30.0), t % 50 < 10);
            a->tick();
        }
        if (t % 10 != 0) continue;
        const size_t chunks = parallel.pelletChunks();
        ASSERT_GT(chunks, 1u);
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (int k = 0; k < 3; ++k)
            threads.emplace_back([&] {
                for (size_t i; (i = next++) < chunks;) parallel.gatherPellets(i);
            });
        for (std::thread& th : threads) th.join();
        parallel.readyReaders(false);
        for (uint32_t p : players) {
            serial.view(p, vs);
            parallel.view(p, vp);
            ASSERT_EQ(vs, vp) << "tick " << t << ", player " << p;
        }
        ASSERT_FALSE(vs.pellets.empty());
    }
}

TEST(Arena, SeedReplaysExactly) {
    auto run = [](uint64_t seed) {
        Arena a(options(40, 10, seed));
        const uint32_t p = *a.join("p", 3), q = *a.join("q", 4);
        std::vector<net::View> views;
        std::vector<net::Leaderboard> boards;
        std::vector<uint32_t> died;
        for (int t = 0; t < 400; ++t) {
            a.steer(p, static_cast<uint16_t>(t * 97), t % 90 > 60);
            a.steer(q, static_cast<uint16_t>(40000 - t * 31), false);
            a.tick();
            for (const auto& d : a.deaths()) died.push_back(d.snake);
            if (t % 50 == 0) {
                views.emplace_back();
                a.view(p, views.back());
                boards.push_back(a.leaderboard(q));
            }
        }
        return std::make_tuple(views, boards, died, a.pellets());
    };
    const auto one = run(11), two = run(11), other = run(12);
    EXPECT_TRUE(one == two);
    EXPECT_FALSE(one == other);
}

TEST(Arena, SteerTurnsTheSnakeAndBoostRunsWhileHeldAfterAPress) {
    Arena a(options(0));
    const uint32_t me = *a.join("me", 0);
    const double c = a.constants().world_centre;
    // The remains of a kill make the snake long enough to boost.
    a.place(me, c, c, 0);
    for (int t = 0; t < 60; ++t) a.tick();
    growByAKill(a, me);
    net::View v;
    auto head = [&] {
        a.view(me, v);
        const net::SnakeView* s = find(v, me);
        EXPECT_TRUE(s);
        return s ? std::make_pair(wx(s->head.x), wx(s->head.y)) : std::make_pair(0.0, 0.0);
    };
    a.view(me, v);
    ASSERT_GE(find(v, me)->body.size(), 3u) << "the remains were eaten";

    // North on the screen (y grows downward): a quarter turn the short way.
    const uint16_t north = net::quantiseHeading(-kPi / 2);
    a.steer(me, north, false);
    for (int t = 0; t < 120; ++t) a.tick();
    auto [x0, y0] = head();
    for (int t = 0; t < 30; ++t) a.tick();
    auto [x1, y1] = head();
    EXPECT_NEAR(x1, x0, 3);
    const double plain = y0 - y1;
    EXPECT_GT(plain, 30 * 3.5) << "about normal speed upward";
    EXPECT_LT(plain, 30 * 4.5);

    a.steer(me, north, true);
    for (int t = 0; t < 30; ++t) {  // held: the client repeats its input
        a.steer(me, north, true);
        a.tick();
    }
    auto [x2, y2] = head();
    EXPECT_GT(y1 - y2, plain * 1.5) << "boosting";
    EXPECT_TRUE(find(v, me)->boost);
    a.steer(me, north, false);
    for (int t = 0; t < 120; ++t) a.tick();
    auto [x3, y3] = head();
    for (int t = 0; t < 30; ++t) a.tick();
    auto [x4, y4] = head();
    // Released: back to the normal speed (a new snake starts a little below it, at the base speed).
    EXPECT_GE(y3 - y4, plain - 1) << "released";
    EXPECT_LT(y3 - y4, 30 * 4.5) << "released";
    EXPECT_FALSE(find(v, me)->boost);
}

TEST(Arena, LeavingLaysRemainsOnlyForASnakeThatGrew) {
    Arena a(options(0));
    const double c = a.constants().world_centre;
    const uint32_t grown = *a.join("grown", 0), fresh = *a.join("fresh", 0);
    a.place(grown, c, c, 0);
    a.place(fresh, c, c + 3000, 0);
    for (int t = 0; t < 60; ++t) a.tick();
    const size_t points = growByAKill(a, grown);
    ASSERT_GT(points, 2u);
    ASSERT_EQ(lengthOf(a, fresh), 2u);
    const size_t before = a.pellets();
    a.leave(fresh);
    EXPECT_EQ(a.pellets(), before) << "left at its start length";
    a.leave(grown);
    EXPECT_EQ(a.pellets(), before + 2 * points) << "two pellets a live point";
}

// A new snake has no mass to pay a boost with. Whatever its boost input does, pressed and released
// every tick or every few, it runs no faster than a twin that never asks, and stays two points long.
// (Once it has eaten enough to pay a boost tick it may boost: the comparison ends there.)
TEST(Arena, ASnakeThatCannotPayCannotBoostHoweverItsInputToggles) {
    for (int period : {1, 2, 3, 4, 7}) {
        Arena a(options(0));
        const double c = a.constants().world_centre;
        const uint32_t plain = *a.join("plain", 0), toggler = *a.join("toggler", 0);
        a.place(plain, c - 3000, c - 1500, 0);
        a.place(toggler, c - 3000, c + 1500, 0);
        const uint32_t start_score = a.leaderboard(toggler).score;
        auto p0 = headOf(a, plain), t0 = headOf(a, toggler);
        double plain_run = 0, toggler_run = 0, most_ahead = 0;  // most_ahead: in one tick
        int ticks = 0;
        for (; ticks < 180 && a.leaderboard(toggler).score <= start_score + 1; ++ticks) {
            a.steer(toggler, 0, (ticks / period) % 2 == 0);
            a.tick();
            const auto p1 = headOf(a, plain), t1 = headOf(a, toggler);
            const double dp = std::hypot(p1.first - p0.first, p1.second - p0.second);
            const double dt = std::hypot(t1.first - t0.first, t1.second - t0.second);
            most_ahead = std::max(most_ahead, dt - dp);
            plain_run += dp;
            toggler_run += dt;
            p0 = p1;
            t0 = t1;
        }
        ASSERT_GE(ticks, 60) << "period " << period;
        EXPECT_LE(most_ahead, 0.4) << "toggled every " << period << " ticks";  // 0.4: the wire's rounding
        EXPECT_LE(toggler_run, plain_run + 0.5) << "toggled every " << period << " ticks";
        EXPECT_EQ(lengthOf(a, toggler), 2u) << "period " << period;
    }
}

// A crowd joining and leaving at the centre, as a script would, one a tick: nothing piles up. The
// world's pellets, those in the view at the centre (where each of them came and went), the snakes the
// world steps and the arena's own record stay within bounds, and that view still encodes.
TEST(Arena, TenThousandJoinsAndLeavesGrowNothing) {
    ArenaOptions o = options(4);
    o.spawn_radius = 0;
    Arena a(o);
    const size_t bound = a.pelletBound();
    ASSERT_GE(bound, a.pellets());
    net::View v;
    const size_t start = a.pellets();
    size_t most_in_view = 0, most_snakes = 0, most_pellets = 0;
    for (int i = 0; i < 10000; ++i) {
        const auto id = a.join("p", 0);
        ASSERT_TRUE(id) << i;
        a.tick();
        a.clearEaten();  // as the server does after its snapshots
        a.view(*id, v);
        a.leave(*id);
        const server::ArenaLoad load = a.load();
        ASSERT_LE(load.pellets, bound) << "after " << i << " joins";
        ASSERT_LE(v.pellets.size(), bound) << "after " << i << " joins";
        ASSERT_LE(load.dropped, 2 * bound + 4096) << "after " << i << " joins";
        most_in_view = std::max(most_in_view, v.pellets.size());
        most_pellets = std::max(most_pellets, load.pellets);
        most_snakes = std::max(most_snakes, load.world_snakes);
        if (i % 1000 == 999) {
            const auto bytes = net::encodeSnapshot(1, 0, nullptr, v);
            ASSERT_TRUE(bytes) << "after " << i << " joins";
            EXPECT_LE(bytes->size(), net::kMaxServerMessageBytes);
        }
    }
    // The bots, and the players who left a moment ago fading out.
    EXPECT_LE(most_snakes, 4u + 100u);
    // No food from nothing: what the world gained is the bots' (their boosts, their remains).
    EXPECT_LE(most_pellets, start + 1000);
    RecordProperty("most_pellets_in_view", static_cast<int>(most_in_view));
}

// Past the bound the oldest dropped pellets go first. Two players a round die across a long snake's
// body, faster than anyone eats their remains; the world stays at its bound, the first remains are
// gone, the last are there, and the world's own food far away is all still there.
TEST(Arena, PastTheBoundTheOldestRemainsGoFirst) {
    Arena a(options(0));
    const double c = a.constants().world_centre;
    const size_t bound = a.pelletBound();
    // The killer, four points long or more, runs east in lanes; its body reaches 126 units back.
    const uint32_t killer = *a.join("killer", 2);
    for (int k = 0; k < 3 && lengthOf(a, killer) < 4; ++k) {
        a.place(killer, c, c + 2000, 0);
        for (int t = 0; t < 60; ++t) a.tick();
        growByAKill(a, killer);
    }
    ASSERT_GE(lengthOf(a, killer), 4u);
    ArenaDeath far;
    far.x = c;
    far.y = c - 12000;
    far.zoom = 0.7;
    net::View v;
    a.deathView(far, v);
    std::set<uint32_t> food_far;
    for (const auto& p : v.pellets) food_far.insert(p.id);
    ASSERT_FALSE(food_far.empty());

    uint32_t newest = 0;  // the highest pellet id seen so far: remains come after it
    a.view(killer, v);
    for (const auto& p : v.pellets) newest = std::max(newest, p.id);
    for (uint32_t id : food_far) newest = std::max(newest, id);
    auto remainsOf = [&](const ArenaDeath& d) {
        net::View last;
        a.deathView(d, last);
        std::set<uint32_t> ids;
        for (const auto& p : last.pellets) {
            if (p.id > newest && p.size == 16) ids.insert(p.id);
        }
        for (const auto& p : last.pellets) newest = std::max(newest, p.id);
        return ids;
    };
    std::set<uint32_t> first_remains, last_remains;
    size_t first_eaten = 0;  // of the first remains, by the next players down: the rest must go
    auto drain = [&] {
        for (const auto& e : a.eaten()) first_eaten += first_remains.count(e.pellet);
        a.clearEaten();
    };
    ArenaDeath first_death, last_death;
    size_t most = 0;
    const int rounds = 1900;
    for (int r = 0; r < rounds; ++r) {
        if (r % 250 == 0) {  // a new lane, so it never runs over the remains it has passed
            ASSERT_TRUE(a.place(killer, c - 6000, c - 4000 + 600 * (r / 250), 0));
            for (int t = 0; t < 100; ++t) a.tick();  // its body straight behind it
        }
        // The victims' bodies keep the shape they were made with, laid any way from the head: placed
        // 75 units behind the head or more, they cannot reach across the path of its tip.
        const auto [kx, ky] = headOf(a, killer);
        const uint32_t north = *a.join("n", 1), south = *a.join("s", 1);
        a.place(north, kx - 75, ky - 16, net::quantiseHeading(kPi / 2));
        a.place(south, kx - 90, ky + 16, net::quantiseHeading(-kPi / 2));
        int died = 0;
        for (int t = 0; t < 20 && died < 2; ++t) {
            a.tick();
            drain();
            ASSERT_LE(a.pellets(), bound) << "round " << r;
            most = std::max(most, a.pellets());
            for (const ArenaDeath& d : a.deaths()) {
                if (d.snake != north && d.snake != south) continue;
                ++died;
                if (r == 0 && first_remains.empty()) {
                    first_death = d;
                    first_remains = remainsOf(d);
                } else if (r == rounds - 1 && last_remains.empty()) {
                    last_death = d;
                    last_remains = remainsOf(d);
                }
            }
        }
        ASSERT_EQ(died, 2) << "round " << r;
        // On 40 units (3.66 a tick), so that the next ones do not come down on these remains and eat
        // them.
        for (int t = 0; t < 11; ++t) {
            a.tick();
            drain();
            ASSERT_LE(a.pellets(), bound) << "round " << r;
        }
    }
    EXPECT_GE(most, bound - 50) << "the bound was reached";
    ASSERT_GE(first_remains.size(), 4u);
    ASSERT_GE(last_remains.size(), 4u);
    EXPECT_LT(first_eaten, first_remains.size()) << "some of the first remains were left to go";
    a.deathView(first_death, v);
    for (const auto& p : v.pellets) EXPECT_FALSE(first_remains.count(p.id)) << "the oldest remains went";
    a.deathView(last_death, v);
    size_t still = 0;
    for (const auto& p : v.pellets) still += last_remains.count(p.id);
    EXPECT_EQ(still, last_remains.size()) << "the newest remains stay";
    a.deathView(far, v);
    std::set<uint32_t> now_far;
    for (const auto& p : v.pellets) now_far.insert(p.id);
    EXPECT_TRUE(std::includes(now_far.begin(), now_far.end(), food_far.begin(), food_far.end()))
        << "the world's own food is never taken away";
    a.view(killer, v);
    const auto bytes = net::encodeSnapshot(1, 0, nullptr, v);
    ASSERT_TRUE(bytes);
    EXPECT_LE(bytes->size(), net::kMaxServerMessageBytes);
}

// ---- a world sized to its population ----

ArenaOptions populated(int population, int max_players = 100) {
    ArenaOptions o = options(0, max_players);
    o.population = population;
    return o;
}

// Bots fill what players leave and go as players come, but a bot only goes where no player sees it:
// one seen in the middle of a player's view (too far from its edges to leave it in a tick) is there
// the next tick or has died as snakes die.
TEST(ArenaPopulation, BotsMakeWayForPlayersOnlyOutOfEveryView) {
    Arena a(populated(12));
    EXPECT_EQ(a.bots(), 12u);
    std::vector<uint32_t> players;
    for (int i = 0; i < 6; ++i) players.push_back(*a.join("p" + std::to_string(i), 0));
    EXPECT_EQ(a.snakes(), 18u) << "the bots go when out of view, not at once";

    auto centralBots = [&] {
        std::set<uint32_t> ids;
        for (uint32_t p : players) {
            const auto [px, py] = headOf(a, p);
            net::View v;
            a.view(p, v);
            for (const auto& s : v.snakes) {
                const bool player = std::count(players.begin(), players.end(), s.id) > 0;
                if (!player && std::fabs(wx(s.head.x) - px) < 500 && std::fabs(wx(s.head.y) - py) < 300)
                    ids.insert(s.id);
            }
        }
        return ids;
    };
    auto visible = [&](uint32_t id) {
        for (uint32_t p : players) {
            net::View v;
            a.view(p, v);
            if (find(v, id)) return true;
        }
        return false;
    };
    size_t watched = 0;
    for (int t = 0; t < 6000 && a.bots() > 6; ++t) {
        const std::set<uint32_t> seen = centralBots();
        watched += seen.size();
        a.tick();
        std::set<uint32_t> died;
        for (const ArenaDeath& d : a.deaths()) died.insert(d.snake);
        for (uint32_t id : seen)
            ASSERT_TRUE(died.count(id) || visible(id)) << "bot " << id << " vanished in view at tick " << t;
        // A player that ran into something is replaced, so that the players stay six; the others
        // circle the centre.
        for (uint32_t& p : players) {
            if (died.count(p)) p = *a.join("again", 0);
            const auto [px, py] = headOf(a, p);
            const double c = a.constants().world_centre;
            a.steer(p, net::quantiseHeading(std::atan2(c - py, c - px) + 1.3), false);
        }
    }
    EXPECT_EQ(a.bots(), 6u) << "the bots over the population did not go";
    EXPECT_GT(watched, 0u) << "no bot came into a player's view: the test saw nothing";
    for (uint32_t p : players) a.leave(p);
    for (int t = 0; t < 600 && a.bots() < 12; ++t) a.tick();
    EXPECT_EQ(a.bots(), 12u) << "the bots did not fill the places the players left";
}

// The border makes room at once for players past the population and moves back in only while no
// snake is near it: it never kills anyone, and no pellet is left outside it.
TEST(ArenaPopulation, TheBorderGrowsAtOnceAndShrinksOnlyWhereNobodyIs) {
    Arena a(populated(4));
    const double c = a.constants().world_centre;
    EXPECT_DOUBLE_EQ(a.border(), server::borderFor(4));
    std::vector<uint32_t> players;
    for (int i = 0; i < 40; ++i) {
        players.push_back(*a.join("p" + std::to_string(i), 0));
        EXPECT_GE(a.border(), server::borderFor(players.size())) << "no room made for player " << i;
    }
    const double wide = a.border();
    for (size_t i = 1; i < players.size(); ++i) a.leave(players[i]);
    const uint32_t me = players[0];
    EXPECT_EQ(a.border(), wide) << "the border moved in at once";

    // The last player waits just inside the border, circling: the border stays out of its way.
    ASSERT_TRUE(a.place(me, c + wide - 900, c, net::quantiseHeading(kPi / 2)));
    double nearest = wide;
    for (int t = 0; t < 600; ++t) {
        a.steer(me, net::quantiseHeading(t * 0.05), false);
        a.tick();
        for (const ArenaDeath& d : a.deaths()) ASSERT_NE(d.snake, me) << "the border came onto the player";
        const auto [x, y] = headOf(a, me);
        nearest = std::min(nearest, a.border() - std::hypot(x - c, y - c));
    }
    EXPECT_GT(nearest, 500) << "the border came close to the player";

    // At the centre the player no longer holds it up: it steps in to the population's radius, never
    // faster than a little a tick, and takes the pellets it passes away.
    ASSERT_TRUE(a.place(me, c, c, 0));
    double last = a.border();
    for (int t = 0; t < 20000 && a.border() > a.borderTarget(); ++t) {
        a.steer(me, net::quantiseHeading(t * 0.05), false);
        a.tick();
        EXPECT_LE(last - a.border(), 2.0);
        last = a.border();
    }
    EXPECT_DOUBLE_EQ(a.border(), server::borderFor(4));
    EXPECT_EQ(a.constants().world_radius, a.border())
        << "the constants a new player gets are the border's now";
    net::View v;
    a.view(me, v);
    EXPECT_EQ(net::worldUnits(static_cast<int32_t>(v.border)), a.border())
        << "each view says where the border is";
    for (int t = 0; t < 2; ++t) a.tick();  // the food step takes what was marked
    a.view(me, v);
    for (const auto& p : v.pellets) EXPECT_LE(std::hypot(wx(p.at.x) - c, wx(p.at.y) - c), a.border());
}

// A player with nothing to show for a name is a guest with the lowest number free, shown as that to
// the others and on the board.
TEST(ArenaPopulation, PlayersWithoutANameAreNumberedGuests) {
    Arena a(options(0));
    struct Join {
        std::string nick;
        std::string shown;
    };
    const Join joins[] = {
        {"", "Guest 1"}, {"   ", "Guest 2"}, {"Guest 3", "Guest 3"}, {"\x01\x02", "Guest 4"}, {"Ann", "Ann"}};
    std::vector<uint32_t> ids;
    for (const Join& j : joins) {
        ids.push_back(*a.join(j.nick, 0));
        a.place(ids.back(), a.constants().world_centre + 100.0 * static_cast<double>(ids.size()),
                a.constants().world_centre, 0);
    }
    net::View v;
    a.view(ids.back(), v);
    for (size_t i = 0; i < ids.size(); ++i) {
        const net::SnakeView* s = find(v, ids[i]);
        ASSERT_TRUE(s) << i;
        EXPECT_EQ(s->name, joins[i].shown) << "join " << i;
    }
    std::set<std::string> board;
    for (const auto& e : a.leaderboard(ids[0]).top) board.insert(e.name);
    EXPECT_TRUE(board.count("Guest 1") && board.count("Guest 4"));
    // A number comes free when its guest leaves.
    a.leave(ids[0]);
    const uint32_t again = *a.join("", 0);
    a.place(again, a.constants().world_centre, a.constants().world_centre + 200, 0);
    a.view(again, v);
    ASSERT_TRUE(find(v, again));
    EXPECT_EQ(find(v, again)->name, "Guest 1");
}
