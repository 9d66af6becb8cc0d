#pragma once
// What both ends of the arena's WebSocket must agree on, in one place: how big a message may be, how
// much may wait in a queue, how long each side waits, the close codes with the texts that go beside
// them, and which addresses name an arena. The server's transport (net/transport), the desktop's
// sockets (platform/sockets, through the transport's client) and the browser's (platform/web) all read
// them from here. The standard library only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/Url.h"

namespace net {

// ---- sizes ----

// The largest messages each side accepts: a client's are small (a Hello is the longest), a server's
// hold a whole view.
inline constexpr size_t kMaxClientMessageBytes = 512;
inline constexpr size_t kMaxServerMessageBytes = 1 << 20;

// Written and not yet sent, per connection, on either side; more ends the connection (the peer stopped
// reading).
inline constexpr size_t kMaxQueuedBytes = 1 << 20;
// A client's: received and not yet taken by the game; more ends the connection (a hidden page runs no
// frames while messages keep coming).
inline constexpr size_t kMaxPendingBytes = 16 << 20;

// ---- time-outs ----

// A client gives up connecting after this (name, TCP, TLS and WebSocket handshakes); the server gives
// a connection as long for its own part of the handshakes.
inline constexpr std::chrono::milliseconds kHandshakeTimeout{10000};
// After the handshake the server waits this long for the first message (the Hello).
inline constexpr std::chrono::milliseconds kHelloTimeout{10000};
// Silence, pings unanswered, before the server drops a connection.
inline constexpr std::chrono::milliseconds kIdleTimeout{30000};

// ---- close codes ----
//
// The standard codes (RFC 6455) say what the transport saw; the private range 4000-4999 says what the
// arena decided. Every close carries a text beside its code, for people and for readers that know no
// codes; a reader takes the code first and the text only where the code says nothing more.
//
//   code         text                        meaning
//   1000         (any)                       closed normally: the player left, or its snake died
//   1001         (any)                       going away
//   1003         binary messages only        a text message came
//   1006         (what went wrong)           no close frame: reset, unreachable, a failed handshake
//   1008         too many messages, ...      more messages, bytes or frames than allowed; no Hello in time
//   1009         message too big             a message over its side's limit
//   4003         origin not allowed          a browser whose page the server does not take players from
//   4100 + r     the text of the reason r    one of the protocol's reasons (net::Reason, 1 to 6):
//                                            4101 version mismatch, 4102 server full, 4103 bad message,
//                                            4104 out of order, 4105 too fast, 4106 shutting down
//
// 4003 came first (a browser's page refused) and keeps its meaning; the protocol's reasons start at
// 4100 so they never meet it, and leave room for the reasons to come.
inline constexpr uint16_t kCloseNormal = 1000;
inline constexpr uint16_t kCloseGoingAway = 1001;
inline constexpr uint16_t kCloseUnsupported = 1003;
inline constexpr uint16_t kCloseAbnormal = 1006;  // never sent: a connection that ended without a frame
inline constexpr uint16_t kClosePolicy = 1008;
inline constexpr uint16_t kCloseTooBig = 1009;
inline constexpr uint16_t kCloseTryLater = 1013;
inline constexpr uint16_t kCloseOriginRefused = 4003;
inline constexpr uint16_t kCloseProtocolBase = 4100;  // + the protocol's reason
inline constexpr uint16_t kCloseProtocolLast = 4199;  // the codes kept for the protocol's reasons

// ---- texts ----

// The texts the transport gives beside its codes, and the ones a client gives its own endings.
inline constexpr const char* kReasonTooBig = "message too big";
inline constexpr const char* kReasonTooFast = "too many messages";
inline constexpr const char* kReasonTextMessage = "binary messages only";
inline constexpr const char* kReasonQueueFull = "send queue full";            // the peer stopped reading
inline constexpr const char* kReasonReceiveQueueFull = "receive queue full";  // the game stopped taking
inline constexpr const char* kReasonNoHello = "no hello in time";
inline constexpr const char* kReasonControlFlood = "too many control frames";
inline constexpr const char* kReasonFrameFlood = "too many frames";  // framing without payload
inline constexpr const char* kReasonOriginRefused = "origin not allowed";
inline constexpr const char* kReasonConnectionLost = "connection lost";
inline constexpr const char* kReasonServerStopped = "server stopped";
// A close frame's text is at most this many bytes (125 of payload less the code).
inline constexpr size_t kMaxCloseTextBytes = 123;

// ---- addresses ----

// Which addresses name an arena (ws:// and wss://) or a lobby (http:// and https://): net/Url.h.

}  // namespace net
