#pragma once
// What the server and the client of the WebSocket transport share: connection ids, and the close
// information every ending is reported with (net/Ending.h: its cause, code and text). The limits,
// the close codes with their texts, and the rule for ws:// and wss:// addresses are the protocol's
// (net/Limits.h), so the browser's sockets, which cannot use this transport, agree with it; they are
// named here too for the transport's callers.
#include <cstdint>

#include "net/Ending.h"
#include "net/Limits.h"
#include "net/Url.h"

namespace net::transport {

using ClientId = uint64_t;

using net::Cause;
using net::CloseInfo;
using net::parseUrl;
using net::Url;

using net::kCloseAbnormal;
using net::kCloseGoingAway;
using net::kCloseNormal;
using net::kClosePolicy;
using net::kCloseTooBig;
using net::kCloseTryLater;
using net::kCloseUnsupported;

using net::kReasonControlFlood;
using net::kReasonFrameFlood;
using net::kReasonNoHello;
using net::kReasonQueueFull;
using net::kReasonTextMessage;
using net::kReasonTooBig;
using net::kReasonTooFast;

}  // namespace net::transport
