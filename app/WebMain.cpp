// The game in a browser: builds the web runtime, starts the game on it and hands the frames to the
// browser. Runs once the page has fetched the shipped files (shell/runtime.js).
//
// The page's address may carry what the desktop's --seed and --fixed-step give, for tests:
// ?seed=N (the game's random seed) and ?fixedStep=MS (every frame moves the clock by MS).
#include <emscripten.h>

#include <cstdio>
#include <exception>

#include "Zozi.h"
#include "app/GameState.h"
#include "platform/web/WebRuntime.h"

namespace {

// A number from the page's address, or -1 when the parameter is missing or not a number >= 0.
// clang-format off
EM_JS(double, zozi_url_number, (const char* name), {
    const text = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (text === null) return -1;
    if (!/^[0-9]+(\.[0-9]+)?$/.test(text)) {
        console.warn('ignored: ' + UTF8ToString(name) + '=' + text);
        return -1;
    }
    return Number(text);
});
// clang-format on

}  // namespace

int main() {
    EM_ASM({ Module.zozi.startMs = performance.now(); });
    try {
        const double seed = zozi_url_number("seed");
        const double step = zozi_url_number("fixedStep");
        // These live until the page goes: run() never returns, and nothing on this stack survives it.
        auto* runtime = new platform::web::WebRuntime({.fixedStepMs = step > 0 ? step : 0});
        auto* zozi = new Zozi(*runtime);
        zozi->seed = seed >= 0 ? static_cast<uint64_t>(seed)
                               : static_cast<uint64_t>(emscripten_get_now() * 1000.0) ^
                                     static_cast<uint64_t>(emscripten_random() * 4294967296.0) << 20;
        zozi->start();
        // The frame number is the runtime's own (WebRuntime::publishState).
        auto* state = new app::GameStateSource(*zozi, runtime->stage());
        runtime->publishState([state](char* out, size_t size) { return state->describe(0, out, size); });
        runtime->run({});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wrenlow-snake: %s\n", e.what());
        EM_ASM({ document.documentElement.dataset.failed = UTF8ToString($0); }, e.what());
        return 1;
    }
}
