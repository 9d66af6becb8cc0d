// The per-snake step of one long snake on screen: a body of state.range(0) live points circling at
// cruising speed in a match, 60 frames per second, with the easing entries its layings leave behind
// and dying tail points cycling through the pool. One iteration is one frame of that snake.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "world/Angles.h"
#include "world/Tables.h"

using namespace zozi;

namespace {

// One match frame of 16.67 ms: 2.08 units, 1.3 times as fast in a match.
void advance(MyZoziPutta& c) {
    c.countFrameUnits(16.6667 / 8 * 1.3);
}

}  // namespace

static void BM_SnakeStep(benchmark::State& state) {
    const Int points = static_cast<Int>(state.range(0));
    platform::headless::HeadlessRuntime rt;
    Zozi host(rt);
    host.seed = 1;
    host.start();
    MyZoziPutta& c = *host.main;
    c.single_player = true;
    c.nsp1 = 5.39;
    c.nsp2 = 0.4;
    c.nsp3 = 14;
    c.gsc = 1;
    c.setMscps(411);

    // A straight body behind the head; circling soon folds it into overlapping rings.
    PointList body;
    for (Int i = 0; i < points; ++i) {
        auto p = std::make_unique<MybussDari>();
        p->xx = c.grd - 42.0 * (points - i);
        p->yy = c.grd;
        body.push_back(std::move(p));
    }
    SnakePtr sk = c.newSnake(1, c.grd, c.grd, 5, 0, &body);
    sk->sp = c.nsp1;
    sk->spang = 1;
    c.applySnakeScale(*sk, MyZoziPutta::ScaleSite::Start);
    c.snl(*sk);
    sk->iiv = true;

    auto frame = [&] {
        advance(c);
        sk->wang = normAngle(sk->ang + 0.5);
        sk->dir = 2;
        c.stepSnake(*sk);
    };
    // Warm up until the dying run, the pool and the easing vectors have reached their steady size.
    for (int f = 0; f < 3000; ++f) frame();

    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(sk->xx);
    }
    Int entries = 0;
    for (const auto& p : sk->pts) entries += p->eiu;
    state.counters["points"] = static_cast<double>(sk->pts.size());
    state.counters["easing_entries"] = entries;
}
BENCHMARK(BM_SnakeStep)->Arg(500);
