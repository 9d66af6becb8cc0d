// The game in a browser: builds the web runtime, starts the game on it and hands the frames to the
// browser. Runs once the page has fetched the shipped files (shell/runtime.js).
//
// The page's address may carry what the desktop's --seed, --fixed-step and --server give:
// ?seed=N (the game's random seed), ?fixedStep=MS (every frame moves the clock by MS) and
// ?server=ws://HOST:PORT (the arena server "MultiPlayer Game" joins; wss:// from a secure page), or
// ?server=http://HOST:PORT (a lobby that hands out arenas; https:// from a secure page).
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
    if (!/^[0-9]+([.][0-9]+)?$/.test(text)) {
        console.warn('ignored: ' + UTF8ToString(name) + '=' + text);
        return -1;
    }
    return Number(text);
});

// The page's ?server=, or "" when it is missing or not a ws://, wss://, http:// or https:// address.
EM_JS(int, zozi_url_server, (char* out, int size), {
    const text = new URLSearchParams(location.search).get('server');
    if (text === null) return 0;
    let ok = false;
    try {
        const u = new URL(text);
        ok = ['ws:', 'wss:', 'http:', 'https:'].includes(u.protocol) && u.host.length > 0 && !u.hash &&
             !u.username && !u.password;
    } catch (e) {
    }
    if (!ok || lengthBytesUTF8(text) >= size) {
        console.warn('ignored: server=' + text);
        return 0;
    }
    stringToUTF8(text, out, size);
    return 1;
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
        char server[1024] = {};
        if (zozi_url_server(server, sizeof server)) zozi->arena_server = server;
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
