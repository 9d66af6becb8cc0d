#pragma once
// The arena's binary protocol, shared by the server and its clients. One WebSocket binary message
// carries one protocol message: a type byte, then the fields in little-endian order. Each message's
// layout is its one `serialize` function below (net/Stream.h): the encoder writes with it and the
// decoder reads with it, checking the length, the ranges and that nothing follows the last field, and
// answering an error rather than a half-read message.
//
// Client to server: Hello (once, first), then Input, Ack and Ping in any order.
// Server to client: Welcome or Refusal (first), then Snapshot, Leaderboard, Pong, Death and Draining.
// After the Death the connection stays open a while: the snapshots then follow the killer (or stay
// where the player died) until the client leaves or the server closes normally.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/Limits.h"
#include "net/Stream.h"
#include "net/Wire.h"
#include "net/WorldConstants.h"

namespace net {

inline constexpr uint16_t kProtocolVersion = 3;

enum class MessageType : uint8_t {
    Hello = 1,
    Input = 2,
    Ack = 3,
    Ping = 4,
    Welcome = 16,
    Refusal = 17,
    Snapshot = 18,
    Leaderboard = 19,
    Death = 20,
    Pong = 21,
    Draining = 22,
};

// Why a server refuses a client or closes its connection; also the close's code and text (net/Limits.h,
// net/Ending.h).
enum class Reason : uint8_t {
    VersionMismatch = 1,
    ServerFull = 2,
    BadMessage = 3,  // garbage: an unknown type, a short, long or out-of-range message
    OutOfOrder = 4,  // a message the session's state does not allow (Input before Hello, ...)
    TooFast = 5,     // more messages than the limits allow
    ShuttingDown = 6,
};
inline constexpr uint8_t kLastReason = 6;
const char* reasonText(Reason r);

// ---- client to server ----

struct Hello {
    static constexpr MessageType kType = MessageType::Hello;
    static constexpr const char* kName = "hello";
    uint16_t version = kProtocolVersion;
    std::string nickname;  // filtered and cut by the nickname rule when decoded
    uint8_t skin = 0;      // the world maps numbers it has no skin for, as for every snake
    bool operator==(const Hello&) const = default;
};

// What follows the version is that version's own layout: a Hello of another version is read as its
// version alone, and the answer to it is a refusal.
template <typename S>
bool serialize(S& s, Streamed<S, Hello>& m) {
    if (!s.u16(m.version)) return false;
    if constexpr (S::kReading) {
        if (m.version != kProtocolVersion) return s.skipRest(), true;
    }
    return s.nickname(m.nickname, NameRule::Filter) && s.u8(m.skin);
}

struct Input {
    static constexpr MessageType kType = MessageType::Input;
    static constexpr const char* kName = "input";
    uint16_t heading = 0;  // the wanted heading: angle × 65536 / 2π, wrapped
    bool boost = false;
    // The input's number, one more than the client's previous input's, wrapping at 65536: the
    // snapshots name the last one the world applied (newerInput compares across the wrap).
    uint16_t seq = 0;
    bool operator==(const Input&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, Input>& m) {
    return s.u16(m.heading) && s.boolean(m.boost, "boost") && s.u16(m.seq);
}

struct Ack {
    static constexpr MessageType kType = MessageType::Ack;
    static constexpr const char* kName = "ack";
    uint32_t snapshot = 0;  // the sequence number of the last snapshot the client applied; never 0
    bool operator==(const Ack&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, Ack>& m) {
    return s.u32(m.snapshot, uint32_t{1}, UINT32_MAX, "snapshot");
}

// A question for the round trip: the server answers at once with a Pong of the same stamp.
struct Ping {
    static constexpr MessageType kType = MessageType::Ping;
    static constexpr const char* kName = "ping";
    uint32_t stamp = 0;  // the client's own, returned unchanged
    bool operator==(const Ping&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, Ping>& m) {
    return s.u32(m.stamp);
}

using ClientMessage = std::variant<Hello, Input, Ack, Ping>;

// ---- server to client ----

// The constants of the server's world, in the game's units; the client steps and draws with these.
// The world's own (net/WorldConstants.h, a match's values by default), then the arena's pace.
struct WorldConstants {
#define ZOZI_FIELD(wire, game, value, least, most, doc) double wire = value;
    ZOZI_WORLD_CONSTANTS(ZOZI_FIELD)
#undef ZOZI_FIELD
    double frames_per_tick = 1;  // frame units a server tick advances
    uint16_t ticks_per_second = 60;
    uint16_t snapshots_per_second = 30;
    bool operator==(const WorldConstants&) const = default;
};

// The world's constants as a table, for reading, writing and telling them apart.
struct WorldConstantField {
    double WorldConstants::*member;
    const char* name;  // on the wire and in errors
    double least, most;
    const char* doc;
};
inline constexpr double kPositive = std::numeric_limits<double>::denorm_min();
inline constexpr double kNoMost = std::numeric_limits<double>::max();
inline constexpr WorldConstantField kWorldConstantFields[] = {
#define ZOZI_ROW(wire, game, value, least, most, doc) {&WorldConstants::wire, #wire, least, most, doc},
    ZOZI_WORLD_CONSTANTS(ZOZI_ROW)
#undef ZOZI_ROW
};

template <typename S>
bool serialize(S& s, Streamed<S, WorldConstants>& c) {
    for (const WorldConstantField& f : kWorldConstantFields)
        if (!s.f64(c.*f.member, f.least, f.most, f.name)) return false;
    return s.f64(c.frames_per_tick, kPositive, kNoMost, "frames_per_tick") &&
           s.check(c.world_radius <= c.world_centre, "world radius beyond its centre") &&
           s.u16(c.ticks_per_second, uint16_t{1}, uint16_t{1000}, "ticks_per_second") &&
           s.u16(c.snapshots_per_second, uint16_t{1}, c.ticks_per_second, "snapshots_per_second");
}

struct Welcome {
    static constexpr MessageType kType = MessageType::Welcome;
    static constexpr const char* kName = "welcome";
    uint16_t version = kProtocolVersion;
    uint32_t snake_id = 0;  // the client's own snake in snapshots
    WorldConstants world;
    bool operator==(const Welcome&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, Welcome>& m) {
    return s.u16(m.version) && s.u32(m.snake_id) && serialize(s, m.world);
}

struct Refusal {
    static constexpr MessageType kType = MessageType::Refusal;
    static constexpr const char* kName = "refusal";
    Reason reason = Reason::ServerFull;
    uint16_t server_version = kProtocolVersion;
    bool operator==(const Refusal&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, Refusal>& m) {
    return s.u8(m.reason, Reason::VersionMismatch, static_cast<Reason>(kLastReason), "reason") &&
           s.u16(m.server_version);
}

inline constexpr size_t kLeaderboardSize = 10;

struct LeaderboardEntry {
    std::string name;
    uint32_t score = 0;
    bool operator==(const LeaderboardEntry&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, LeaderboardEntry>& e) {
    return s.nickname(e.name, NameRule::Strict) && s.u32(e.score);
}

struct Leaderboard {
    static constexpr MessageType kType = MessageType::Leaderboard;
    static constexpr const char* kName = "leaderboard";
    std::vector<LeaderboardEntry> top;  // at most kLeaderboardSize, longest first
    uint32_t rank = 0;                  // the client's rank among all snakes, 1 = first; 0 while it has none
    uint32_t snakes = 0;                // all snakes in the world
    uint32_t score = 0;                 // the client's own score
    uint32_t players = 0;               // players' snakes in the world (the rest are the server's bots)
    uint32_t kills = 0;                 // snakes that died on the client's body
    bool operator==(const Leaderboard&) const = default;
};

// The first kLeaderboardSize entries travel; an entry is at least its name's length and its score.
template <typename S>
bool serialize(S& s, Streamed<S, Leaderboard>& m) {
    size_t n = m.top.size() < kLeaderboardSize ? m.top.size() : kLeaderboardSize;
    if (!s.count8(n, kLeaderboardSize, 1 + 4, "entries")) return false;
    if constexpr (S::kReading) m.top.resize(n);
    for (size_t i = 0; i < n; ++i)
        if (!serialize(s, m.top[i])) return false;
    return s.u32(m.rank) && s.u32(m.snakes) && s.u32(m.score) && s.u32(m.players) && s.u32(m.kills) &&
           s.check(m.rank <= m.snakes && m.top.size() <= m.snakes && m.players <= m.snakes,
                   "rank out of range");
}

struct Death {
    static constexpr MessageType kType = MessageType::Death;
    static constexpr const char* kName = "death";
    uint32_t killer = 0;      // the snake whose body the client's head crossed; 0 for the world's border
    uint32_t score = 0;       // the final score
    uint32_t kills = 0;       // snakes that died on the client's body in its life
    uint32_t length = 0;      // body points at the end
    uint32_t ticks = 0;       // the server ticks it lived
    std::string killer_name;  // the killer's name as the views gave it (empty for the border)
    bool operator==(const Death&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, Death>& m) {
    return s.u32(m.killer) && s.u32(m.score) && s.u32(m.kills) && s.u32(m.length) && s.u32(m.ticks) &&
           s.nickname(m.killer_name, NameRule::Strict);
}

struct Pong {
    static constexpr MessageType kType = MessageType::Pong;
    static constexpr const char* kName = "pong";
    uint32_t stamp = 0;  // the Ping's
    bool operator==(const Pong&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, Pong>& m) {
    return s.u32(m.stamp);
}

// The arena is draining (its host is restarting it): nobody new joins, and the players play on until
// it closes. Sent to every welcomed client when the drain begins and again each time the whole
// seconds left go down, so a client shows the count as it stands; at the end the close says it.
struct Draining {
    static constexpr MessageType kType = MessageType::Draining;
    static constexpr const char* kName = "draining";
    uint16_t seconds = 0;  // whole seconds until the arena closes, rounded up
    bool operator==(const Draining&) const = default;
};

template <typename S>
bool serialize(S& s, Streamed<S, Draining>& m) {
    return s.u16(m.seconds);
}

// A snapshot message as it came: only its receiver can read it, against the views it holds
// (net/Snapshot.h). The bytes are the caller's, the whole message with its type byte.
struct SnapshotBytes {
    static constexpr MessageType kType = MessageType::Snapshot;
    static constexpr const char* kName = "snapshot";
    std::span<const uint8_t> bytes;
};

using ServerMessage = std::variant<Welcome, Refusal, SnapshotBytes, Leaderboard, Death, Pong, Draining>;

// A decoded message or the reason it was not one.
template <typename T>
struct Decoded {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

// A message's bytes: its type, then its layout. encodeInto writes them over `out`, in the capacity it
// has (a sender that keeps its buffer allocates nothing once it has held its longest message).
template <typename M>
requires requires(MeasureStream& s, const M& m) {
    serialize(s, m);
}
void encodeInto(const M& m, Bytes& out) {
    MeasureStream size;
    serialize(size, m);
    out.clear();
    out.reserve(1 + size.bytes());
    out.push_back(static_cast<uint8_t>(M::kType));
    WriteStream w(out);
    serialize(w, m);
}
template <typename M>
requires requires(MeasureStream& s, const M& m) {
    serialize(s, m);
}
Bytes encode(const M& m) {
    Bytes b;
    encodeInto(m, b);
    return b;
}

// A Hello of another protocol version decodes to its version alone.
Decoded<ClientMessage> decodeClientMessage(std::span<const uint8_t> bytes);
// Any message of the server's; a snapshot comes back as its bytes, for the client's receiver.
Decoded<ServerMessage> decodeServerMessage(std::span<const uint8_t> bytes);

// The type of a message from its first byte, and a single message of the server's where the caller
// expects that one type (another type is an error): Welcome, Refusal, Leaderboard, Death, Pong or
// Draining.
std::optional<MessageType> messageType(std::span<const uint8_t> bytes);
template <typename M>
Decoded<M> decodeOnly(std::span<const uint8_t> bytes);
inline constexpr auto* decodeWelcome = &decodeOnly<Welcome>;
inline constexpr auto* decodeRefusal = &decodeOnly<Refusal>;
inline constexpr auto* decodeLeaderboard = &decodeOnly<Leaderboard>;
inline constexpr auto* decodeDeath = &decodeOnly<Death>;
inline constexpr auto* decodePong = &decodeOnly<Pong>;
inline constexpr auto* decodeDraining = &decodeOnly<Draining>;

// Whether input number a was made after b, across the wrap: at most half the numbers apart.
inline bool newerInput(uint16_t a, uint16_t b) {
    return a != b && static_cast<uint16_t>(a - b) < 0x8000;
}

// Heading quantisation: an angle in radians (any value) to the wire's 16 bits and back to [0, 2π).
uint16_t quantiseHeading(double radians);
double headingRadians(uint16_t heading);

}  // namespace net
