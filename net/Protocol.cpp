#include "net/Protocol.h"

#include <cmath>
#include <numbers>

#include "net/Nickname.h"

namespace net {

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

uint16_t quantiseHeading(double radians) {
    if (!std::isfinite(radians)) return 0;
    double turns = radians / (2 * std::numbers::pi);
    turns -= std::floor(turns);  // [0, 1]; 1 only by rounding, which wraps below
    return static_cast<uint16_t>(static_cast<uint32_t>(std::lround(turns * 65536)) & 0xffff);
}

double headingRadians(uint16_t heading) {
    return heading * (2 * std::numbers::pi / 65536);
}

namespace {

Bytes start(MessageType t) {
    return Bytes{static_cast<uint8_t>(t)};
}

template <typename T>
Decoded<T> fail(std::string what) {
    return Decoded<T>{std::nullopt, std::move(what)};
}

// The common end of every decoder: the reader read everything, and exactly everything.
template <typename T>
Decoded<T> finish(const ByteReader& r, T value, const char* name) {
    if (r.failed()) return fail<T>(std::string(name) + ": truncated");
    if (r.remaining() != 0) return fail<T>(std::string(name) + ": trailing bytes");
    return Decoded<T>{std::move(value), {}};
}

// A reader past the type byte, or nothing if the message is empty, too long or of another type.
std::optional<ByteReader> open(std::span<const uint8_t> bytes, MessageType want, size_t maxBytes,
                               std::string& error, const char* name) {
    if (bytes.empty()) {
        error = std::string(name) + ": empty";
        return std::nullopt;
    }
    if (bytes.size() > maxBytes) {
        error = std::string(name) + ": too long";
        return std::nullopt;
    }
    if (bytes[0] != static_cast<uint8_t>(want)) {
        error = std::string(name) + ": wrong type";
        return std::nullopt;
    }
    return ByteReader(bytes.subspan(1));
}

bool validName(const std::string& s) {
    if (s.size() > kNicknameMaxLength) return false;
    for (unsigned char c : s)
        if (!isNicknameCode(c)) return false;
    return true;
}

}  // namespace

// ---- encoders ----

Bytes encode(const Hello& m) {
    Bytes b = start(MessageType::Hello);
    ByteWriter w(b);
    w.u16(m.version);
    w.str8(filterNickname(m.nickname));
    w.u8(m.skin);
    return b;
}

Bytes encode(const Input& m) {
    Bytes b = start(MessageType::Input);
    ByteWriter w(b);
    w.u16(m.heading);
    w.u8(m.boost ? 1 : 0);
    w.u16(m.seq);
    return b;
}

Bytes encode(const Ack& m) {
    Bytes b = start(MessageType::Ack);
    ByteWriter(b).u32(m.snapshot);
    return b;
}

Bytes encode(const Welcome& m) {
    Bytes b = start(MessageType::Welcome);
    ByteWriter w(b);
    w.u16(m.version);
    w.u32(m.snake_id);
    const WorldConstants& c = m.world;
    for (double v : {c.grd, c.grd98, c.sector_size, c.msl, c.spangdv, c.nsp1, c.nsp2, c.nsp3, c.mamu, c.cst,
                     c.mscps, c.frames_per_tick})
        w.f64(v);
    w.u16(c.ticks_per_second);
    w.u16(c.snapshots_per_second);
    return b;
}

Bytes encode(const Refusal& m) {
    Bytes b = start(MessageType::Refusal);
    ByteWriter w(b);
    w.u8(static_cast<uint8_t>(m.reason));
    w.u16(m.server_version);
    return b;
}

Bytes encode(const Leaderboard& m) {
    Bytes b = start(MessageType::Leaderboard);
    ByteWriter w(b);
    const size_t n = m.top.size() < kLeaderboardSize ? m.top.size() : kLeaderboardSize;
    w.u8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        w.str8(filterNickname(m.top[i].name));
        w.u32(m.top[i].score);
    }
    w.u32(m.rank);
    w.u32(m.snakes);
    w.u32(m.score);
    return b;
}

Bytes encode(const Death& m) {
    Bytes b = start(MessageType::Death);
    ByteWriter w(b);
    w.u32(m.killer);
    w.u32(m.score);
    return b;
}

// ---- decoders ----

std::optional<MessageType> messageType(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    switch (static_cast<MessageType>(bytes[0])) {
        case MessageType::Hello:
        case MessageType::Input:
        case MessageType::Ack:
        case MessageType::Welcome:
        case MessageType::Refusal:
        case MessageType::Snapshot:
        case MessageType::Leaderboard:
        case MessageType::Death:
            return static_cast<MessageType>(bytes[0]);
    }
    return std::nullopt;
}

Decoded<ClientMessage> decodeClientMessage(std::span<const uint8_t> bytes) {
    using D = Decoded<ClientMessage>;
    if (bytes.empty()) return fail<ClientMessage>("empty message");
    if (bytes.size() > kMaxClientMessageBytes) return fail<ClientMessage>("message too long");
    ByteReader r(bytes.subspan(1));
    switch (static_cast<MessageType>(bytes[0])) {
        case MessageType::Hello: {
            Hello h;
            h.version = r.u16();
            if (r.failed()) return fail<ClientMessage>("hello: truncated");
            if (h.version != kProtocolVersion) return D{ClientMessage{h}, {}};
            const std::string raw = r.str8();
            h.skin = r.u8();
            h.nickname = filterNickname(raw);
            auto d = finish(r, h, "hello");
            return d ? D{ClientMessage{*d.value}, {}} : fail<ClientMessage>(d.error);
        }
        case MessageType::Input: {
            Input in;
            in.heading = r.u16();
            const uint8_t boost = r.u8();
            if (!r.failed() && boost > 1) return fail<ClientMessage>("input: boost out of range");
            in.boost = boost == 1;
            in.seq = r.u16();
            auto d = finish(r, in, "input");
            return d ? D{ClientMessage{*d.value}, {}} : fail<ClientMessage>(d.error);
        }
        case MessageType::Ack: {
            Ack a;
            a.snapshot = r.u32();
            if (!r.failed() && a.snapshot == 0) return fail<ClientMessage>("ack: no snapshot 0");
            auto d = finish(r, a, "ack");
            return d ? D{ClientMessage{*d.value}, {}} : fail<ClientMessage>(d.error);
        }
        default:
            return fail<ClientMessage>("unknown client message type");
    }
}

Decoded<Welcome> decodeWelcome(std::span<const uint8_t> bytes) {
    std::string error;
    auto r = open(bytes, MessageType::Welcome, kMaxServerMessageBytes, error, "welcome");
    if (!r) return fail<Welcome>(error);
    Welcome m;
    m.version = r->u16();
    m.snake_id = r->u32();
    WorldConstants& c = m.world;
    for (double* v : {&c.grd, &c.grd98, &c.sector_size, &c.msl, &c.spangdv, &c.nsp1, &c.nsp2, &c.nsp3,
                      &c.mamu, &c.cst, &c.mscps, &c.frames_per_tick}) {
        *v = r->f64();
        if (!r->failed() && !(std::isfinite(*v) && *v >= 0))
            return fail<Welcome>("welcome: constant out of range");
    }
    c.ticks_per_second = r->u16();
    c.snapshots_per_second = r->u16();
    if (!r->failed()) {
        if (!(c.grd > 0 && c.grd <= 1e6 && c.grd98 > 0 && c.grd98 <= c.grd && c.sector_size > 0 &&
              c.msl > 0 && c.frames_per_tick > 0))
            return fail<Welcome>("welcome: world out of range");
        if (c.ticks_per_second == 0 || c.ticks_per_second > 1000 || c.snapshots_per_second == 0 ||
            c.snapshots_per_second > c.ticks_per_second)
            return fail<Welcome>("welcome: rates out of range");
    }
    return finish(*r, m, "welcome");
}

Decoded<Refusal> decodeRefusal(std::span<const uint8_t> bytes) {
    std::string error;
    auto r = open(bytes, MessageType::Refusal, kMaxServerMessageBytes, error, "refusal");
    if (!r) return fail<Refusal>(error);
    Refusal m;
    const uint8_t reason = r->u8();
    m.server_version = r->u16();
    if (!r->failed() && (reason == 0 || reason > kLastReason))
        return fail<Refusal>("refusal: unknown reason");
    m.reason = static_cast<Reason>(reason);
    return finish(*r, m, "refusal");
}

Decoded<Leaderboard> decodeLeaderboard(std::span<const uint8_t> bytes) {
    std::string error;
    auto r = open(bytes, MessageType::Leaderboard, kMaxServerMessageBytes, error, "leaderboard");
    if (!r) return fail<Leaderboard>(error);
    Leaderboard m;
    const size_t n = r->u8();
    if (n > kLeaderboardSize) return fail<Leaderboard>("leaderboard: too many entries");
    for (size_t i = 0; i < n && !r->failed(); ++i) {
        LeaderboardEntry e;
        e.name = r->str8();
        e.score = r->u32();
        if (!r->failed() && !validName(e.name)) return fail<Leaderboard>("leaderboard: bad name");
        m.top.push_back(std::move(e));
    }
    m.rank = r->u32();
    m.snakes = r->u32();
    m.score = r->u32();
    if (!r->failed() && (m.rank > m.snakes || m.top.size() > m.snakes))
        return fail<Leaderboard>("leaderboard: rank out of range");
    return finish(*r, m, "leaderboard");
}

Decoded<Death> decodeDeath(std::span<const uint8_t> bytes) {
    std::string error;
    auto r = open(bytes, MessageType::Death, kMaxServerMessageBytes, error, "death");
    if (!r) return fail<Death>(error);
    Death m;
    m.killer = r->u32();
    m.score = r->u32();
    return finish(*r, m, "death");
}

}  // namespace net
