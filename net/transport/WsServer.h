#pragma once
// The arena's WebSocket endpoint: ws://, or wss:// when given a certificate and key, on one address
// and port, with `GET /healthz` answered on the same port. Every client gets an id; its messages
// arrive through the handler, and what the server sends it waits in a bounded queue: a client whose
// queue overflows (it stopped reading) is dropped, a client sending more than the limits allow is
// closed with a reason.
//
// The handler's functions run on the network thread, one at a time; they must not block. send() and
// close() may be called from any thread and never wait for the network.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
    size_t max_queued_bytes = 1 << 20;                      // per client, waiting to be written
    double messages_per_second = 240, message_burst = 120;  // above: closed with kReasonTooFast
    double bytes_per_second = 64 * 1024, byte_burst = 64 * 1024;
    // Connections at once, handshaking or open; more are closed as they arrive, so a flood of
    // connections that never finish their handshake cannot take the server's memory.
    size_t max_connections = 1024;
    std::chrono::milliseconds handshake_timeout{10000};  // TLS, HTTP request and WebSocket handshake
    std::chrono::milliseconds idle_timeout{30000};       // silence (pings unanswered) before a drop
    // permessage-deflate with every client that offers it (browsers do; WsClient with its option):
    // fewer bytes on the wire for more of the network thread's time and about 80 KB per client.
    bool compression = false;
};

struct ConnectionInfo {
    std::string remote;  // address:port
    std::string origin;  // empty for native clients
    std::string target;  // the request's path
};

struct ServerHandler {
    std::function<void(ClientId, const ConnectionInfo&)> on_open;
    std::function<void(ClientId, Bytes)> on_message;
    std::function<void(ClientId, const CloseInfo&)> on_close;  // once for every opened client
    std::function<bool()> healthy;                             // /healthz: 200 if true (or unset), else 503
};

class WsServer {
  public:
    WsServer(ServerOptions options, ServerHandler handler);
    ~WsServer();  // stop()
    WsServer(const WsServer&) = delete;
    WsServer& operator=(const WsServer&) = delete;

    // Binds, listens and starts the network thread (once). False with the reason if it cannot.
    bool start(std::string& error);
    // Closes every connection with the code and reason (waiting a moment for the close handshakes)
    // and stops the network thread; clients still open are reported closed. Not from a handler.
    void stop(uint16_t code = kCloseGoingAway, const std::string& reason = "server shutting down");

    uint16_t port() const;
    bool tls() const;
    size_t clients() const;

    void send(ClientId id, Bytes message);
    // Sends what is queued, then closes with the code and reason.
    void close(ClientId id, uint16_t code, const std::string& reason);

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net::transport
