#pragma once
// The arena's WebSocket endpoint: ws://, or wss:// when given a certificate and key, on one address
// and port, with `GET /healthz` answered on the same port. Every client gets an id; its messages
// arrive through the handler, and what the server sends it waits in a bounded queue: a client whose
// queue overflows (it stopped reading) is dropped, a client sending more than the limits allow is
// closed with a reason.
//
// The handler's functions run on the network threads: those of one connection one at a time and in
// order (its strand), those of different connections at once, so what they share needs its own
// lock; they must not block. send() and close() may be called from any thread and never wait for
// the network.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/Protocol.h"
#include "net/transport/Transport.h"

namespace net::transport {

struct ServerOptions {
    std::string bind_address = "127.0.0.1";
    uint16_t port = 0;                // 0: a free port, see WsServer::port()
    std::string cert_file, key_file;  // PEM; both given: wss:// only
    // Browsers send the page's origin: their connections are accepted only from these origins
    // ("*": from any). Native clients send none and are not affected.
    std::vector<std::string> allowed_origins;
    size_t max_message_bytes = kMaxClientMessageBytes;      // a longer message closes with 1009
    size_t max_queued_bytes = kMaxQueuedBytes;              // per client, waiting to be written
    double messages_per_second = 240, message_burst = 120;  // above: closed with kReasonTooFast
    double bytes_per_second = 64 * 1024, byte_burst = 64 * 1024;
    // Connections at once, handshaking or open, all addresses and per address; more are closed as
    // they arrive, so a flood of connections that never finish their handshake cannot take the
    // server's memory, and one host cannot take every place. Loopback counts like any address.
    size_t max_connections = 1024;
    size_t max_connections_per_address = 32;
    size_t max_handshakes_per_address = 8;  // of those, before the WebSocket handshake is done
    // Past max_connections, this many more (per address: max_connections_per_address) are answered
    // "server full" within full_answer_time: a 503, or for a WebSocket the upgrade accepted and
    // closed at once with the protocol's close for it, which a browser can read. Past those they
    // are closed as they arrive.
    size_t full_answers = 256;
    std::chrono::milliseconds full_answer_time{2000};
    // Beyond the caps, this many connections (two per address) may still ask for /healthz, never
    // for a WebSocket: a full server still tells an orchestrator that it is alive.
    size_t health_reserve = 16;
    std::chrono::milliseconds handshake_timeout = kHandshakeTimeout;  // TLS, HTTP request, WebSocket
    std::chrono::milliseconds hello_timeout = kHelloTimeout;  // after the handshake, the first message
    std::chrono::milliseconds idle_timeout = kIdleTimeout;    // silence (pings unanswered): a drop
    std::chrono::milliseconds accept_retry{100};              // after an accept error (no free files, ...)
    // Pings, pongs and closes from the client; above: closed with kReasonControlFlood. Framing that
    // carries no payload (empty continuations) is metered on the bytes of the connection itself.
    double control_frames_per_second = 10, control_frame_burst = 20;
    // Threads running the network, each connection on a strand of its own. They read, frame and
    // write; what they write was encoded by the caller of send() (the arena's tick thread).
    unsigned io_threads = 1;
    // permessage-deflate with every client that offers it (browsers do; WsClient with its option):
    // fewer bytes on the wire for more of the network thread's time and about 80 KB per client.
    bool compression = false;
};

struct ConnectionInfo {
    std::string remote;   // address:port
    std::string address;  // the remote address alone, as the per-address limits count it
    std::string origin;   // empty for native clients
    std::string target;   // the request's path
};

// Another page of the port, as `page` answers a GET of its path.
struct HttpPage {
    std::string content_type = "text/plain";
    std::string body;
};

struct ServerHandler {
    std::function<void(ClientId, const ConnectionInfo&)> on_open;
    std::function<void(ClientId, Bytes)> on_message;
    std::function<void(ClientId, const CloseInfo&)> on_close;  // once for every opened client
    std::function<bool()> healthy;                             // /healthz: 200 if true (or unset), else 503
    // GET of any other path (without its query): the page, or nothing for a 404.
    std::function<std::optional<HttpPage>(std::string_view path)> page;
    // A browser turned away for its page's origin. It never opens: its WebSocket is accepted only to
    // be closed at once with kCloseOriginRefused, so the page can tell the player why.
    std::function<void(const ConnectionInfo&)> on_origin_refused;
    // A connection past max_connections told "server full" (not /healthz, which is answered).
    std::function<void(const ConnectionInfo&)> on_server_full;
    // A line for the server's log (accept errors); on a network thread, must not block. Unset:
    // standard error.
    std::function<void(const std::string&)> on_log;
};

class WsServer {
  public:
    WsServer(ServerOptions options, ServerHandler handler);
    ~WsServer();  // stop()
    WsServer(const WsServer&) = delete;
    WsServer& operator=(const WsServer&) = delete;

    // Binds, listens and starts the network threads (once). False with the reason if it cannot.
    bool start(std::string& error);
    // Closes every connection with `why` (waiting a moment for the close handshakes) and stops the
    // network threads; clients still open are reported closed. Not from a handler.
    void stop(const CloseInfo& why = protocolClose(Reason::ShuttingDown));

    uint16_t port() const;
    bool tls() const;
    size_t clients() const;
    // CPU time the network threads have used so far, summed, in seconds (0 before start()).
    double networkCpuSeconds() const;

    void send(ClientId id, Bytes message);
    // Sends what is queued, then closes with the code and text of `why`; the server's own report of
    // the end (on_close) is `why`.
    void close(ClientId id, const CloseInfo& why);

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net::transport
