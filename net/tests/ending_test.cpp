// How a connection ended: a close frame read code first and text second, and the one rule that
// picks between this end's close, the peer's and what broke.
#include <gtest/gtest.h>

#include "net/Ending.h"

namespace net {
namespace {

TEST(Ending, EveryProtocolReasonSurvivesTheWire) {
    for (uint8_t v = 1; v <= kLastReason; ++v) {
        const auto r = static_cast<Reason>(v);
        const CloseInfo sent = protocolClose(r);
        EXPECT_GE(sent.code, 4000) << reasonText(r);
        EXPECT_LE(sent.code, 4999) << reasonText(r);
        EXPECT_NE(sent.code, kCloseOriginRefused) << reasonText(r);
        EXPECT_EQ(readClose(sent.code, sent.reason), sent) << reasonText(r);
        EXPECT_EQ(readClose(sent.code, ""), (CloseInfo{sent.code, "", Cause::Protocol, r})) << reasonText(r);
    }
}

TEST(Ending, ACloseIsReadByItsCodeThenByItsText) {
    struct Case {
        uint16_t code;
        const char* text;
        Cause cause;
        Reason protocol;
    } cases[] = {
        // The code says it, whatever the text.
        {4106, "server full", Cause::Protocol, Reason::ShuttingDown},
        {kCloseOriginRefused, "", Cause::OriginRefused, {}},
        {kCloseTooBig, "", Cause::TooBig, {}},
        {kCloseUnsupported, "", Cause::TextFrame, {}},
        {kCloseAbnormal, "server full", Cause::Abnormal, {}},
        // A code of the protocol's range not known here: the server's own reason, not the text's.
        {4150, "server full", Cause::Closed, {}},
        {4100, "server full", Cause::Closed, {}},
        // The transport's limits share 1008 and tell themselves apart by their texts.
        {kClosePolicy, kReasonTooFast, Cause::TooFast, {}},
        {kClosePolicy, kReasonControlFlood, Cause::TooFast, {}},
        {kClosePolicy, kReasonFrameFlood, Cause::TooFast, {}},
        {kClosePolicy, kReasonNoHello, Cause::TimedOut, {}},
        // A server from before the codes: standard codes and the reasons' texts.
        {kCloseTryLater, "server full", Cause::Protocol, Reason::ServerFull},
        {kCloseTryLater, "too many messages", Cause::Protocol, Reason::TooFast},
        {kCloseGoingAway, "server shutting down", Cause::Protocol, Reason::ShuttingDown},
        {kClosePolicy, "protocol version mismatch", Cause::Protocol, Reason::VersionMismatch},
        {kClosePolicy, "message out of order", Cause::Protocol, Reason::OutOfOrder},
        // Anything else is a plain close.
        {kCloseNormal, "died", Cause::Closed, {}},
        {kCloseGoingAway, "", Cause::Closed, {}},
        {kClosePolicy, "server ful", Cause::Closed, {}},
    };
    for (const Case& k : cases) {
        const CloseInfo c = readClose(k.code, k.text);
        EXPECT_EQ(c.cause, k.cause) << k.code << " " << k.text << ": " << causeName(c.cause);
        EXPECT_EQ(c.protocol, k.protocol) << k.code << " " << k.text;
        EXPECT_EQ(c.code, k.code);
        EXPECT_EQ(c.reason, k.text);
    }
}

// Both ends decide in this order: what this end began, then the peer's close, then what broke.
TEST(Ending, ThisEndsCloseThenThePeersThenWhatBroke) {
    const CloseInfo ours{kClosePolicy, kReasonQueueFull, Cause::QueueFull};
    const CloseInfo theirs = protocolClose(Reason::ShuttingDown);
    const Breakage reset{Cause::Abnormal, "connection reset by peer"};
    EXPECT_EQ(endingOf(ours, theirs, reset), ours);
    EXPECT_EQ(endingOf(ours, std::nullopt, reset), ours);
    EXPECT_EQ(endingOf(std::nullopt, theirs, reset), theirs);
    EXPECT_EQ(endingOf(std::nullopt, std::nullopt, reset),
              (CloseInfo{kCloseAbnormal, "connection reset by peer", Cause::Abnormal}));
    // A message over the limit is reported as the close a browser reports for it.
    EXPECT_EQ(endingOf(std::nullopt, std::nullopt, {Cause::TooBig, kReasonTooBig}),
              (CloseInfo{kCloseTooBig, kReasonTooBig, Cause::TooBig}));
    EXPECT_EQ(endingOf(std::nullopt, std::nullopt, {Cause::TimedOut, "timeout"}),
              (CloseInfo{kCloseAbnormal, "timeout", Cause::TimedOut}));
}

}  // namespace
}  // namespace net
