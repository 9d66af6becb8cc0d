// The sounds made at start-up: their share of the time to the first frame.
#include <benchmark/benchmark.h>

#include "MainData/sound/Synth.h"

static void BM_SoundSynthesis(benchmark::State& state) {
    size_t samples = 0;
    for (auto _ : state) {
        for (const auto& s : {zozi::synth::pelletPop(), zozi::synth::boostRush(), zozi::synth::deathCrunch(),
                              zozi::synth::buttonClick(), zozi::synth::matchStart(), zozi::synth::gameOver()})
            samples += s.size();
        benchmark::DoNotOptimize(samples);
    }
}
BENCHMARK(BM_SoundSynthesis)->Unit(benchmark::kMillisecond);
