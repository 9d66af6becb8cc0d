#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::sdl {

SdlAudio::SdlAudio() = default;

SdlAudio::~SdlAudio() {
    // Closing waits for the callback to return, so the mixer outlives its last call.
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::open() {
    if (device_) return true;
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "wrenlow-snake: no sound: %s\n", SDL_GetError());
            return false;
        }
        subsystem_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;  // about 11 ms: short enough for a pop to follow its pellet
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts format and channels for us; the rate we take as the device likes it.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        std::fprintf(stderr, "wrenlow-snake: no sound: %s\n", SDL_GetError());
        return false;
    }
    mixer_ = std::make_unique<audio::Mixer>(have.freq);
    mixer_->setMasterVolume(volume_);
    mixer_->setMuted(muted_);
    mixer_->setPaused(paused_);
    scratchFrames_ = std::max<int>(have.samples, 256);
    scratch_ = std::make_unique<float[]>(static_cast<size_t>(scratchFrames_));
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::callback(void* self, unsigned char* stream, int len) {
    auto& a = *static_cast<SdlAudio*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    int frames = len / static_cast<int>(sizeof(int16_t));
    while (frames > 0) {
        const int n = std::min(frames, a.scratchFrames_);
        a.mixer_->mix(a.scratch_.get(), n);
        for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lrint(a.scratch_[i] * 32767.0f));
        out += n;
        frames -= n;
    }
}

// Without a device there is no mixer and every call does nothing.
SoundId SdlAudio::addSound(std::string_view, std::span<const float> samples, int sampleRate) {
    return mixer_ ? mixer_->addSound(samples, sampleRate) : -1;
}
VoiceId SdlAudio::play(SoundId sound, const PlayDesc& desc) {
    return mixer_ ? mixer_->play(sound, desc) : -1;
}
void SdlAudio::setVoice(VoiceId voice, double gain, double pitch) {
    if (mixer_) mixer_->setVoice(voice, gain, pitch);
}
void SdlAudio::stop(VoiceId voice) {
    if (mixer_) mixer_->stop(voice);
}
void SdlAudio::setMasterVolume(double volume) {
    volume_ = volume;
    if (mixer_) mixer_->setMasterVolume(volume);
}
void SdlAudio::setMuted(bool muted) {
    muted_ = muted;
    if (mixer_) mixer_->setMuted(muted);
}
void SdlAudio::setPaused(bool paused) {
    paused_ = paused;
    if (mixer_) mixer_->setPaused(paused);
}

}  // namespace platform::sdl
