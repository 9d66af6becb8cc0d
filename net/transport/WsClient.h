#pragma once
// The native client of the arena's WebSocket: it connects, sends and receives on a network thread of
// its own. The game thread hands it messages with send() and takes what arrived with poll(); neither
// waits for the network (they hold a lock only to move a message in or out of a queue).
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "net/Protocol.h"
#include "net/transport/Transport.h"

namespace net::transport {

struct ClientOptions {
    std::string url;      // ws://host:port/path or wss://host:port/path
    std::string ca_file;  // wss://: trust this PEM certificate (else the system's authorities)
    std::string origin;   // sent as the Origin header if not empty (as a browser would)
    size_t max_message_bytes = kMaxServerMessageBytes;
    size_t max_queued_bytes = kMaxQueuedBytes;    // waiting to be written; more closes the connection
    size_t max_pending_bytes = kMaxPendingBytes;  // received and not yet polled; more closes the connection
    std::chrono::milliseconds connect_timeout = kHandshakeTimeout;  // address, TCP, TLS, WebSocket
    bool compression = false;  // offer permessage-deflate; used if the server takes it
    // Sends wake the network thread through a pipe of its own, so that a send allocates nothing;
    // false: they are posted to it (a process of thousands of clients, the load tool, saves the
    // pipe's two files a client).
    bool wake_pipe = true;
};

struct ClientEvent {
    enum class Kind { Connected, Message, Closed };
    Kind kind = Kind::Closed;
    Bytes data;       // Message
    CloseInfo close;  // Closed: how it ended (net::endingOf): the server's close, ours, or what broke
};

class WsClient {
  public:
    explicit WsClient(ClientOptions options);
    ~WsClient();  // ends the connection and the network thread
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    // Begins connecting; events follow: Connected, then Messages, and always exactly one Closed
    // (also when the connection could not be made).
    void start();
    // Copies the message and queues it; dropped unless connected. Once warm it allocates nothing: the
    // copies go into buffers the client keeps, and the network thread is woken without a handler.
    void send(std::span<const uint8_t> message);
    void close(uint16_t code = kCloseNormal, const std::string& reason = {});

    bool poll(ClientEvent& out);  // the next event, if any, at once
    // Waits up to `timeout` for the next event: for tools and tests, never the game thread.
    bool wait(ClientEvent& out, std::chrono::milliseconds timeout);

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net::transport
