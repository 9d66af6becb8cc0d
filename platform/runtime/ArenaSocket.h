#pragma once
// A WebSocket to an arena server, as the game sees it: binary messages in and out, and what happened
// to the connection. A backend makes one per connection (desktop: its own network thread; browser:
// the page's WebSocket). Nothing here waits for the network: send() queues, poll() returns at once.
//
// Events arrive in order: Connected, then Messages, and always exactly one Closed at the end, also
// when the connection could not be made (then Cause::Abnormal, code 1006 and what went wrong). How a
// connection ended is the protocol's type (net/Ending.h), decided by its one rule on every backend.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/Ending.h"

namespace platform {

struct SocketEvent {
    enum class Kind { Connected, Message, Closed };
    Kind kind = Kind::Closed;
    std::vector<uint8_t> data;  // Message: one binary message
    net::CloseInfo close;       // Closed: its cause, close code and text
};

class ArenaSocket {
  public:
    virtual ~ArenaSocket() = default;
    // Copies the message out before it returns; dropped unless connected.
    virtual void send(std::span<const uint8_t> message) = 0;
    virtual bool poll(SocketEvent& out) = 0;  // the next event, if any
    virtual void close() = 0;                 // a normal close; Closed follows
};

class ArenaSockets {
  public:
    virtual ~ArenaSockets() = default;
    // Starts connecting to ws://... or wss://...; the socket's events tell how it went.
    virtual std::unique_ptr<ArenaSocket> open(const std::string& url) = 0;
};

}  // namespace platform
