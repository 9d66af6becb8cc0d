/*
 * Turns received bytes into typed messages. The length is checked first, then the type byte
 * selects a message type, whose own serialize reads the fields through a ReadStream. A failure at
 * any of these steps comes back as a Decoded without a value, carrying the error text. The heading
 * conversions and the texts for refusal reasons are here too.
 */
#include "net/Protocol.h"

#include <cmath>
#include <numbers>
#include <type_traits>

namespace net {

// A value outside the enumerators, possible through a cast, passes the switch and gets the general
// text.
const char* reasonText(Reason r) {
    switch (r) {
        case Reason::VersionMismatch:
            return "protocol version mismatch";
        case Reason::ServerFull:
            return "server full";
        case Reason::BadMessage:
            return "bad message";
        case Reason::OutOfOrder:
            return "message out of order";
        case Reason::TooFast:
            return "too many messages";
        case Reason::ShuttingDown:
            return "server shutting down";
    }
    return "refused";
}

// Whole turns are removed before scaling, so a negative angle wraps: -π/2 is -0.25 turns, less its
// floor of -1 is 0.75, which becomes 49152. NaN and infinities give 0.
uint16_t quantiseHeading(double radians) {
    if (!std::isfinite(radians)) return 0;
    double turns = radians / (2 * std::numbers::pi);
    turns -= std::floor(turns);  // [0, 1]; 1 only by rounding, which wraps below
    // Just under a full turn, lround can reach 65536, which the mask wraps to 0, the same
    // direction.
    return static_cast<uint16_t>(static_cast<uint32_t>(std::lround(turns * 65536)) & 0xffff);
}

double headingRadians(uint16_t heading) {
    return heading * (2 * std::numbers::pi / 65536);
}

namespace {

template <typename T>
Decoded<T> fail(std::string what) {
    return Decoded<T>{std::nullopt, std::move(what)};
}

// One message of type M from the bytes after its type byte.
template <typename M>
Decoded<M> decodeBody(std::span<const uint8_t> message) {
    // A snapshot passes through unread, type byte included, as a span over the caller's bytes,
    // which must outlive the result.
    if constexpr (std::is_same_v<M, SnapshotBytes>) {
        return Decoded<M>{M{message}, {}};
    } else {
        M m;
        ReadStream s(message.subspan(1));
        // finish() runs only once every field has been read; if either fails, the partly filled m
        // is dropped.
        if (serialize(s, m) && s.finish()) return Decoded<M>{std::move(m), {}};
        return fail<M>(std::string(M::kName) + ": " + s.error());
    }
}

// One message of any of the variant's types, chosen by the type byte.
template <typename Variant, size_t I = 0>
Decoded<Variant> decodeAlternative(std::span<const uint8_t> bytes) {
    // This test ends the recursion and must precede variant_alternative_t, which does not compile
    // for an index past the last type.
    if constexpr (I == std::variant_size_v<Variant>) {
        return fail<Variant>("unknown message type");
    } else {
        using M = std::variant_alternative_t<I, Variant>;
        if (bytes[0] != static_cast<uint8_t>(M::kType)) return decodeAlternative<Variant, I + 1>(bytes);
        auto d = decodeBody<M>(bytes);
        if (!d) return fail<Variant>(std::move(d.error));
        return Decoded<Variant>{Variant{std::move(*d.value)}, {}};
    }
}

template <typename Variant>
Decoded<Variant> decodeOneOf(std::span<const uint8_t> bytes, size_t maxBytes) {
    // The emptiness test comes first because decodeAlternative reads bytes[0] unchecked.
    if (bytes.empty()) return fail<Variant>("empty message");
    if (bytes.size() > maxBytes) return fail<Variant>("message too long");
    return decodeAlternative<Variant>(bytes);
}

}  // namespace

std::optional<MessageType> messageType(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    switch (static_cast<MessageType>(bytes[0])) {
        case MessageType::Hello:
        case MessageType::Input:
        case MessageType::Ack:
        case MessageType::Ping:
        case MessageType::Welcome:
        case MessageType::Refusal:
        case MessageType::Snapshot:
        case MessageType::Leaderboard:
        case MessageType::Death:
        case MessageType::Pong:
            return static_cast<MessageType>(bytes[0]);
    }
    return std::nullopt;
}

// A message of 513 bytes is refused here before its type is looked at.
Decoded<ClientMessage> decodeClientMessage(std::span<const uint8_t> bytes) {
    return decodeOneOf<ClientMessage>(bytes, kMaxClientMessageBytes);
}

Decoded<ServerMessage> decodeServerMessage(std::span<const uint8_t> bytes) {
    return decodeOneOf<ServerMessage>(bytes, kMaxServerMessageBytes);
}

template <typename M>
Decoded<M> decodeOnly(std::span<const uint8_t> bytes) {
    const std::string name = M::kName;
    if (bytes.empty()) return fail<M>(name + ": empty");
    if (bytes.size() > kMaxServerMessageBytes) return fail<M>(name + ": too long");
    if (bytes[0] != static_cast<uint8_t>(M::kType)) return fail<M>(name + ": wrong type");
    return decodeBody<M>(bytes);
}

template Decoded<Welcome> decodeOnly(std::span<const uint8_t>);
template Decoded<Refusal> decodeOnly(std::span<const uint8_t>);
template Decoded<Leaderboard> decodeOnly(std::span<const uint8_t>);
template Decoded<Death> decodeOnly(std::span<const uint8_t>);
template Decoded<Pong> decodeOnly(std::span<const uint8_t>);

}  // namespace net
