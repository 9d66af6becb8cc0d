// The controller's spine: a whole frame on the headless runtime (its cost grows as the subsystems
// land), the angle lookup the motion runs per point, and newSnake.
#include <benchmark/benchmark.h>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "world/Tables.h"

namespace {

struct HeadlessGame {
    HeadlessGame() : host(rt) {
        host.seed = 1;
        host.start();
        rt.runFrames(10, 16);
    }
    platform::headless::HeadlessRuntime rt{platform::headless::HeadlessDesc{}};
    Zozi host;
};

}  // namespace

static void BM_MenuFrame(benchmark::State& state) {
    HeadlessGame g;
    for (auto _ : state) g.rt.runFrame(16);
}
BENCHMARK(BM_MenuFrame);

static void BM_AngleLookup(benchmark::State& state) {
    HeadlessGame g;
    const auto& c = *g.host.main;
    zozi::Number a = -3, sum = 0;
    for (auto _ : state) {
        const zozi::Int i = zozi::angIndex(a, zozi::MyZoziPutta::pm2);
        sum += c.angx[i] + c.angy[i];
        a += 0.001;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_AngleLookup);

static void BM_NewSnake(benchmark::State& state) {
    HeadlessGame g;
    auto& c = *g.host.main;
    zozi::Int id = 0;
    for (auto _ : state) {
        ++id;
        benchmark::DoNotOptimize(c.newSnake(id, 16384, 16384, id % 45, 0));
        if (c.snakes.size() > 1000) {
            state.PauseTiming();
            c.snakes.clear();
            c.os.clear();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_NewSnake);
