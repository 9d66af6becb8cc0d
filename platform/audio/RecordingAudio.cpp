/*
 * Turns playback requests into a list of events, each given the sound's name and, for Play and
 * Set, the level at that moment. Sound ids are indexes into sounds_, voice ids come from a
 * counter, and voices_ ties the two together so that a later Set or Stop can be named. The level
 * uses the volume, mute and pause state at the call, so changing them afterwards does not alter
 * events already recorded.
 */
#include "platform/audio/RecordingAudio.h"

namespace platform::audio {

bool RecordingAudio::open() {
    opened_ = true;
    return true;
}

SoundId RecordingAudio::addSound(std::string_view name, std::span<const float> samples, int sampleRate) {
    sounds_.push_back({std::string(name), {samples.begin(), samples.end()}, sampleRate});
    return static_cast<SoundId>(sounds_.size() - 1);
}

VoiceId RecordingAudio::play(SoundId sound, const PlayDesc& desc) {
    // A bad sound id leaves no trace: no event is recorded and no voice number is used up.
    if (sound < 0 || static_cast<size_t>(sound) >= sounds_.size()) return -1;
    const VoiceId v = nextVoice_++;
    voices_.emplace_back(v, sound);
    events_.push_back({.kind = AudioEvent::Kind::Play,
                       .sound = sounds_[static_cast<size_t>(sound)].name,
                       .voice = v,
                       .gain = desc.gain,
                       .pitch = desc.pitch,
                       .loop = desc.loop,
                       .level = level(desc.gain)});
    return v;
}

void RecordingAudio::setVoice(VoiceId voice, double gain, double pitch) {
    events_.push_back({.kind = AudioEvent::Kind::Set,
                       .sound = nameOfVoice(voice),
                       .voice = voice,
                       .gain = gain,
                       .pitch = pitch,
                       .level = level(gain)});
}

void RecordingAudio::stop(VoiceId voice) {
    events_.push_back({.kind = AudioEvent::Kind::Stop, .sound = nameOfVoice(voice), .voice = voice});
}

const RecordingAudio::Sound* RecordingAudio::sound(std::string_view name) const {
    for (const Sound& s : sounds_)
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<std::string> RecordingAudio::played() const {
    std::vector<std::string> names;
    for (const AudioEvent& e : events_)
        if (e.kind == AudioEvent::Kind::Play) names.push_back(e.sound);
    return names;
}

// Stopped voices are still found, because entries stay in voices_ after a stop; an id that play
// never handed out gives an empty name.
std::string RecordingAudio::nameOfVoice(VoiceId voice) const {
    for (const auto& [v, s] : voices_)
        if (v == voice) return sounds_[static_cast<size_t>(s)].name;
    return {};
}

}  // namespace platform::audio
