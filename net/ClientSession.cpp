/*
 * Judges one client's messages in order and turns each into a verdict for the caller. The state
 * goes from awaiting the hello to joined to ended, and nothing leads back. Accepted input and ping
 * data are kept as members, since the verdict says only which kind arrived. Snapshots go out and
 * acknowledgements come in through the same history.
 */
#include "net/ClientSession.h"

#include <string>

namespace net {

ClientSession::ClientSession(SessionLimits limits) : inputs_(limits.inputs_per_second, limits.input_burst) {}

// Refusals pass through here too, so a client with the wrong version cannot try a second hello on
// the same session.
ClientSession::Outcome ClientSession::end(Verdict v, Reason r, std::string detail) {
    state_ = State::Ended;
    return Outcome{v, r, std::move(detail)};
}

ClientSession::Outcome ClientSession::receive(std::span<const uint8_t> bytes, double nowMs) {
    if (state_ == State::Ended)
        return Outcome{Verdict::Disconnect, Reason::OutOfOrder, "message after the end"};
    auto decoded = decodeClientMessage(bytes);
    if (!decoded) return end(Verdict::Disconnect, Reason::BadMessage, decoded.error);

    if (const Hello* h = std::get_if<Hello>(&*decoded.value)) {
        if (state_ != State::AwaitingHello)
            return end(Verdict::Disconnect, Reason::OutOfOrder, "second hello");
        if (h->version != kProtocolVersion)
            return end(Verdict::Refuse, Reason::VersionMismatch,
                       "client version " + std::to_string(h->version));
        hello_ = *h;
        state_ = State::Joined;
        return Outcome{Verdict::Joined, {}, {}};
    }
    if (state_ != State::Joined) return end(Verdict::Disconnect, Reason::OutOfOrder, "message before hello");

    if (const Input* in = std::get_if<Input>(&*decoded.value)) {
        if (!inputs_.allow(nowMs))
            return end(Verdict::Disconnect, Reason::TooFast, "inputs above the frame rate");
        input_ = *in;
        return Outcome{Verdict::Input, {}, {}};
    }
    // Pings draw on the same limiter as inputs, so splitting traffic between the two gains
    // nothing. A later ping overwrites the stamp, so answer before the next receive.
    if (const Ping* p = std::get_if<Ping>(&*decoded.value)) {
        if (!inputs_.allow(nowMs))
            return end(Verdict::Disconnect, Reason::TooFast, "pings above the frame rate");
        ping_stamp_ = p->stamp;
        return Outcome{Verdict::Pinged, {}, {}};
    }
    // The last alternative left: a new message type needs its own branch above, or std::get
    // throws.
    const Ack& a = std::get<Ack>(*decoded.value);
    if (!history_.ack(a.snapshot))
        return end(Verdict::Disconnect, Reason::OutOfOrder, "ack of snapshot " + std::to_string(a.snapshot));
    return Outcome{Verdict::Acked, {}, {}};
}

std::optional<Bytes> ClientSession::snapshot(const View& now, std::span<const PelletEaten> eaten) {
    if (state_ != State::Joined) return std::nullopt;
    return history_.next(now, eaten);
}

}  // namespace net
