// One whole simulated frame of a match (phases 1 to 19 of oef, as the controller's own profiler
// section measures them; the redraw that follows runs but is not counted): 15 snakes, the player at 300
// points circling near the centre, 14 grown bots around it, the pellets the match spawns, drops and leaves
// behind. The arena is rebuilt every 1000 frames so the figures describe that scene rather than whatever it
// turns into.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "bench/GrowSnake.h"
#include "platform/headless/HeadlessRuntime.h"
#include "world/Angles.h"

using namespace zozi;

namespace {

struct Scene {
    platform::headless::HeadlessRuntime rt;
    Zozi host{rt};
    MyZoziPutta* c = nullptr;

    explicit Scene(uint64_t seed) {
        host.seed = seed;
        host.start();
        rt.runFrame(16);  // root created, oef subscribed
        c = host.main.get();
        c->mww2 = 427;
        c->mhh2 = 240;
        c->startMatch();

        // The player, grown to 300 points on a wide spiral behind the head.
        SnakePtr player = c->snake;
        benchscene::growSnake(*c, *player, 300, 0.002);
        // Bots of 60 to 190 points on a ring around the player, heading round it.
        for (Int i = 0; i < 14; ++i) {
            const Number a = i * MyZoziPutta::pi2 / 14;
            const Number r = 700 + 60 * (i % 4);
            SnakePtr b = c->newSnake(100 + i, player->xx + std::cos(a) * r, player->yy + std::sin(a) * r,
                                     i % 9, normAngle(a + MyZoziPutta::pih));
            b->sp = c->nsp1;
            b->spang = 1;
            b->cowardice = 84 * 3;
            benchscene::growSnake(*c, *b, 60 + 10 * i, 0.01);
        }
        c->external_oef = [this] {
            MyZozi& sk = *c->snake;
            sk.wang = sk.eang = normAngle(sk.ang + 0.4);
            sk.dir = 2;
        };
    }
};

}  // namespace

static void BM_MatchFrame(benchmark::State& state) {
    std::unique_ptr<Scene> scene;
    Int frame = 0;
    int64_t snakes = 0, player_points = 0;
    for (auto _ : state) {
        if (frame++ % 1000 == 0) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<Scene>(static_cast<uint64_t>(frame));
            state.ResumeTiming();
        }
        scene->rt.manualClock().advance(16);
        scene->c->oef();
        // Only phases 1 to 19 count: the simulation section the controller brackets itself.
        platform::Profiler& prof = scene->rt.profiler();
        prof.endFrame();
        state.SetIterationTime(prof.samples(platform::FrameSection::Simulation).back() / 1000);
        snakes += static_cast<int64_t>(scene->c->snakes.size());
        player_points += scene->c->snake->dead ? 0 : scene->c->snake->sct;
    }
    // Averages over the frames: how full the arena was, and how long the living player.
    state.counters["snakes"] =
        benchmark::Counter(static_cast<double>(snakes), benchmark::Counter::kAvgIterations);
    state.counters["player_points"] =
        benchmark::Counter(static_cast<double>(player_points), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MatchFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
