#pragma once
// Per-frame CPU timings for --stats and the benchmarks. The game marks where its simulation and its
// redraw start and end; the runtime adds GPU submission and collects the figures. Measuring uses the
// machine's steady clock and never feeds back into the game.
#include <chrono>
#include <vector>

namespace platform {

enum class FrameSection { Simulation, Redraw, Submit };

class Profiler {
  public:
    void begin(FrameSection s) {
        start_[index(s)] = std::chrono::steady_clock::now();
        used_[index(s)] = true;
    }
    void end(FrameSection s) {
        const auto d = std::chrono::steady_clock::now() - start_[index(s)];
        current_[index(s)] += std::chrono::duration<double, std::milli>(d).count();
    }
    // Runtime side: closes the frame and keeps its figures (every frame's, while the history is kept).
    void endFrame() {
        for (int i = 0; i < 3; ++i) {
            if (keepHistory_) samples_[i].push_back(current_[i]);
            last_[i] = current_[i];
            current_[i] = 0;
        }
    }
    // Every closed frame's figure in ms, oldest first; empty while the history is not kept.
    const std::vector<double>& samples(FrameSection s) const { return samples_[index(s)]; }
    // The figure of the last closed frame, ms.
    double last(FrameSection s) const { return last_[index(s)]; }
    // The history grows by a figure a frame, without bound: a run that does not report its figures
    // (the game without --stats) turns it off. On by default.
    void keepHistory(bool keep) { keepHistory_ = keep; }
    // Whether anyone has ever measured this section; figures of unmeasured sections are left out.
    bool used(FrameSection s) const { return used_[index(s)]; }

  private:
    static int index(FrameSection s) { return static_cast<int>(s); }
    std::chrono::steady_clock::time_point start_[3];
    double current_[3] = {0, 0, 0};
    double last_[3] = {0, 0, 0};
    bool keepHistory_ = true;
    bool used_[3] = {false, false, false};
    std::vector<double> samples_[3];
};

}  // namespace platform
