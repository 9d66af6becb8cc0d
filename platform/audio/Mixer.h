#pragma once
// A small software mixer for backends that are handed a buffer to fill on an audio thread of their
// own (SDL's callback). The game's thread talks to it through a fixed ring of commands and a few
// atomics, so it never waits on the mixing thread and the mixing thread never waits on it; neither
// allocates once the sounds are in.
//
// Voices resample their sound linearly (pitch), their gains glide over a few milliseconds (no clicks
// when a loop's level changes or it stops), and the sum passes a peak limiter: the output never
// exceeds kCeiling however many voices play.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/runtime/Audio.h"

namespace platform::audio {

class Mixer {
  public:
    static constexpr int kVoices = 32;        // voices at once; a new one takes the quietest one-shot's place
    static constexpr int kSounds = 64;        // sounds that can be added
    static constexpr int kCommands = 1024;    // commands in flight between two mixing calls
    static constexpr float kCeiling = 0.89f;  // the limiter's ceiling, about -1 dB of full scale

    explicit Mixer(int outputRate);

    // ---- the game's thread ----
    // Before or while mixing runs; the id of the copy, or -1 when kSounds are in already.
    SoundId addSound(std::span<const float> samples, int sampleRate);
    // The voice id is handed out here; -1 when the command ring is full (the sound is dropped).
    VoiceId play(SoundId sound, const PlayDesc& desc);
    void setVoice(VoiceId voice, double gain, double pitch);
    void stop(VoiceId voice);
    void setMasterVolume(double volume);
    void setMuted(bool muted);
    void setPaused(bool paused);

    // ---- the mixing thread ----
    // Fills `out` with `frames` mono samples in -kCeiling .. kCeiling.
    void mix(float* out, int frames);

    int outputRate() const { return rate_; }
    int activeVoices() const { return active_.load(std::memory_order_relaxed); }

  private:
    struct Command {
        enum class Kind : uint8_t { Play, Set, Stop } kind = Kind::Play;
        VoiceId voice = -1;
        SoundId sound = -1;
        float gain = 0, pitch = 1;
        bool loop = false;
    };
    struct Sound {
        std::vector<float> samples;
        int rate = 0;
    };
    struct Voice {
        VoiceId id = -1;  // -1: free
        const Sound* sound = nullptr;
        double pos = 0;    // in source samples
        double step = 1;   // source samples per output sample
        float gain = 0;    // now
        float target = 0;  // gliding toward
        bool loop = false;
        bool stopping = false;  // freed once the gain reaches 0
    };

    bool push(const Command& c);
    void drainCommands();
    void start(const Command& c);
    Voice* find(VoiceId id);
    double stepFor(const Sound& s, float pitch) const;

    const int rate_;
    const float glide_;    // gain change per sample
    const float release_;  // the limiter's recovery per sample

    // Sounds: written by the game's thread into the next slot, then published by the count.
    std::array<Sound, kSounds> sounds_{};
    std::atomic<int> soundCount_{0};

    // The command ring: single producer (game), single consumer (mixer).
    std::array<Command, kCommands> ring_{};
    std::atomic<uint32_t> head_{0}, tail_{0};
    VoiceId nextVoice_ = 0;  // game's thread only

    std::atomic<float> volume_{1};
    std::atomic<bool> muted_{false}, paused_{false};
    std::atomic<int> active_{0};

    // Mixing thread only.
    std::array<Voice, kVoices> voices_{};
    float master_ = 1;       // the master gain now, gliding toward volume (0 when muted or paused)
    float limiterGain_ = 1;  // the limiter's reduction now
};

}  // namespace platform::audio
