#pragma once
// The frame of every runtime, written once. A backend supplies its events and its present; the
// runner does the rest, in this order:
//   1. the backend's pending events (window, touches, keys, activation);
//   2. the input script's events of this frame;
//   3. under a fixed step, the manual clock moves on by the step;
//   4. renderer.frame(stage width, stage height): the game's frame, then the drawing (with the last
//      frame read back when the run asks for it), unless the picture would be the same as the last;
//   5. the backend's present, told whether there is a new picture;
//   6. the profiler closes the frame.
#include <cstdint>
#include <optional>

#include "platform/common/InputScript.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Profiler.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/Stage.h"

namespace display {
class Renderer;
}

namespace platform {

// What a backend does in its part of a frame.
class FrameBackend {
  public:
    virtual ~FrameBackend() = default;
    // Delivers the system's pending events to the stage. False: the run ends here (the window was
    // closed, a quit was requested), before this frame.
    virtual bool deliverEvents() = 0;
    // Ends the frame on the screen. `newPicture`: the renderer drew (or there is no renderer, and the
    // display shows whatever it holds); false when the renderer left the last picture as it was.
    virtual void present(bool newPicture) = 0;
};

// The runtime's pieces a frame drives.
struct FrameParts {
    Stage& stage;
    Profiler& profiler;
    display::Renderer* renderer = nullptr;  // null: no game frame and nothing drawn (none made yet)
    ManualClock* stepClock = nullptr;       // set: moved on by stepMs every frame
    double stepMs = 0;
};

// The frames of one run (RunLoop.h): its frame limit, its script, its readback of the last frame.
class FrameRunner {
  public:
    explicit FrameRunner(const RunOptions& options) : options_(options), player_(options.script) {}

    // Runs one frame; false when the backend's events ended the run (nothing of the frame ran).
    bool frame(FrameBackend& backend, const FrameParts& parts);
    // The frame limit is reached.
    bool done() const { return options_.frames > 0 && result_.frames >= options_.frames; }
    const RunResult& result() const { return result_; }
    // The renderer drew in the last frame (false without a renderer).
    bool lastFrameDrawn() const { return lastDrawn_; }

  private:
    const RunOptions& options_;
    ScriptPlayer player_;
    RunResult result_;
    bool lastDrawn_ = false;
};

// Milliseconds since the program started (taken when its static data was set up, before main).
double msSinceProgramStart();

}  // namespace platform
