#pragma once
// Sound on the desktop: SDL2's audio device, filled by our Mixer in SDL's callback on SDL's audio
// thread. The game's calls only queue commands for the mixer (Mixer.h), so they never wait on that
// thread. Under SDL_AUDIODRIVER=disk the mixed output goes to the file SDL_DISKAUDIOFILE names, as
// signed 16-bit mono samples at rate().
#include <memory>

#include "platform/audio/Mixer.h"
#include "platform/runtime/Audio.h"

namespace platform::sdl {

class SdlAudio final : public Audio {
  public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts SDL's audio subsystem and opens the default device; false (and silence) without one.
    bool open() override;
    SoundId addSound(std::string_view name, std::span<const float> samples, int sampleRate) override;
    VoiceId play(SoundId sound, const PlayDesc& desc) override;
    void setVoice(VoiceId voice, double gain, double pitch) override;
    void stop(VoiceId voice) override;
    void setMasterVolume(double volume) override;
    void setMuted(bool muted) override;
    void setPaused(bool paused) override;

    static constexpr int kRate = 48000;  // asked of the device; SDL converts when it wants another

  private:
    static void callback(void* self, unsigned char* stream, int len);

    std::unique_ptr<audio::Mixer> mixer_;  // made at open, at the device's rate
    double volume_ = 1;                    // kept for a mixer made later
    bool muted_ = false, paused_ = false;
    std::unique_ptr<float[]> scratch_;  // one chunk of mixed samples, made at open
    int scratchFrames_ = 0;
    unsigned device_ = 0;  // SDL_AudioDeviceID; 0: not open
    bool subsystem_ = false;
};

}  // namespace platform::sdl
