// redraw of a match frame: 15 snakes, the player at 500 points coiled around the camera, 14 bots of
// 60 to 190 points around it, the pellets of the match start settled in their sectors. Only redraw is timed
// (the CPU side of a frame's drawing, no GPU submission); the world moves on between samples with whole
// untimed frames, whose renderer pass goes to a recording backend that counts the draw calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "bench/GrowSnake.h"
#include "platform/display/recording/RecordingBackend.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/render/MatchLayout.h"
#include "world/Angles.h"

using namespace zozi;

namespace {

struct RedrawScene {
    platform::headless::HeadlessRuntime rt{{.gpu = [] {
        auto gpu = std::make_unique<display::RecordingBackend>();
        gpu->captureQuads = false;
        return gpu;
    }}};
    Zozi host{rt};
    MyZoziPutta* c = nullptr;

    explicit RedrawScene(uint64_t seed) {
        host.seed = seed;
        host.start();
        rt.runFrame(16);  // root created: art, layout, oef subscribed
        c = host.main.get();
        c->startMatch();
        rendertest::skipMenuFade(*c);

        // The player at 500 points on a wide spiral around its head; bots on a ring around it.
        SnakePtr player = c->snake;
        benchscene::growSnake(*c, *player, 500, 0.0004);
        for (Int i = 0; i < 14; ++i) {
            const Number a = i * MyZoziPutta::pi2 / 14;
            const Number r = 600 + 80 * (i % 4);
            SnakePtr b = c->newSnake(100 + i, player->xx + std::cos(a) * r, player->yy + std::sin(a) * r,
                                     i % 40, normAngle(a + MyZoziPutta::pih));
            b->sp = c->nsp1;
            b->spang = 1;
            b->cowardice = 84 * 3;
            b->alive_amt = 1;
            benchscene::growSnake(*c, *b, 60 + 10 * i, 0.01);
        }
        // The world moves on without the match rules (no collisions, culls or spawns), so the 15 snakes
        // stay: every snake circles, the player boosting half the time so its glow is in the picture.
        c->single_player = false;
        c->external_oef = [this] {
            for (auto& s : c->snakes) {
                s->wang = s->eang = normAngle(s->ang + 0.01);
                s->dir = 2;
            }
            MyZozi& sk = *c->snake;
            sk.sp = static_cast<Int>(c->fr / 60) % 2 == 0 ? c->nsp3 : sk.normal_speed;
        };
        for (int k = 0; k < 200; ++k) rt.runFrame(16);  // pellets appear and settle
    }
};

}  // namespace

static void BM_Redraw(benchmark::State& state) {
    auto scene = std::make_unique<RedrawScene>(7);
    MyZoziPutta& c = *scene->c;
    Int n = 0;
    int64_t calls_max = 0, quads = 0, snakes = 0, points = 0, frames = 0;
    for (auto _ : state) {
        if (++n % 50 == 0) {
            state.PauseTiming();
            scene->rt.runFrame(16);  // a whole frame: the world moves, the renderer draws
            const auto& st = scene->rt.renderer()->lastFrameStats();
            calls_max = std::max<int64_t>(calls_max, st.drawCalls);
            quads += st.quads;
            ++frames;
            state.ResumeTiming();
        }
        c.redraw();
        snakes += static_cast<int64_t>(c.snakes.size());
        points += c.snake->sct;
    }
    state.counters["snakes"] =
        benchmark::Counter(static_cast<double>(snakes), benchmark::Counter::kAvgIterations);
    state.counters["player_points"] =
        benchmark::Counter(static_cast<double>(points), benchmark::Counter::kAvgIterations);
    state.counters["draw_calls_max"] = static_cast<double>(calls_max);
    state.counters["quads"] = frames ? static_cast<double>(quads) / frames : 0;
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
