#pragma once
// The game's sounds, made at start-up from sines, noise and envelopes, like the art: nothing ships.
// Each is mono at kSynthRate, peaking at or below 1. The noise is a fixed sequence of its own (not the
// game's generator), so every start makes the same sounds and the match's random draws are untouched.
#include <vector>

namespace zozi::synth {

inline constexpr int kSynthRate = 44100;

std::vector<float> pelletPop();    // a short, bright pop: a falling sine with a fast decay (60 ms)
std::vector<float> boostRush();    // a breathy rush that loops without a seam (1 s)
std::vector<float> deathCrunch();  // a low thump under a crackle of noise (450 ms)
std::vector<float> buttonClick();  // a tick (35 ms)
std::vector<float> matchStart();   // three notes rising (0.5 s)
std::vector<float> gameOver();     // three notes falling, the last one held (1.1 s)

}  // namespace zozi::synth
