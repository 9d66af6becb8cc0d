#pragma once
// What the server and the client of the WebSocket transport share: connection ids, close codes and
// reasons, and ws:// and wss:// addresses.
#include <cstdint>
#include <optional>
#include <string>

#include "net/Url.h"

namespace net::transport {

using ClientId = uint64_t;

// WebSocket close codes (RFC 6455), and 1006 for a connection that ended without a close frame.
inline constexpr uint16_t kCloseNormal = 1000;
inline constexpr uint16_t kCloseGoingAway = 1001;
inline constexpr uint16_t kCloseUnsupported = 1003;
inline constexpr uint16_t kCloseAbnormal = 1006;
inline constexpr uint16_t kClosePolicy = 1008;
inline constexpr uint16_t kCloseTooBig = 1009;
inline constexpr uint16_t kCloseTryLater = 1013;

// The reasons the transport gives on its own.
inline constexpr const char* kReasonTooBig = "message too big";
inline constexpr const char* kReasonTooFast = "too many messages";
inline constexpr const char* kReasonTextMessage = "binary messages only";
inline constexpr const char* kReasonQueueFull = "send queue full";  // the peer stopped reading
inline constexpr const char* kReasonNoHello = "no hello in time";
inline constexpr const char* kReasonControlFlood = "too many control frames";
inline constexpr const char* kReasonFrameFlood = "too many frames";  // framing without payload

struct CloseInfo {
    uint16_t code = kCloseAbnormal;
    std::string reason;
    bool operator==(const CloseInfo&) const = default;
};

// The addresses the client dials (net/Url.h), under the transport's names too.
using net::parseUrl;
using net::Url;

}  // namespace net::transport
