/*
 * Mixes mono sounds into a buffer of floats, with gain and pitch per voice, a master volume and a
 * limiter. play(), setVoice() and stop() put commands into a lock-free ring that the mixing thread
 * empties in mix(); only that thread touches the voices. The ring works for one writer and one
 * reader, so those calls must come from a single thread. Volume, mute and pause bypass it as
 * atomics, since just their latest value counts.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

// The floor of 1000 keeps the divisions finite. At 48000 Hz, glide_ is 1/384 and release_ 1/3840
// per frame.
Mixer::Mixer(int outputRate)
    : rate_(std::max(outputRate, 1000)),
      glide_(1.0f / (0.008f * static_cast<float>(rate_))),      // a full swing in 8 ms
      release_(1.0f / (0.080f * static_cast<float>(rate_))) {}  // the limiter lets go over 80 ms

// Publishes the count last, with release, so the mixing thread sees complete samples. A published
// slot is not written again, as voices point into it.
SoundId Mixer::addSound(std::span<const float> samples, int sampleRate) {
    const int n = soundCount_.load(std::memory_order_relaxed);
    if (n >= kSounds || sampleRate <= 0) return -1;
    sounds_[static_cast<size_t>(n)].samples.assign(samples.begin(), samples.end());
    sounds_[static_cast<size_t>(n)].rate = sampleRate;
    soundCount_.store(n + 1, std::memory_order_release);
    return n;
}

// The counters wrap, yet unsigned subtraction still gives the fill: head 2 minus tail 4294967295
// is 3. For slots to follow on across the wrap, kCommands must divide 2^32.
bool Mixer::push(const Command& c) {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kCommands) return false;
    ring_[head % kCommands] = c;
    head_.store(head + 1, std::memory_order_release);
    return true;
}

// An id means the command was queued, not that it will sound: start() may find no voice for it.
VoiceId Mixer::play(SoundId sound, const PlayDesc& desc) {
    if (sound < 0 || sound >= soundCount_.load(std::memory_order_relaxed)) return -1;
    const VoiceId id = nextVoice_;
    if (!push({.kind = Command::Kind::Play,
               .voice = id,
               .sound = sound,
               .gain = static_cast<float>(std::clamp(desc.gain, 0.0, 1.0)),
               .pitch = static_cast<float>(std::clamp(desc.pitch, 0.25, 4.0)),
               .loop = desc.loop}))
        return -1;
    // Wraps to 0, since -1 marks a free voice.
    nextVoice_ = nextVoice_ == INT32_MAX ? 0 : nextVoice_ + 1;
    return id;
}

void Mixer::setVoice(VoiceId voice, double gain, double pitch) {
    // -1 would match a free voice in find().
    if (voice < 0) return;
    push({.kind = Command::Kind::Set,
          .voice = voice,
          .gain = static_cast<float>(std::clamp(gain, 0.0, 1.0)),
          .pitch = static_cast<float>(std::clamp(pitch, 0.25, 4.0))});
}

void Mixer::stop(VoiceId voice) {
    if (voice >= 0) push({.kind = Command::Kind::Stop, .voice = voice});
}

void Mixer::setMasterVolume(double volume) {
    volume_.store(static_cast<float>(std::clamp(volume, 0.0, 1.0)), std::memory_order_relaxed);
}
void Mixer::setMuted(bool muted) {
    muted_.store(muted, std::memory_order_relaxed);
}
void Mixer::setPaused(bool paused) {
    paused_.store(paused, std::memory_order_relaxed);
}

// ---- the mixing thread ----

double Mixer::stepFor(const Sound& s, float pitch) const {
    // Samples to advance per output frame: 24000 Hz at pitch 1 into 48000 Hz gives 0.5.
    return static_cast<double>(pitch) * s.rate / rate_;
}

Mixer::Voice* Mixer::find(VoiceId id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

void Mixer::start(const Command& c) {
    if (c.sound >= soundCount_.load(std::memory_order_acquire)) return;
    const Sound& s = sounds_[static_cast<size_t>(c.sound)];
    if (s.samples.empty()) return;
    // A free voice, or else the quietest one-shot: a loop is never cut off by a pop.
    Voice* slot = nullptr;
    // The present gain is compared, not the target. A replaced voice's id disappears, so later
    // commands for it find nothing. If all voices loop, the new sound is dropped.
    for (Voice& v : voices_) {
        if (v.id == -1) {
            slot = &v;
            break;
        }
        if (!v.loop && (!slot || v.gain < slot->gain)) slot = &v;
    }
    if (!slot) return;
    *slot = Voice{.id = c.voice,
                  .sound = &s,
                  .pos = 0,
                  .step = stepFor(s, c.pitch),
                  .gain = c.gain,
                  .target = c.gain,
                  .loop = c.loop};
}

void Mixer::drainCommands() {
    // Read once: commands pushed later wait for the next mix(). The tail is stored after the loop,
    // so push() cannot overwrite a command still being read.
    const uint32_t head = head_.load(std::memory_order_acquire);
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    for (; tail != head; ++tail) {
        const Command& c = ring_[tail % kCommands];
        switch (c.kind) {
            case Command::Kind::Play:
                start(c);
                break;
            case Command::Kind::Set:
                // A new target would keep a stopping voice from fading to zero.
                if (Voice* v = find(c.voice); v && !v->stopping) {
                    v->target = c.gain;
                    v->step = stepFor(*v->sound, c.pitch);
                }
                break;
            case Command::Kind::Stop:
                if (Voice* v = find(c.voice)) {
                    v->target = 0;
                    v->stopping = true;
                }
                break;
        }
    }
    tail_.store(tail, std::memory_order_release);
}

void Mixer::mix(float* out, int frames) {
    // Only what was sounding fades with the master gain: with no voice at work before this call there
    // is nothing to fade, so a mute (or pause) that came with a sound's start keeps that sound silent.
    const bool wasQuiet =
        std::all_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.id == -1; });
    drainCommands();
    // Muted voices run on in silence; a pause holds them once the master gain has reached 0.
    const bool paused = paused_.load(std::memory_order_relaxed);
    const float wanted =
        paused || muted_.load(std::memory_order_relaxed) ? 0.0f : volume_.load(std::memory_order_relaxed);

    if (wasQuiet) master_ = wanted;
    std::fill(out, out + frames, 0.0f);
    // Paused and faded out: the voices hold their place until the game comes back.
    const bool hold = paused && master_ == 0;
    int active = 0;
    for (Voice& v : voices_) {
        if (v.id == -1) continue;
        if (hold) {
            ++active;
            continue;
        }
        const std::vector<float>& data = v.sound->samples;
        const double size = static_cast<double>(data.size());
        for (int i = 0; i < frames; ++i) {
            if (v.pos >= size) {
                if (!v.loop) {
                    v.id = -1;
                    break;
                }
                // Keeps the overshoot so the loop stays in time: size 100 and position 100.4 give
                // 0.4. start() refuses empty sounds, so the size is not zero.
                v.pos = std::fmod(v.pos, size);
            }
            // Linear interpolation: position 2.25 between samples 0.4 and 0.8 gives 0.5. The last
            // sample leads into the first for a loop, else into silence.
            const auto k = static_cast<size_t>(v.pos);
            const float frac = static_cast<float>(v.pos - static_cast<double>(k));
            const float a = data[k];
            const float b = k + 1 < data.size() ? data[k + 1] : (v.loop ? data[0] : 0.0f);
            out[i] += (a + (b - a) * frac) * v.gain;
            v.pos += v.step;
            // min and max land exactly on the target, so the comparison with 0 below is met.
            if (v.gain < v.target)
                v.gain = std::min(v.target, v.gain + glide_);
            else if (v.gain > v.target)
                v.gain = std::max(v.target, v.gain - glide_);
            if (v.stopping && v.gain == 0) {
                v.id = -1;
                break;
            }
        }
        if (v.id != -1) ++active;
    }
    active_.store(active, std::memory_order_relaxed);

    // The master gain glides, then the limiter: instant attack, so no sample passes the ceiling.
    for (int i = 0; i < frames; ++i) {
        if (master_ < wanted)
            master_ = std::min(wanted, master_ + glide_);
        else if (master_ > wanted)
            master_ = std::max(wanted, master_ - glide_);
        // A sample at twice the ceiling pulls the gain to 0.5 at once; at 48000 Hz it takes 1920
        // frames, 40 ms, to return to 1. The final clamp absorbs rounding.
        const float x = out[i] * master_;
        const float mag = std::fabs(x);
        const float need = mag > kCeiling ? kCeiling / mag : 1.0f;
        limiterGain_ = std::min({1.0f, limiterGain_ + release_, need});
        out[i] = std::clamp(x * limiterGain_, -kCeiling, kCeiling);
    }
}

}  // namespace platform::audio
