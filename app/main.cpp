// wrenlow-snake: reads the command line, builds the desktop runtime (a window, or SDL's offscreen
// driver with --headless, app/DesktopRuntime.h), starts the game on it and runs frames until the
// window closes or the frame limit is reached. Past the runtime's making, only the contract is used.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "app/AllocationCounter.h"
#include "app/CommandLine.h"
#include "app/DesktopRuntime.h"
#include "app/GameState.h"
#include "app/RunStats.h"
#include "platform/common/InputScript.h"
#include "platform/common/MessageText.h"
#include "platform/display/Renderer.h"
#include "platform/draw/Bitmap.h"
#include "platform/draw/Png.h"
#include "platform/runtime/Runtime.h"

// Sanitizer builds: list the suppressed system-library leaks only when asked, so the game's own output
// stays readable. The sanitizer runtime of GCC 12 guesses wrongly about some thread-local blocks the GL
// driver allocates, and its leak check at exit then crashes now and then ("Tracer caught signal 11")
// although nothing leaked; not following those blocks avoids it. Unused in other builds.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0:intercept_tls_get_addr=0";
}

namespace {

int badArguments(const std::string& message) {
    std::fprintf(stderr, "wrenlow-snake: %s\n(wrenlow-snake --help lists the options)\n", message.c_str());
    return 2;
}

uint64_t seedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// The renderer's figures of the run: draw calls, quads and uploaded bytes per frame.
void addRendererStats(nlohmann::ordered_json& j, const display::Renderer& renderer) {
    const auto& history = renderer.statsHistory();
    if (history.empty()) return;
    std::vector<double> calls, quads, bytes;
    for (const display::FrameStats& f : history) {
        calls.push_back(f.drawCalls);
        quads.push_back(f.quads);
        bytes.push_back(static_cast<double>(f.uploadBytes));
    }
    j["draw_calls_median"] = platform::percentile(calls, 50);
    j["draw_calls_max"] = *std::max_element(calls.begin(), calls.end());
    j["quads_median"] = platform::percentile(quads, 50);
    j["upload_bytes_median"] = platform::percentile(bytes, 50);
}

// Heap allocations of each frame, counted from the start of one frame to the start of the next.
class FrameAllocations {
  public:
    static constexpr size_t kWarmUpFrames = 600;  // start-up, the first match and its first growth

    void attach(display::Renderer& renderer) {
        starts_.reserve(1u << 16);
        alloc_counter::start();
        renderer.addEnterFrameListener([this] {
            // The list's own growth is counted out: it lands in the next frame's figure.
            const uint64_t now = alloc_counter::count() - own_;
            const bool grows = starts_.size() == starts_.capacity();
            starts_.push_back(now);
            own_ += grows;
        });
    }
    // A percentile over the frames after the warm-up; nothing when the run was not longer.
    std::optional<double> warm(double p) const {
        if (starts_.size() <= kWarmUpFrames + 1) return std::nullopt;
        std::vector<double> perFrame;
        for (size_t i = kWarmUpFrames; i + 1 < starts_.size(); ++i)
            perFrame.push_back(static_cast<double>(starts_[i + 1] - starts_[i]));
        return platform::percentile(perFrame, p);
    }

  private:
    std::vector<uint64_t> starts_;
    uint64_t own_ = 0;  // allocations made by growing `starts_`
};

// --state-file: the game's state (GameState.h) as of the last frame run, written to FILE.new and
// renamed over FILE, so a reader never sees half a line.
class StateFile {
  public:
    StateFile(std::string path, const Zozi& zozi, platform::Stage& stage)
        : path_(std::move(path)), next_(path_ + ".new"), state_(zozi, stage) {}

    // From the start of each frame: the frames before it are done.
    void attach(display::Renderer& renderer) {
        renderer.addEnterFrameListener([this] { write(frames_++); });
    }
    bool write(int64_t frame) {
        char text[2048];  // a state line with the online fields and a long message
        const size_t n = state_.describe(frame, text, sizeof text);
        FILE* f = std::fopen(next_.c_str(), "w");
        if (!f) return false;
        const bool ok = std::fwrite(text, 1, n, f) == n && std::fputc('\n', f) != EOF;
        return std::fclose(f) == 0 && ok && std::rename(next_.c_str(), path_.c_str()) == 0;
    }

  private:
    std::string path_, next_;
    app::GameStateSource state_;
    int64_t frames_ = 0;
};

// --state-log: a line a frame appended to FILE, the game's state (GameState.h) with the game clock of
// the frame that made it and the platform time its online match moved on at (-1 without one) first
// ({"clock_ms":1234.5,"online_ms":1236.1,"frame":...}), so a test can follow every frame.
class StateLog {
  public:
    StateLog(FILE* file, const Zozi& zozi, platform::Stage& stage)
        : file_(file), zozi_(zozi), state_(zozi, stage) {}
    ~StateLog() { std::fclose(file_); }
    StateLog(const StateLog&) = delete;
    StateLog& operator=(const StateLog&) = delete;

    void attach(display::Renderer& renderer) {
        renderer.addEnterFrameListener([this] { write(frames_++); });
    }
    void write(int64_t frame) {
        char text[2048];  // a state line with the online fields and a long message
        if (state_.describe(frame, text, sizeof text) == 0) return;
        const double clock = zozi_.main ? static_cast<double>(zozi_.main->ctm) : 0.0;
        const double online = zozi_.main ? static_cast<double>(zozi_.main->online_mtm) : -1.0;
        std::fprintf(file_, "{\"clock_ms\":%.3f,\"online_ms\":%.3f,%s\n", clock, online, text + 1);
        std::fflush(file_);
    }

  private:
    FILE* file_;
    const Zozi& zozi_;
    app::GameStateSource state_;
    int64_t frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe on standard output (the game piped into `head`) is a failed write, not the end.
    signal(SIGPIPE, SIG_IGN);
    const platform::CommandLineResult parsed = platform::parseCommandLine({argv + 1, argv + argc});
    if (!parsed.ok()) return badArguments(parsed.error);
    const platform::CommandLine& o = parsed.options;
    if (o.help) {
        std::fputs(platform::commandLineUsage().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("wrenlow-snake %s\n", ZOZI_VERSION);
        return 0;
    }

    platform::InputScript script;
    if (o.inputFile) {
        platform::InputScriptResult read = platform::readInputScriptFile(*o.inputFile);
        if (!read.ok()) return badArguments("--input: " + read.error);
        script = std::move(read.script);
    }

    try {
        const std::unique_ptr<platform::Runtime> made = app::makeDesktopRuntime(o);
        platform::Runtime& runtime = *made;
        Zozi zozi(runtime);
        zozi.seed = o.seed.value_or(seedFromClock());
        if (o.server) zozi.arena_server = *o.server;
        zozi.start();
        // Every frame's figures are kept only for --stats: kept, they grow by a few dozen bytes a frame.
        runtime.profiler().keepHistory(o.stats);
        if (runtime.renderer()) runtime.renderer()->keepStatsHistory(o.stats);
        std::optional<StateFile> stateFile;
        if (o.stateFile) {
            stateFile.emplace(*o.stateFile, zozi, runtime.stage());
            if (!stateFile->write(0)) {
                std::fprintf(stderr, "wrenlow-snake: --state-file: cannot write '%s'\n",
                             o.stateFile->c_str());
                return 2;
            }
            if (runtime.renderer()) stateFile->attach(*runtime.renderer());
        }
        std::optional<StateLog> stateLog;
        if (o.stateLog) {
            FILE* f = std::fopen(o.stateLog->c_str(), "a");
            if (!f) {
                std::fprintf(stderr, "wrenlow-snake: --state-log: cannot write '%s'\n",
                             platform::shownText(*o.stateLog, 240).c_str());
                return 2;
            }
            stateLog.emplace(f, zozi, runtime.stage());
            if (runtime.renderer()) stateLog->attach(*runtime.renderer());
        }
        FrameAllocations allocations;
        if (o.stats && runtime.renderer()) allocations.attach(*runtime.renderer());
        draw::Bitmap lastFrame;
        platform::RunOptions run{.frames = o.frames, .script = o.inputFile ? &script : nullptr};
        if (o.screenshot) run.lastFrame = [&lastFrame](const draw::Bitmap& b) { lastFrame = b; };
        const platform::RunResult result = runtime.run(run);
        if (stateFile) stateFile->write(result.frames);
        // What is still unsaved gets one more try; a change that is lost is said, and the status tells.
        const bool saved = runtime.stores().saveAtQuit();
        if (o.screenshot && !draw::writePng(lastFrame, *o.screenshot)) {
            std::fprintf(stderr, "wrenlow-snake: --screenshot: cannot write '%s'%s\n",
                         platform::shownText(*o.screenshot, 240).c_str(),
                         lastFrame.empty() ? " (no frame was drawn)" : "");
            return 1;
        }
        if (o.stats) {
            // The runtime's and the renderer's figures, and the world's as the run left it.
            auto j = nlohmann::ordered_json::parse(platform::runStatsJson(result, runtime.profiler()));
            if (const display::Renderer* r = runtime.renderer()) addRendererStats(j, *r);
            if (const auto a = allocations.warm(50)) j["allocs_per_frame_median"] = *a;
            // A frame that takes a snapshot is one in two at 60 frames a second, one in ten at 300.
            if (const auto a = allocations.warm(99)) j["allocs_per_frame_p99"] = *a;
            if (zozi.main) {
                j["snakes"] = zozi.main->snakes.size();
                if (zozi.main->snake) j["player_points"] = zozi.main->snake->sct;
            }
            std::fflush(stdout);
            std::printf("%s\n", j.dump().c_str());
        }
        if (!saved) return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wrenlow-snake: %s\n", e.what());
        return 1;
    }
    return 0;
}
