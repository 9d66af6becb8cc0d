#pragma once
// How a connection of the arena ended, as a type: what ended it (the cause, and for the protocol's
// own reasons which one), with the close code and text that went or came on the wire. The server's
// connections, the desktop's and the browser's sockets all decide it with endingOf(), in the same
// order, so both ends of one connection tell the same story and nothing reads a text to find out.
#include <cstdint>
#include <optional>
#include <string>

#include "net/Limits.h"
#include "net/Protocol.h"

namespace net {

enum class Cause : uint8_t {
    Closed,         // a close with a code that names none of the causes below (1000, 1001, ...)
    Protocol,       // one of the protocol's reasons (`protocol`): a refusal, bad messages, shutting down
    OriginRefused,  // the server takes no players from the browser's page
    QueueFull,      // a queue of this end's passed its limit: the peer or the game stopped taking
    TooFast,        // more messages, bytes or frames than the transport allows
    TooBig,         // a message over its side's limit
    TextFrame,      // a text message, where the arena speaks binary only
    TimedOut,       // the peer said nothing in time (no Hello, pings unanswered, a stalled handshake)
    Abnormal,       // no close at all: reset, unreachable, a failed handshake
};

struct CloseInfo {
    uint16_t code = kCloseAbnormal;
    std::string reason;  // the text: for people, the log, and readers that know no codes
    Cause cause = Cause::Abnormal;
    Reason protocol{};  // Cause::Protocol: which of the protocol's reasons; else 0
    bool operator==(const CloseInfo&) const = default;
};

// The close for one of the protocol's reasons: 4100 + its value, and its text.
CloseInfo protocolClose(Reason r);
// A close with a code of the caller's (1000 a normal goodbye, 1001 going away), read as a peer reads it.
CloseInfo plainClose(uint16_t code, std::string text);
// An end without a close: what went wrong.
CloseInfo abnormal(std::string what);

// A close frame as it arrived: its code first, its text where the code says nothing more (a peer that
// knows no codes closes with 1008 or 1013 and the reason's text).
CloseInfo readClose(uint16_t code, std::string text);

// What broke underneath, when neither end closed first: a read that failed with a message over the
// limit, a time-out, or anything else (Cause::Abnormal with the system's words).
struct Breakage {
    Cause cause = Cause::Abnormal;
    std::string what;
};

// The one rule for how a connection ended, from what this end knows once it is over:
//   1. a close or drop this end began (`local`): what this end decided is why it ended, whatever
//      the peer answered meanwhile;
//   2. else the peer's close frame (`peer`, as readClose reads it);
//   3. else what broke (`broke`), with the code a browser reports for it (1006, 1009 for too big).
CloseInfo endingOf(const std::optional<CloseInfo>& local, const std::optional<CloseInfo>& peer,
                   const Breakage& broke);

const char* causeName(Cause c);  // for logs and test messages: "queue full", "protocol", ...

}  // namespace net
