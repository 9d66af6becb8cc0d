#include "net/Ending.h"

namespace net {

CloseInfo protocolClose(Reason r) {
    return {static_cast<uint16_t>(kCloseProtocolBase + static_cast<uint8_t>(r)), reasonText(r),
            Cause::Protocol, r};
}

CloseInfo plainClose(uint16_t code, std::string text) {
    return readClose(code, std::move(text));
}

CloseInfo abnormal(std::string what) {
    return {kCloseAbnormal, std::move(what), Cause::Abnormal, {}};
}

CloseInfo readClose(uint16_t code, std::string text) {
    CloseInfo c{code, std::move(text), Cause::Closed, {}};
    if (code > kCloseProtocolBase && code <= kCloseProtocolBase + kLastReason) {
        c.cause = Cause::Protocol;
        c.protocol = static_cast<Reason>(code - kCloseProtocolBase);
        return c;
    }
    switch (code) {
        case kCloseOriginRefused:
            c.cause = Cause::OriginRefused;
            return c;
        case kCloseUnsupported:
            c.cause = Cause::TextFrame;
            return c;
        case kCloseTooBig:
            c.cause = Cause::TooBig;
            return c;
        case kCloseAbnormal:
            c.cause = Cause::Abnormal;
            return c;
        default:
            break;
    }
    // A code of the protocol's range that this end does not know yet says only that the server
    // ended it for a reason of its own.
    if (code >= kCloseProtocolBase && code <= kCloseProtocolLast) return c;
    // The text where the code is a general one: the transport's limits share 1008 ...
    if (code == kClosePolicy) {
        for (const char* t : {kReasonTooFast, kReasonControlFlood, kReasonFrameFlood}) {
            if (c.reason == t) {
                c.cause = Cause::TooFast;
                return c;
            }
        }
        if (c.reason == kReasonNoHello) {
            c.cause = Cause::TimedOut;
            return c;
        }
    }
    // ... and a peer that spoke before the codes sent the protocol's reasons with standard ones.
    for (uint8_t r = 1; r <= kLastReason; ++r) {
        if (c.reason == reasonText(static_cast<Reason>(r))) {
            c.cause = Cause::Protocol;
            c.protocol = static_cast<Reason>(r);
            return c;
        }
    }
    return c;
}

CloseInfo endingOf(const std::optional<CloseInfo>& local, const std::optional<CloseInfo>& peer,
                   const Breakage& broke) {
    if (local) return *local;
    if (peer) return *peer;
    const uint16_t code = broke.cause == Cause::TooBig ? kCloseTooBig : kCloseAbnormal;
    return {code, broke.what, broke.cause, {}};
}

const char* causeName(Cause c) {
    switch (c) {
        case Cause::Closed:
            return "closed";
        case Cause::Protocol:
            return "protocol";
        case Cause::OriginRefused:
            return "origin refused";
        case Cause::QueueFull:
            return "queue full";
        case Cause::TooFast:
            return "too fast";
        case Cause::TooBig:
            return "too big";
        case Cause::TextFrame:
            return "text frame";
        case Cause::TimedOut:
            return "timed out";
        case Cause::Abnormal:
            return "abnormal";
    }
    return "?";
}

}  // namespace net
