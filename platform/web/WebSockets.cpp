#include "platform/web/WebSockets.h"

#include <emscripten/websocket.h>

#include <deque>
#include <optional>
#include <string>

#include "net/Ending.h"
#include "net/Limits.h"

namespace platform::web {
namespace {

// The limits are the desktop client's (net/Limits.h), so a server sees the same clients: the largest
// message, what is handed to the browser and not yet sent, what is received and not yet polled.
constexpr uint16_t kNormal = net::kCloseNormal;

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

class WebSocket final : public ArenaSocket {
  public:
    explicit WebSocket(const std::string& url) : url_(url) {
        // The desktop's rule for an arena's address; the browser may still refuse one it accepts.
        if (!net::parseUrl(url)) {
            end(net::abnormal("not a ws:// or wss:// address: " + url));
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
            end(net::abnormal(std::string("cannot connect to ") + url + (why[0] ? ": " : "") + why));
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

    void send(std::span<const uint8_t> message) override {
        if (!open_ || closing_ || ended_) return;
        unsigned long long buffered = 0;
        emscripten_websocket_get_buffered_amount(handle_, &buffered);
        if (buffered + message.size() > net::kMaxQueuedBytes) {
            fail(net::Cause::QueueFull, net::kReasonQueueFull);
            return;
        }
        // The browser copies the bytes at once; the call only lacks the const.
        emscripten_websocket_send_binary(handle_, const_cast<uint8_t*>(message.data()),
                                         static_cast<uint32_t>(message.size()));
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
        ending_ = net::plainClose(kNormal, "");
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
        if (m->isText) {
            s.fail(net::Cause::TextFrame, net::kReasonTextMessage);
        } else if (m->numBytes > net::kMaxServerMessageBytes) {
            s.fail(net::Cause::TooBig, net::kReasonTooBig);
        } else if (s.pending_ + m->numBytes > net::kMaxPendingBytes) {
            s.fail(net::Cause::QueueFull, net::kReasonReceiveQueueFull);
        }
        if (s.ended_) return EM_TRUE;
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
        // By the desktop's rule (net::endingOf): the game's close (also one given up while connecting),
        // else the server's close frame, read by its code first; the browser says 1006 and nothing
        // more whenever there was none, and the words are ours.
        std::optional<net::CloseInfo> peer;
        if (c->code != net::kCloseAbnormal) peer = net::readClose(c->code, c->reason);
        const net::Breakage broke{net::Cause::Abnormal,
                                  s.open_ ? net::kReasonConnectionLost : "cannot connect to " + s.url_};
        deleteSocket(s.handle_);
        s.handle_ = 0;
        s.end(net::endingOf(s.ending_, peer, broke));
        return EM_TRUE;
    }

    // Ends the connection from this side for a reason the server did not give: closed normally on the
    // wire (the server did nothing wrong by its rules), reported as what it was, without a close frame.
    void fail(net::Cause cause, const char* reason) {
        release(kNormal, reason);
        end({net::kCloseAbnormal, reason, cause, {}});
    }

    // Closes the page's WebSocket and lets go of it: none of its events reach this socket any more.
    void release(uint16_t code, const std::string& reason) {
        // A close frame's text is limited; the browser throws on a longer one.
        emscripten_websocket_close(handle_, code, reason.substr(0, net::kMaxCloseTextBytes).c_str());
        deleteSocket(handle_);
        handle_ = 0;
    }

    // The one Closed: nothing follows it.
    void end(net::CloseInfo how) {
        ended_ = true;
        open_ = false;
        SocketEvent e;
        e.kind = SocketEvent::Kind::Closed;
        e.close = std::move(how);
        events_.push_back(std::move(e));
    }

    std::string url_;
    int handle_ = 0;                        // the library's WebSocket; 0 once let go of
    bool open_ = false;                     // Connected was queued and the end not yet
    bool closing_ = false;                  // the game asked for the close
    std::optional<net::CloseInfo> ending_;  // the game's close, once asked for
    bool ended_ = false;                    // Closed was queued
    size_t pending_ = 0;                    // bytes of the queued messages
    std::deque<SocketEvent> events_;
};

}  // namespace

std::unique_ptr<ArenaSocket> WebSockets::open(const std::string& url) {
    return std::make_unique<WebSocket>(url);
}

}  // namespace platform::web
