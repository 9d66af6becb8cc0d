// The sockets probe of the web tests (tests/web/sockets.test.mjs): the page's WebSockets
// (platform/web/WebSockets.h) driven by the test through Module.ccall (probe_open, probe_send,
// probe_close, probe_drop, probe_held) and polled once a frame, as the game polls them; every event
// a socket gives lands in window.zoziSockets[n], n being what probe_open answered. Built beside the
// drawing probe into build/web/probe/, with the page sockets.html.
#include <emscripten.h>

#include <map>
#include <memory>

#include "net/Ending.h"
#include "platform/web/WebSockets.h"

namespace {

platform::web::WebSockets sockets;
std::map<int, std::unique_ptr<platform::ArenaSocket>> live;
int opened = 0;

// clang-format off
EM_JS(void, probe_event, (int n, int kind, const uint8_t* data, int size, int code, const char* reason,
                          const char* cause, int protocol), {
    const list = window.zoziSockets[n] || (window.zoziSockets[n] = []);
    const e = { kind: ['connected', 'message', 'closed'][kind] };
    if (kind === 1) e.data = Array.from(HEAPU8.subarray(data, data + size));
    if (kind === 2) {
        e.code = code;
        e.reason = UTF8ToString(reason);
        e.cause = UTF8ToString(cause);
        e.protocol = protocol;
    }
    list.push(e);
});
// The sockets the page's WebSocket library still holds: a connection let go of leaves none behind.
EM_JS(int, probe_library_sockets, (), {
    return WS.sockets.filter((s) => s).length;
});
// clang-format on

void pollAll() {
    for (auto& [n, socket] : live) {
        platform::SocketEvent e;
        while (socket->poll(e))
            probe_event(n, static_cast<int>(e.kind), e.data.data(), static_cast<int>(e.data.size()),
                        e.close.code, e.close.reason.c_str(), net::causeName(e.close.cause),
                        static_cast<int>(e.close.protocol));
    }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int probe_open(const char* url) {
    live[++opened] = sockets.open(url);
    return opened;
}

EMSCRIPTEN_KEEPALIVE void probe_send(int n, const uint8_t* data, int size) {
    if (auto it = live.find(n); it != live.end()) it->second->send({data, data + size});
}

EMSCRIPTEN_KEEPALIVE void probe_close(int n) {
    if (auto it = live.find(n); it != live.end()) it->second->close();
}

EMSCRIPTEN_KEEPALIVE int probe_held() {
    return probe_library_sockets();
}

// Lets go of the socket without a close, as a game leaving its match does.
EMSCRIPTEN_KEEPALIVE void probe_drop(int n) {
    live.erase(n);
}

}  // extern "C"

int main() {
    EM_ASM({ window.zoziSockets = {}; });
    emscripten_set_main_loop(pollAll, 0, 0);
}
