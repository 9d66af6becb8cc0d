// The server's world at full load: 500 snakes (100 players steered at random, 400 bots) in a match's
// world with its pellets, one fixed tick per iteration; BM_ServerTickPopulation holds the same 500 in
// a world sized to them (a population of 500: a border of 17,200 units, its pellets at a match's
// density around its player, the bots making for the players). Players that die join again, so the count
// holds. The arena runs ten seconds of world time before the timing starts, so the figures describe a
// world in steady play rather than its first moments; it is rebuilt every 3600 ticks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "net/Snapshot.h"
#include "server/arena/Arena.h"

namespace {

struct ServerScene {
    static constexpr int kPlayers = 100, kBots = 400;

    std::unique_ptr<server::Arena> arena;
    std::vector<uint32_t> players;
    std::vector<uint16_t> headings;
    std::mt19937 rng;
    net::View view;

    explicit ServerScene(uint64_t seed, bool sized = false) : rng(static_cast<uint32_t>(seed)) {
        server::ArenaOptions o;
        o.seed = seed;
        o.bots = kBots;
        o.max_players = kPlayers;
        if (sized) o.population = kPlayers + kBots;
        arena = std::make_unique<server::Arena>(o);
        for (int i = 0; i < kPlayers; ++i) {
            players.push_back(arena->join("player", static_cast<uint8_t>(i % 40)).value_or(0));
            headings.push_back(static_cast<uint16_t>(rng()));
        }
        for (int t = 0; t < 10 * 60; ++t) step();
    }

    // The players' inputs (a slow drift, a boost now and then), the tick, and new joins for the dead.
    void step() {
        for (size_t i = 0; i < players.size(); ++i) {
            headings[i] = static_cast<uint16_t>(headings[i] + static_cast<int>(rng() % 1201) - 600);
            arena->steer(players[i], headings[i], rng() % 100 < 3);
        }
        arena->tick();
        for (const server::ArenaDeath& d : arena->deaths()) {
            if (!d.player) continue;
            for (auto& p : players) {
                if (p == d.snake) p = arena->join("player", 1).value_or(0);
            }
        }
        arena->clearEaten();
    }
};

}  // namespace

static void serverTick(benchmark::State& state, bool sized) {
    std::unique_ptr<ServerScene> scene;
    int64_t tick = 0, snakes = 0, pellets = 0;
    std::vector<double> ms;  // every tick's time
    for (auto _ : state) {
        if (tick++ % 3600 == 0) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<ServerScene>(static_cast<uint64_t>(tick), sized);
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        scene->step();
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000);
        snakes += static_cast<int64_t>(scene->arena->snakes());
        pellets += static_cast<int64_t>(scene->arena->pellets());
    }
    // The tick's median and slowest percent, and what one second of world time costs one core.
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    if (!ms.empty()) {
        state.counters["tick_ms_median"] = ms[ms.size() / 2];
        state.counters["tick_ms_p99"] = ms[ms.size() * 99 / 100];
        state.counters["core_s_per_world_s"] = sum / 1000 / static_cast<double>(ms.size()) * 60;
    }
    state.counters["snakes"] =
        benchmark::Counter(static_cast<double>(snakes), benchmark::Counter::kAvgIterations);
    state.counters["pellets"] =
        benchmark::Counter(static_cast<double>(pellets), benchmark::Counter::kAvgIterations);
}
static void BM_ServerTick(benchmark::State& state) {
    serverTick(state, false);
}
static void BM_ServerTickPopulation(benchmark::State& state) {
    serverTick(state, true);
}
BENCHMARK(BM_ServerTick)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1800)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ServerTickPopulation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1800)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What a snapshot round costs the server's world: the view of every player, after a tick.
static void BM_ServerViews(benchmark::State& state) {
    ServerScene scene(99);
    int64_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.step();
        state.ResumeTiming();
        for (uint32_t p : scene.players) {
            scene.arena->view(p, scene.view);
            entries += static_cast<int64_t>(scene.view.snakes.size() + scene.view.pellets.size());
        }
    }
    state.counters["entries_per_view"] = benchmark::Counter(
        static_cast<double>(entries) / ServerScene::kPlayers, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServerViews)->Unit(benchmark::kMillisecond)->Iterations(300);

// What a snapshot round costs on the wire's two ends: every player's view after a tick encoded as a
// delta against the view it acknowledged last, and applied by that player's receiver, which
// acknowledges it. The views are made outside the timing (BM_ServerViews measures them).
static void BM_SnapshotRound(benchmark::State& state) {
    ServerScene scene(99);
    std::vector<net::SnapshotHistory> histories(ServerScene::kPlayers);
    std::vector<net::SnapshotReceiver> receivers(ServerScene::kPlayers);
    std::vector<net::View> views(ServerScene::kPlayers);
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.step();
        for (size_t i = 0; i < views.size(); ++i) scene.arena->view(scene.players[i], views[i]);
        state.ResumeTiming();
        for (size_t i = 0; i < views.size(); ++i) {
            auto message = histories[i].next(views[i]);
            if (!message) {
                state.SkipWithError("a view did not encode");
                return;
            }
            auto applied = receivers[i].apply(*message);
            if (!applied) {
                state.SkipWithError(applied.error.c_str());
                return;
            }
            histories[i].ack(applied.value->seq);
            bytes += static_cast<int64_t>(message->size());
        }
    }
    state.counters["bytes_per_snapshot"] = benchmark::Counter(
        static_cast<double>(bytes) / ServerScene::kPlayers, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SnapshotRound)->Unit(benchmark::kMillisecond)->Iterations(300);
