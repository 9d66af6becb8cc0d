/*
 * Times Stage::setSize with a width that changes on every iteration, cycling through 0 to 1023.
 */
#include <benchmark/benchmark.h>

#include "platform/runtime/Stage.h"

static void BM_StageResize(benchmark::State& state) {
    platform::Stage stage;
    int w = 0;
    for (auto _ : state) {
        stage.setSize(++w & 1023, 720, 1920, 1080);
        benchmark::DoNotOptimize(stage.width());
    }
}
BENCHMARK(BM_StageResize);
