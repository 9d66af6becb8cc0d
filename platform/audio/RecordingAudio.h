#pragma once
// An audio backend that plays nothing and writes down what it is asked, for tests: every play, change
// and stop in order, each with the level it would be heard at (its gain times the master volume; 0
// while muted or paused). It keeps a copy of every sound, so a test can look at what was made.
#include <string>
#include <vector>

#include "platform/runtime/Audio.h"

namespace platform::audio {

struct AudioEvent {
    enum class Kind { Play, Set, Stop };
    Kind kind = Kind::Play;
    std::string sound;  // the sound's name (for Set and Stop: the sound of the voice)
    VoiceId voice = -1;
    double gain = 0, pitch = 1;
    bool loop = false;
    double level = 0;  // gain x master volume, 0 while muted or paused
};

class RecordingAudio final : public Audio {
  public:
    bool open() override;
    SoundId addSound(std::string_view name, std::span<const float> samples, int sampleRate) override;
    VoiceId play(SoundId sound, const PlayDesc& desc) override;
    void setVoice(VoiceId voice, double gain, double pitch) override;
    void stop(VoiceId voice) override;
    void setMasterVolume(double volume) override { volume_ = volume; }
    void setMuted(bool muted) override { muted_ = muted; }
    void setPaused(bool paused) override { paused_ = paused; }

    struct Sound {
        std::string name;
        std::vector<float> samples;
        int rate = 0;
    };

    bool opened() const { return opened_; }
    double volume() const { return volume_; }
    bool muted() const { return muted_; }
    bool paused() const { return paused_; }
    const std::vector<Sound>& sounds() const { return sounds_; }
    const Sound* sound(std::string_view name) const;
    const std::vector<AudioEvent>& events() const { return events_; }
    // The names of the sounds started, in order.
    std::vector<std::string> played() const;
    void clearEvents() { events_.clear(); }

  private:
    double level(double gain) const { return muted_ || paused_ ? 0 : gain * volume_; }
    std::string nameOfVoice(VoiceId voice) const;

    bool opened_ = false;
    double volume_ = 1;
    bool muted_ = false, paused_ = false;
    VoiceId nextVoice_ = 0;
    std::vector<Sound> sounds_;
    std::vector<std::pair<VoiceId, SoundId>> voices_;  // every voice handed out, with its sound
    std::vector<AudioEvent> events_;
};

}  // namespace platform::audio
