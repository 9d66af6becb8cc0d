#include "MainData/sound/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zozi::synth {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

size_t samplesFor(double seconds) {
    return static_cast<size_t>(seconds * kSynthRate);
}

// White noise in -1 .. 1 from a xorshift of its own.
class Noise {
  public:
    explicit Noise(uint32_t seed) : s_(seed) {}
    float next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<float>(s_) / 2147483648.0f - 1.0f;
    }

  private:
    uint32_t s_;
};

// A one-pole low-pass; `cutoff` in Hz.
class LowPass {
  public:
    explicit LowPass(double cutoff) { set(cutoff); }
    void set(double cutoff) { a_ = 1 - std::exp(-kTwoPi * cutoff / kSynthRate); }
    float operator()(float x) {
        y_ += static_cast<float>(a_) * (x - y_);
        return y_;
    }

  private:
    double a_ = 0;
    float y_ = 0;
};

// Scales the whole sound so its peak is `peak`.
void normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float x : s) m = std::max(m, std::fabs(x));
    if (m <= 0) return;
    for (float& x : s) x *= peak / m;
}

// A note of a soft square-ish tone (odd harmonics, falling off) with an attack and an exponential tail,
// added into `out` from sample `at`.
void addNote(std::vector<float>& out, size_t at, double freq, double seconds, double decay, float gain) {
    const size_t n = samplesFor(seconds);
    for (size_t i = 0; i < n && at + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kSynthRate;
        const double env =
            std::min(1.0, t / 0.006) * std::exp(-t / decay) * std::min(1.0, (seconds - t) / 0.02);
        const double ph = kTwoPi * freq * t;
        const double tone = std::sin(ph) + std::sin(3 * ph) / 6 + std::sin(5 * ph) / 18;
        out[at + i] += static_cast<float>(tone * env) * gain;
    }
}

}  // namespace

std::vector<float> pelletPop() {
    std::vector<float> s(samplesFor(0.06));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSynthRate;
        const double freq = 520 + 480 * std::exp(-t / 0.012);  // a quick drop, like a drop of water
        phase += kTwoPi * freq / kSynthRate;
        const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.014);
        s[i] = static_cast<float>(std::sin(phase) * env);
    }
    normalise(s, 0.9f);
    return s;
}

std::vector<float> boostRush() {
    // Noise through a band that breathes slowly; then the last 80 ms fade into the first, so the loop
    // has no seam.
    const size_t n = samplesFor(1.0), fade = samplesFor(0.08);
    std::vector<float> s(n + fade);
    Noise noise(0x2545F491u);
    LowPass low(1800), high(300);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSynthRate;
        low.set(1400 + 500 * std::sin(kTwoPi * 3 * t));
        const float x = noise.next();
        const float band = low(x) - high(x);
        const double hum = 0.25 * std::sin(kTwoPi * 110 * t) * (0.6 + 0.4 * std::sin(kTwoPi * 2 * t));
        s[i] = band + static_cast<float>(hum) * 0.2f;
    }
    for (size_t i = 0; i < fade; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(fade);
        s[i] = s[i] * w + s[n + i] * (1 - w);
    }
    s.resize(n);
    normalise(s, 0.8f);
    return s;
}

std::vector<float> deathCrunch() {
    std::vector<float> s(samplesFor(0.45));
    Noise noise(0x9E3779B9u);
    LowPass crackle(5000);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSynthRate;
        crackle.set(300 + 4700 * std::exp(-t / 0.08));  // the crackle darkens as it dies away
        // Noise in short grains: a crunch rather than a hiss.
        const double grain = 0.5 + 0.5 * std::sin(kTwoPi * 37 * t + 3 * std::sin(kTwoPi * 11 * t));
        const float n = crackle(noise.next()) * static_cast<float>(grain * std::exp(-t / 0.12));
        const double freq = 40 + 90 * std::exp(-t / 0.06);
        phase += kTwoPi * freq / kSynthRate;
        const double thump = std::sin(phase) * std::min(1.0, t / 0.003) * std::exp(-t / 0.15);
        s[i] = n * 1.4f + static_cast<float>(thump);
    }
    normalise(s, 0.95f);
    return s;
}

std::vector<float> buttonClick() {
    std::vector<float> s(samplesFor(0.035));
    Noise noise(0x1234567u);
    LowPass soft(6000);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSynthRate;
        const double env = std::min(1.0, t / 0.001) * std::exp(-t / 0.006);
        s[i] = static_cast<float>((std::sin(kTwoPi * 1750 * t) * 0.8 + soft(noise.next()) * 0.4) * env);
    }
    normalise(s, 0.8f);
    return s;
}

std::vector<float> matchStart() {
    std::vector<float> s(samplesFor(0.5));
    addNote(s, 0, 523.25, 0.2, 0.1, 0.6);                   // C
    addNote(s, samplesFor(0.09), 659.25, 0.2, 0.1, 0.6);    // E
    addNote(s, samplesFor(0.18), 783.99, 0.32, 0.12, 0.7);  // G
    normalise(s, 0.85f);
    return s;
}

std::vector<float> gameOver() {
    std::vector<float> s(samplesFor(1.1));
    addNote(s, 0, 392.00, 0.25, 0.15, 0.6);                // G
    addNote(s, samplesFor(0.2), 329.63, 0.25, 0.15, 0.6);  // E
    addNote(s, samplesFor(0.4), 261.63, 0.7, 0.3, 0.75);   // C, held
    normalise(s, 0.85f);
    return s;
}

}  // namespace zozi::synth
