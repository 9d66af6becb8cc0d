/*
 * Hands out sound and voice numbers in C++ and keeps samples, context and playing nodes in one
 * page object that the JS helpers share. open() has to come first, because the other helpers use
 * that object without testing for it. Samples are stored raw and become an audio buffer at their
 * first play, since making one needs the context. A voice that has ended or never started is not
 * in the page's map, so later calls with its number do nothing.
 */
#include "platform/web/WebAudio.h"

#include <emscripten.h>

#include <algorithm>
#include <string>

namespace platform::web {
namespace {

// clang-format off
EM_JS(void, zozi_audio_prepare, (), {
    if (Module.zoziAudio) return;
    const a = Module.zoziAudio = {
        ctx: null, master: null, analyser: null, sounds: [], buffers: [], voices: new Map(),
        volume: 1, muted: false, paused: false, plays: 0,
        // The loudest sample the analyser saw in its last window, 0 .. 1.
        peak() {
            if (!a.analyser) return 0;
            const d = new Float32Array(a.analyser.fftSize);
            a.analyser.getFloatTimeDomainData(d);
            let p = 0;
            for (const x of d) p = Math.max(p, Math.abs(x));
            return p;
        },
        level() { return a.muted || a.paused ? 0 : a.volume; },
        applyMaster() {
            // Glides with a 10 ms time constant, as a jump in gain would click. Before there is a
            // context nothing is set here; wake() starts the master at level(), so an earlier
            // volume or mute still counts.
            if (a.master) a.master.gain.setTargetAtTime(a.level(), a.ctx.currentTime, 0.01);
        },
        // Made inside the gesture's handler, as browsers require; later gestures wake a suspended one.
        wake() {
            if (!a.ctx) {
                const AC = window.AudioContext || window.webkitAudioContext;
                if (!AC) return;
                a.ctx = new AC();
                a.master = a.ctx.createGain();
                a.master.gain.value = a.level();
                const limiter = a.ctx.createDynamicsCompressor();
                limiter.threshold.value = -3;
                limiter.knee.value = 0;
                limiter.ratio.value = 20;
                limiter.attack.value = 0.001;
                limiter.release.value = 0.08;
                a.analyser = a.ctx.createAnalyser();
                // The window peak() looks at: 2048 samples, about 43 ms at 48000 Hz.
                a.analyser.fftSize = 2048;
                a.master.connect(limiter);
                limiter.connect(a.analyser);
                a.analyser.connect(a.ctx.destination);
            }
            // A gesture during a pause must not restart the sound; zozi_audio_pause resumes the
            // context when the pause ends.
            if (a.ctx.state === 'suspended' && !a.paused) a.ctx.resume();
        },
        buffer(id) {
            // Built once per sound and shared by its voices; a source node plays only once, but
            // its buffer can serve many.
            if (!a.buffers[id]) {
                const s = a.sounds[id];
                const b = a.ctx.createBuffer(1, s.data.length, s.rate);
                b.copyToChannel(s.data, 0);
                a.buffers[id] = b;
            }
            return a.buffers[id];
        },
    };
    for (const type of ['touchend', 'pointerup', 'mousedown', 'keydown'])
        window.addEventListener(type, () => a.wake(), { capture: true, passive: true });
});
// slice() copies the samples out of the wasm heap, so the caller may free them afterwards. The
// shift turns a byte address into an index of 4-byte floats.
EM_JS(void, zozi_audio_add, (int id, const float* samples, int count, int rate), {
    Module.zoziAudio.sounds[id] = { data: HEAPF32.slice(samples >> 2, (samples >> 2) + count), rate: rate };
});
EM_JS(void, zozi_audio_play, (int sound, int voice, double gain, double pitch, int loop), {
    const a = Module.zoziAudio;
    if (!a.ctx || a.ctx.state !== 'running' || !a.sounds[sound]) return;
    const src = a.ctx.createBufferSource();
    src.buffer = a.buffer(sound);
    src.loop = !!loop;
    src.playbackRate.value = pitch;
    const g = a.ctx.createGain();
    g.gain.value = gain;
    src.connect(g);
    g.connect(a.master);
    a.voices.set(voice, { src: src, gain: g });
    src.onended = () => { a.voices.delete(voice); g.disconnect(); };
    src.start();
    ++a.plays;
});
EM_JS(void, zozi_audio_set, (int voice, double gain, double pitch), {
    const a = Module.zoziAudio, v = a.voices.get(voice);
    if (!v) return;
    v.gain.gain.setTargetAtTime(gain, a.ctx.currentTime, 0.01);
    v.src.playbackRate.setTargetAtTime(pitch, a.ctx.currentTime, 0.01);
});
// The voice leaves the map first, so a later setVoice cannot undo the fade. With an 8 ms time
// constant, about 0.2% of the gain is left when the source stops at 50 ms.
EM_JS(void, zozi_audio_stop, (int voice), {
    const a = Module.zoziAudio, v = a.voices.get(voice);
    if (!v) return;
    a.voices.delete(voice);
    // A short fade, then the end: no click.
    v.gain.gain.setTargetAtTime(0, a.ctx.currentTime, 0.008);
    v.src.stop(a.ctx.currentTime + 0.05);
});
EM_JS(void, zozi_audio_master, (double volume, int muted), {
    const a = Module.zoziAudio;
    a.volume = volume;
    a.muted = !!muted;
    a.applyMaster();
});
EM_JS(void, zozi_audio_pause, (int paused), {
    const a = Module.zoziAudio;
    a.paused = !!paused;
    a.applyMaster();
    // Suspended, the context holds every voice where it is until it resumes.
    if (a.ctx) paused ? a.ctx.suspend() : a.ctx.resume();
});
// clang-format on

}  // namespace

bool WebAudio::open() {
    zozi_audio_prepare();
    return true;
}

SoundId WebAudio::addSound(std::string_view, std::span<const float> samples, int sampleRate) {
    // Numbers run from 0 without gaps, which lets play() check a sound by range alone.
    const SoundId id = nextSound_++;
    zozi_audio_add(id, samples.data(), static_cast<int>(samples.size()), sampleRate);
    return id;
}

VoiceId WebAudio::play(SoundId sound, const PlayDesc& desc) {
    if (sound < 0 || sound >= nextSound_) return -1;
    // The number is used up and returned even when the page drops the sound, so it does not prove
    // that anything is heard. The -1 for an unknown sound is ignored by setVoice() and stop().
    const VoiceId v = nextVoice_++;
    zozi_audio_play(sound, v, std::clamp(desc.gain, 0.0, 1.0), std::clamp(desc.pitch, 0.25, 4.0), desc.loop);
    return v;
}

void WebAudio::setVoice(VoiceId voice, double gain, double pitch) {
    if (voice >= 0) zozi_audio_set(voice, std::clamp(gain, 0.0, 1.0), std::clamp(pitch, 0.25, 4.0));
}

void WebAudio::stop(VoiceId voice) {
    if (voice >= 0) zozi_audio_stop(voice);
}

void WebAudio::setMasterVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    // The page works out the level from both values, so both are sent each time. Muting keeps the
    // volume: at 0.5 the level goes to 0 and returns to 0.5.
    zozi_audio_master(volume_, muted_);
}

void WebAudio::setMuted(bool muted) {
    muted_ = muted;
    zozi_audio_master(volume_, muted_);
}

void WebAudio::setPaused(bool paused) {
    zozi_audio_pause(paused);
}

}  // namespace platform::web
