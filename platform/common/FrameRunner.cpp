#include "platform/common/FrameRunner.h"

#include <chrono>

#include "platform/display/Renderer.h"

namespace platform {
namespace {
const auto kProgramStart = std::chrono::steady_clock::now();
}

double msSinceProgramStart() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProgramStart)
        .count();
}

bool FrameRunner::frame(FrameBackend& backend, const FrameParts& parts) {
    if (!backend.deliverEvents()) return false;
    player_.dispatchUpTo(result_.frames, parts.stage);
    if (parts.stepClock) parts.stepClock->advance(parts.stepMs);
    lastDrawn_ = false;
    if (parts.renderer) {
        // With a frame limit only the last frame is read back; without one, every frame is.
        if (options_.lastFrame && (options_.frames <= 0 || result_.frames + 1 >= options_.frames))
            parts.renderer->requestReadback(options_.lastFrame);
        lastDrawn_ = parts.renderer->frame(parts.stage.width(), parts.stage.height());
    }
    const bool newPicture = lastDrawn_ || !parts.renderer;
    backend.present(newPicture);
    // The first frame counts once it is on the screen.
    if (!result_.firstFrameMs && newPicture) result_.firstFrameMs = msSinceProgramStart();
    parts.profiler.endFrame();
    ++result_.frames;
    return true;
}

}  // namespace platform
