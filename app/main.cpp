// wrenlow-snake: reads the command line, builds the desktop runtime (a window, or SDL's offscreen
// driver with --headless), starts the game on it and runs frames until the window closes or the
// frame limit is reached.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/runtime/CommandLine.h"
#include "platform/runtime/InputScript.h"
#include "platform/runtime/RunStats.h"
#include "platform/sdl/SdlRuntime.h"

namespace {

int badArguments(const std::string& message) {
    std::fprintf(stderr, "wrenlow-snake: %s\n(wrenlow-snake --help lists the options)\n", message.c_str());
    return 2;
}

uint64_t seedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace

int main(int argc, char** argv) {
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
        std::ifstream in(*o.inputFile);
        if (!in) return badArguments("--input: cannot read '" + *o.inputFile + "'");
        platform::InputScriptResult read = platform::parseInputScript(in);
        if (!read.ok()) return badArguments("--input: " + *o.inputFile + ": " + read.error);
        script = std::move(read.script);
    }

    try {
        platform::sdl::SdlRuntime runtime({.width = o.width,
                                           .height = o.height,
                                           .fullscreen = o.fullscreen,
                                           .headless = o.headless,
                                           .dataDir = o.dataDir,
                                           .fixedStepMs = o.fixedStepMs,
                                           .offline = o.offline});
        Zozi zozi(runtime);
        zozi.seed = o.seed.value_or(seedFromClock());
        zozi.start();
        const platform::RunResult result =
            runtime.run({.frames = o.frames, .script = o.inputFile ? &script : nullptr});
        if (o.stats) {
            // The runtime's figures, and the world's as the run left it.
            nlohmann::ordered_json stats =
                nlohmann::ordered_json::parse(platform::runStatsJson(result, runtime.profiler()));
            if (zozi.main) {
                stats["snakes"] = zozi.main->snakes.size();
                if (zozi.main->snake) stats["player_points"] = zozi.main->snake->sct;
            }
            std::fflush(stdout);
            std::printf("%s\n", stats.dump().c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wrenlow-snake: %s\n", e.what());
        return 1;
    }
    return 0;
}
