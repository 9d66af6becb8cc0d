#pragma once
// When the next frame of a window may start, so that a window never shows more frames than its
// display's refresh rate. Presenting may wait for the display (vsync) or not: some drivers accept a
// swap interval and return at once all the same. A presented frame whose swap took less than half a
// refresh did not wait, and is paced with the clock; when most of kWindow frames in a row are like
// that, the pacer stops trusting the swap. Frames that present nothing (an unchanged picture) are
// always paced with the clock. Times are milliseconds of one clock.
#include <algorithm>

namespace platform {

class FramePacer {
  public:
    FramePacer(double periodMs, bool vsync) : period_(periodMs > 0 ? periodMs : 1000.0 / 60), vsync_(vsync) {}

    void setPeriod(double periodMs) {
        if (periodMs > 0) period_ = periodMs;
    }
    bool trustsVsync() const { return vsync_; }

    // Called when a frame is done, at `nowMs`; `presented` when it was put on the screen. Returns when
    // the next frame may start (`nowMs` or later).
    double frameDone(double nowMs, bool presented) {
        const double took = nowMs - lastStart_;  // since this frame was let start, its swap included
        if (presented && vsync_) {
            const bool waited = took >= period_ / 2;
            ++seen_;
            if (!waited) ++fast_;
            if (seen_ == kWindow) {
                if (fast_ * 2 > seen_) vsync_ = false;  // most swaps did not wait: pace by the clock
                seen_ = fast_ = 0;
            }
            if (vsync_ && waited) {
                // The swap returned at the display's refresh; the next one waits for the next refresh.
                start_ = nowMs;
                return lastStart_ = nowMs;
            }
        }
        // One frame a period; after a stall (more than a period late) the schedule starts again now,
        // rather than running frames back to back to catch up.
        start_ += period_;
        if (start_ < nowMs - period_) start_ = nowMs;
        return lastStart_ = std::max(start_, nowMs);
    }

  private:
    static constexpr int kWindow = 30;
    double period_;
    bool vsync_;
    double start_ = 0;         // when the present frame was due to start
    double lastStart_ = -1e9;  // when the present frame was let start
    int seen_ = 0, fast_ = 0;  // presented frames judged in this window, and those whose swap did not wait
};

}  // namespace platform
