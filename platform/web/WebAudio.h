#pragma once
// Sound in the browser: the Web Audio API. Browsers start an audio context only from a user's gesture,
// so open() only prepares: the context is made at the page's first touch, click or key. Until then
// sounds are dropped (a one-shot from before the first touch would be heard late or never anyway).
// Each voice is a buffer source through its own gain into the master gain, then a compressor set as
// a limiter, then an analyser (which the page's tests read), then the speakers. The page's state is
// Module.zoziAudio (context, plays started, the analyser's peak); pausing suspends the context.
#include "platform/runtime/Audio.h"

namespace platform::web {

class WebAudio final : public Audio {
  public:
    bool open() override;
    SoundId addSound(std::string_view name, std::span<const float> samples, int sampleRate) override;
    VoiceId play(SoundId sound, const PlayDesc& desc) override;
    void setVoice(VoiceId voice, double gain, double pitch) override;
    void stop(VoiceId voice) override;
    void setMasterVolume(double volume) override;
    void setMuted(bool muted) override;
    void setPaused(bool paused) override;

  private:
    SoundId nextSound_ = 0;
    VoiceId nextVoice_ = 0;
    double volume_ = 1;
    bool muted_ = false;
};

}  // namespace platform::web
