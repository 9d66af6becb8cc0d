// The desktop's mixer on its own: the limiter's ceiling under a pile of loud voices, pitch as playback
// rate, the master volume and mute, the pause that holds a loop in place, and stopping a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/Mixer.h"

namespace {

using platform::audio::Mixer;

constexpr int kRate = 48000;

std::vector<float> mixed(Mixer& m, int frames) {
    std::vector<float> out(static_cast<size_t>(frames));
    m.mix(out.data(), frames);
    return out;
}

float peakOf(const std::vector<float>& s, size_t from = 0) {
    float p = 0;
    for (size_t i = from; i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

// A full-scale square wave: the worst a sound of ours can be.
std::vector<float> square(int samples, int period) {
    std::vector<float> s(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) s[static_cast<size_t>(i)] = (i / (period / 2)) % 2 ? -1.0f : 1.0f;
    return s;
}

TEST(Mixer, ManyLoudVoicesStayUnderTheCeilingAndStayLoud) {
    Mixer m(kRate);
    const auto id = m.addSound(square(4800, 96), kRate);
    for (int i = 0; i < Mixer::kVoices + 8; ++i) m.play(id, {.gain = 1, .loop = true});
    const auto out = mixed(m, 9600);
    EXPECT_LE(peakOf(out), Mixer::kCeiling);
    EXPECT_GT(peakOf(out, 4800), 0.8f * Mixer::kCeiling) << "limited, not silenced";
    EXPECT_EQ(m.activeVoices(), Mixer::kVoices);
}

TEST(Mixer, PitchIsThePlaybackRate) {
    const struct {
        double pitch;
        int lasts;  // output samples until the voice is done
    } cases[] = {{1, 1000}, {2, 500}, {0.5, 2000}};
    for (const auto& k : cases) {
        Mixer m(kRate);
        const auto id = m.addSound(std::vector<float>(1000, 0.5f), kRate);
        m.play(id, {.gain = 1, .pitch = k.pitch});
        const auto before = mixed(m, k.lasts - 4);
        EXPECT_EQ(m.activeVoices(), 1) << k.pitch;
        EXPECT_GT(std::fabs(before.back()), 0.4f) << k.pitch;
        mixed(m, 8);
        EXPECT_EQ(m.activeVoices(), 0) << k.pitch;
    }
}

TEST(Mixer, VolumeMuteAndPause) {
    Mixer m(kRate);
    const auto id = m.addSound(std::vector<float>(480, 0.5f), kRate);
    const auto v = m.play(id, {.gain = 1, .loop = true});
    ASSERT_GE(v, 0);
    EXPECT_NEAR(mixed(m, 2000).back(), 0.5f, 1e-4);

    m.setMasterVolume(0.5);
    EXPECT_NEAR(mixed(m, 2000).back(), 0.25f, 1e-4) << "the volume glides, then holds";

    m.setMuted(true);
    const auto muted = mixed(m, 2000);
    EXPECT_EQ(peakOf(muted, 1000), 0) << "silent once the fade is over";
    m.setMuted(false);
    EXPECT_NEAR(mixed(m, 2000).back(), 0.25f, 1e-4);

    // Paused: silence, and the loop keeps its voice for the return.
    m.setPaused(true);
    mixed(m, 2000);
    EXPECT_EQ(peakOf(mixed(m, 2000)), 0);
    EXPECT_EQ(m.activeVoices(), 1);
    m.setPaused(false);
    EXPECT_NEAR(mixed(m, 2000).back(), 0.25f, 1e-4);

    // A stop fades the loop out and frees its voice.
    m.stop(v);
    mixed(m, 2000);
    EXPECT_EQ(m.activeVoices(), 0);
    EXPECT_EQ(peakOf(mixed(m, 100)), 0);
}

TEST(Mixer, ASoundStartedTogetherWithTheMuteIsNeverHeard) {
    // The game's frames can be much shorter than the device's buffer: a mute and the next sound's
    // start then reach one mixing call together.
    Mixer m(kRate);
    const auto id = m.addSound(std::vector<float>(4800, 0.5f), kRate);
    mixed(m, 512);
    m.setMuted(true);
    m.play(id, {.gain = 1});
    EXPECT_EQ(peakOf(mixed(m, 512)), 0);
    m.setMuted(false);
    EXPECT_NEAR(mixed(m, 1000).back(), 0.5f, 1e-4) << "it was playing all along";
}

TEST(Mixer, ALoopFollowsItsLevelAndUnknownIdsAreIgnored) {
    Mixer m(kRate);
    const auto id = m.addSound(std::vector<float>(480, 0.8f), kRate);
    EXPECT_EQ(m.play(id + 1, {}), -1);
    EXPECT_EQ(m.play(-1, {}), -1);
    const auto v = m.play(id, {.gain = 0.25, .loop = true});
    EXPECT_NEAR(mixed(m, 1000).back(), 0.2f, 1e-4);
    m.setVoice(v, 0.5, 1);
    EXPECT_NEAR(mixed(m, 1000).back(), 0.4f, 1e-4);
    m.setVoice(v + 7, 1, 1);  // no such voice
    m.stop(v + 7);
    EXPECT_NEAR(mixed(m, 1000).back(), 0.4f, 1e-4);
}

}  // namespace
