#include "platform/web/WebSockets.h"

#include <emscripten/websocket.h>

#include <deque>

#include "net/Protocol.h"

namespace platform::web {
namespace {

// The limits of the desktop's client (net/transport/WsClient.h), so a server sees the same clients.
constexpr size_t kMaxMessageBytes = net::kMaxServerMessageBytes;
constexpr size_t kMaxQueuedBytes = 1 << 20;    // handed to the browser and not yet sent
constexpr size_t kMaxPendingBytes = 16 << 20;  // received and not yet polled
constexpr uint16_t kNormal = 1000, kAbnormal = 1006;

// The page's WebSocket constructor throws on an address it will not dial (one it cannot parse, a port
// it blocks, ws:// from a secure page); thrown through the game's frame, that would stop the page's
// frame loop. This makes the socket through the library's own function, inside a try: 0 and the
// browser's words in `why` when it threw. (The function is in the page's script:
// DEFAULT_LIBRARY_FUNCS_TO_INCLUDE in web.cmake.)
// clang-format off
EM_JS(int, zozi_socket_new, (EmscriptenWebSocketCreateAttributes* attributes, char* why, int size), {
    try {
        return _emscripten_websocket_new(attributes);
    } catch (e) {
        stringToUTF8(String(e && e.message ? e.message : e), why, size);
        return 0;
    }
});
// Emscripten 3.1.6's emscripten_websocket_delete clears a socket's handlers but keeps the socket in
// the library's table (it deletes the entry keyed by the socket, not by its id): every connection of
// the page's life would stay there. This lets go of the entry too; a later call with the id then
// finds no socket, as the library means it to.
EM_JS(void, zozi_socket_forget, (int id), {
    if (typeof WS !== 'undefined' && WS.sockets && WS.sockets[id]) WS.sockets[id] = null;
});
// clang-format on

void deleteSocket(int handle) {
    emscripten_websocket_delete(handle);
    zozi_socket_forget(handle);
}

bool isWebSocketAddress(const std::string& url) {
    return url.rfind("ws://", 0) == 0 || url.rfind("wss://", 0) == 0;
}

class WebSocket final : public ArenaSocket {
  public:
    explicit WebSocket(const std::string& url) : url_(url) {
        if (!isWebSocketAddress(url)) {
            end(kAbnormal, "not a ws:// or wss:// address: " + url);
            return;
        }
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.protocols = nullptr;
        attributes.createOnMainThread = EM_TRUE;
        char why[256] = {};
        const int handle = zozi_socket_new(&attributes, why, sizeof why);
        if (handle <= 0) {
            end(kAbnormal, std::string("cannot connect to ") + url + (why[0] ? ": " : "") + why);
            return;
        }
        handle_ = handle;
        emscripten_websocket_set_onopen_callback(handle_, this, onOpen);
        emscripten_websocket_set_onmessage_callback(handle_, this, onMessage);
        emscripten_websocket_set_onclose_callback(handle_, this, onClose);
    }

    ~WebSocket() override {
        // The browser finishes a close handshake on its own, so the server hears a proper goodbye.
        if (handle_) release(kNormal, "");
    }

    void send(std::vector<uint8_t> message) override {
        if (!open_ || closing_ || ended_) return;
        unsigned long long buffered = 0;
        emscripten_websocket_get_buffered_amount(handle_, &buffered);
        if (buffered + message.size() > kMaxQueuedBytes) {
            release(kNormal, "send queue full");
            end(kAbnormal, "send queue full");
            return;
        }
        emscripten_websocket_send_binary(handle_, message.data(), static_cast<uint32_t>(message.size()));
    }

    bool poll(SocketEvent& out) override {
        if (events_.empty()) return false;
        out = std::move(events_.front());
        events_.pop_front();
        if (out.kind == SocketEvent::Kind::Message) pending_ -= out.data.size();
        return true;
    }

    void close() override {
        if (closing_ || ended_ || !handle_) return;
        closing_ = true;
        emscripten_websocket_close(handle_, kNormal, "");
    }

  private:
    static EM_BOOL onOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
        auto& s = *static_cast<WebSocket*>(user);
        if (s.ended_) return EM_TRUE;
        s.open_ = true;
        SocketEvent e;
        e.kind = SocketEvent::Kind::Connected;
        s.events_.push_back(std::move(e));
        return EM_TRUE;
    }

    static EM_BOOL onMessage(int, const EmscriptenWebSocketMessageEvent* m, void* user) {
        auto& s = *static_cast<WebSocket*>(user);
        if (s.ended_ || s.closing_) return EM_TRUE;
        // The arena speaks binary only, as the desktop's transport insists too.
        const char* wrong = m->isText                                     ? "binary messages only"
                            : m->numBytes > kMaxMessageBytes              ? "message too big"
                            : s.pending_ + m->numBytes > kMaxPendingBytes ? "receive queue full"
                                                                          : nullptr;
        if (wrong) {
            s.fail(wrong);
            return EM_TRUE;
        }
        SocketEvent e;
        e.kind = SocketEvent::Kind::Message;
        e.data.assign(m->data, m->data + m->numBytes);
        s.pending_ += e.data.size();
        s.events_.push_back(std::move(e));
        return EM_TRUE;
    }

    static EM_BOOL onClose(int, const EmscriptenWebSocketCloseEvent* c, void* user) {
        auto& s = *static_cast<WebSocket*>(user);
        if (s.ended_) return EM_TRUE;
        // The browser says 1006 and nothing more whenever there was no close frame: the reason is ours.
        std::string reason = c->reason;
        uint16_t code = c->code;
        if (s.closing_ && !s.open_) {
            code = kNormal;  // given up while connecting, as the game asked
        } else if (code == kAbnormal && reason.empty()) {
            reason = s.open_ ? "connection lost" : "cannot connect to " + s.url_;
        }
        deleteSocket(s.handle_);
        s.handle_ = 0;
        s.end(code, reason);
        return EM_TRUE;
    }

    // Ends the connection from this side for a reason the server did not give.
    void fail(const std::string& reason) {
        release(kNormal, reason);
        end(kAbnormal, reason);
    }

    // Closes the page's WebSocket and lets go of it: none of its events reach this socket any more.
    void release(uint16_t code, const std::string& reason) {
        // A close frame's reason is at most 123 bytes; the browser throws on a longer one.
        emscripten_websocket_close(handle_, code, reason.substr(0, 123).c_str());
        deleteSocket(handle_);
        handle_ = 0;
    }

    // The one Closed: nothing follows it.
    void end(uint16_t code, std::string reason) {
        ended_ = true;
        open_ = false;
        SocketEvent e;
        e.kind = SocketEvent::Kind::Closed;
        e.code = code;
        e.reason = std::move(reason);
        events_.push_back(std::move(e));
    }

    std::string url_;
    int handle_ = 0;        // the library's WebSocket; 0 once let go of
    bool open_ = false;     // Connected was queued and the end not yet
    bool closing_ = false;  // the game asked for the close
    bool ended_ = false;    // Closed was queued
    size_t pending_ = 0;    // bytes of the queued messages
    std::deque<SocketEvent> events_;
};

}  // namespace

std::unique_ptr<ArenaSocket> WebSockets::open(const std::string& url) {
    return std::make_unique<WebSocket>(url);
}

}  // namespace platform::web
