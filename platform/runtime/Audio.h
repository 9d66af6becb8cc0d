#pragma once
// The sound output. The game hands its sounds over once at start-up (mono samples it made itself), then
// starts them by id while it runs. Every call is made on the game's thread and returns at once: a
// backend that mixes on a thread of its own takes the calls through a queue, never a lock the mixing
// holds.
//
//     platform::Audio& a = runtime.audio();
//     a.open();                                        // false: no device, everything stays silent
//     SoundId pop = a.addSound("pop", samples, 44100);  // start-up only
//     a.play(pop, {.gain = 0.4, .pitch = 1.2});
//     VoiceId v = a.play(rush, {.gain = 0.2, .loop = true});
//     a.setVoice(v, 0.3, 1.1);                          // a loop's level and pitch follow the game
//     a.stop(v);
//
// Gains are linear amplitudes (1 = the sound as made); pitch is a playback-rate factor (2 = an octave
// up and half as long). The output is limited: however many sounds play, it never exceeds full scale.
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

using SoundId = int32_t;  // from addSound; -1 = none
using VoiceId = int32_t;  // one playing sound; -1 = none

struct PlayDesc {
    double gain = 1;    // 0 .. 1
    double pitch = 1;   // playback-rate factor, 0.25 .. 4
    bool loop = false;  // plays until stop()
};

class Audio {
  public:
    virtual ~Audio() = default;

    // Opens the output, first of all; false when there is none (the calls below still work and play
    // nothing).
    virtual bool open() = 0;
    // Keeps a copy of `samples` (mono, -1 .. 1, at `sampleRate`) under the next id. `name` is for
    // recordings and logs. Start-up only: this one may allocate and wait.
    virtual SoundId addSound(std::string_view name, std::span<const float> samples, int sampleRate) = 0;

    // Starts a sound. The voice is for setVoice and stop; a sound that ends by itself frees it.
    virtual VoiceId play(SoundId sound, const PlayDesc& desc) = 0;
    virtual void setVoice(VoiceId voice, double gain, double pitch) = 0;
    virtual void stop(VoiceId voice) = 0;

    // Applied to everything, playing or to come: the master volume (0 .. 1), muting, and the pause of
    // a deactivated application (silence; loops hold their place and go on after it).
    virtual void setMasterVolume(double volume) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setPaused(bool paused) = 0;
};

// No device: every call does nothing.
class SilentAudio final : public Audio {
  public:
    bool open() override { return false; }
    SoundId addSound(std::string_view, std::span<const float>, int) override { return next_++; }
    VoiceId play(SoundId, const PlayDesc&) override { return -1; }
    void setVoice(VoiceId, double, double) override {}
    void stop(VoiceId) override {}
    void setMasterVolume(double) override {}
    void setMuted(bool) override {}
    void setPaused(bool) override {}

  private:
    SoundId next_ = 0;
};

}  // namespace platform
