#pragma once
// What Runtime::run() is asked to do and what it reports. Every backend runs the same frame
// (platform/common/FrameRunner.h):
//   1. deliver pending events (window, touches, activation) and the script's events of this frame;
//   2. under a fixed step, advance the manual clock by the step;
//   3. renderer.frame(stage width, stage height): the game's frame, then the drawing; then present;
//   4. profiler().endFrame().
// When the loop ends (window closed, quit requested, frame limit reached) the runtime fires the
// stage's deactivate listeners once more, even if the stage is already inactive, so the game flushes
// what it has pending before the process ends.
#include <cstdint>
#include <functional>
#include <optional>

namespace draw {
class Bitmap;
}

namespace platform {

struct InputScript;  // platform/common/InputScript.h

struct RunOptions {
    int64_t frames = 0;                   // stop after this many frames; 0: until quit
    const InputScript* script = nullptr;  // replayed input; not owned, outlives the run
    // When set, gets the last frame drawn, read back before it was presented (straight ARGB, opaque).
    // With a frame limit only the last frame is read back; without one, every frame is, as any frame
    // may turn out to be the last.
    std::function<void(const draw::Bitmap&)> lastFrame{};
};

struct RunResult {
    int64_t frames = 0;                  // frames run
    std::optional<double> firstFrameMs;  // process start to the first presented frame, when known
};

}  // namespace platform
