// The game in a browser: builds the web runtime, starts the game on it and hands the frames to the
// browser. Runs once the page has fetched the shipped files (shell/runtime.js).
#include <emscripten.h>

#include <cstdio>
#include <exception>

#include "Zozi.h"
#include "platform/web/WebRuntime.h"

int main() {
    EM_ASM({ Module.zozi.startMs = performance.now(); });
    try {
        // Both live until the page goes: run() never returns, and nothing on this stack survives it.
        auto* runtime = new platform::web::WebRuntime();
        auto* zozi = new Zozi(*runtime);
        zozi->seed = static_cast<uint64_t>(emscripten_get_now() * 1000.0) ^
                     static_cast<uint64_t>(emscripten_random() * 4294967296.0) << 20;
        zozi->start();
        runtime->run({});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wrenlow-snake: %s\n", e.what());
        EM_ASM({ document.documentElement.dataset.failed = UTF8ToString($0); }, e.what());
        return 1;
    }
}
