#pragma once
// The arena's binary protocol, shared by the server and its clients. One WebSocket binary message
// carries one protocol message: a type byte, then the fields in little-endian order. Every decoder
// checks the length, the ranges and that nothing follows the last field, and answers an error rather
// than a half-read message.
//
// Client to server: Hello (once, first), then Input and Ack in any order.
// Server to client: Welcome or Refusal (first), then Snapshot, Leaderboard and Death.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/Wire.h"

namespace net {

inline constexpr uint16_t kProtocolVersion = 2;

// The largest messages each side accepts.
inline constexpr size_t kMaxClientMessageBytes = 512;
inline constexpr size_t kMaxServerMessageBytes = 1 << 20;

enum class MessageType : uint8_t {
    Hello = 1,
    Input = 2,
    Ack = 3,
    Welcome = 16,
    Refusal = 17,
    Snapshot = 18,
    Leaderboard = 19,
    Death = 20,
};

// Why a server refuses a client or closes its connection; also the reason text of the close.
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

// The close code and reason a server gives a browser whose page's origin it does not accept. The
// browser sees nothing of a refused handshake, so the server accepts the WebSocket only to close it
// with these at once: the page can say that this server does not take players from it.
inline constexpr uint16_t kCloseOriginRefused = 4003;
inline constexpr const char* kReasonOriginRefused = "origin not allowed";

// ---- client to server ----

struct Hello {
    uint16_t version = kProtocolVersion;
    std::string nickname;  // filtered and cut by the nickname rule when decoded
    uint8_t skin = 0;      // the world maps numbers it has no skin for, as for every snake
    bool operator==(const Hello&) const = default;
};

struct Input {
    uint16_t heading = 0;  // the wanted heading: angle × 65536 / 2π, wrapped
    bool boost = false;
    bool operator==(const Input&) const = default;
};

struct Ack {
    uint32_t snapshot = 0;  // the sequence number of the last snapshot the client applied
    bool operator==(const Ack&) const = default;
};

using ClientMessage = std::variant<Hello, Input, Ack>;

// ---- server to client ----

// The constants of the server's world, in the game's units; the client steps and draws with these.
struct WorldConstants {
    double grd = 21600;    // world centre coordinate; the world is the disc around (grd, grd)
    double grd98 = 21168;  // radius of the world disc
    double sector_size = 450;
    double msl = 42;  // distance between body points
    double spangdv = 4.8;
    double nsp1 = 5.39;
    double nsp2 = 0.4;
    double nsp3 = 14;
    double mamu = 0.033;
    double cst = 0.43;
    double mscps = 411;
    double frames_per_tick = 1;  // frame units a server tick advances
    uint16_t ticks_per_second = 60;
    uint16_t snapshots_per_second = 30;
    bool operator==(const WorldConstants&) const = default;
};

struct Welcome {
    uint16_t version = kProtocolVersion;
    uint32_t snake_id = 0;  // the client's own snake in snapshots
    WorldConstants world;
    bool operator==(const Welcome&) const = default;
};

struct Refusal {
    Reason reason = Reason::ServerFull;
    uint16_t server_version = kProtocolVersion;
    bool operator==(const Refusal&) const = default;
};

inline constexpr size_t kLeaderboardSize = 10;

struct LeaderboardEntry {
    std::string name;
    uint32_t score = 0;
    bool operator==(const LeaderboardEntry&) const = default;
};

struct Leaderboard {
    std::vector<LeaderboardEntry> top;  // at most kLeaderboardSize, longest first
    uint32_t rank = 0;                  // the client's rank among all snakes, 1 = first; 0 while it has none
    uint32_t snakes = 0;                // all snakes in the world
    uint32_t score = 0;                 // the client's own score
    bool operator==(const Leaderboard&) const = default;
};

struct Death {
    uint32_t killer = 0;  // the snake whose body the client's head crossed; 0 for the world's border
    uint32_t score = 0;   // the final score
    bool operator==(const Death&) const = default;
};

// A decoded message or the reason it was not one.
template <typename T>
struct Decoded {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

Bytes encode(const Hello& m);
Bytes encode(const Input& m);
Bytes encode(const Ack& m);
Bytes encode(const Welcome& m);
Bytes encode(const Refusal& m);
Bytes encode(const Leaderboard& m);
Bytes encode(const Death& m);

// A Hello of another protocol version decodes to its version alone: what follows the version is
// that version's own layout, and the answer to it is a refusal.
Decoded<ClientMessage> decodeClientMessage(std::span<const uint8_t> bytes);

// Messages of the server's other than snapshots, which need the client's earlier snapshots
// (net/Snapshot.h). The type is read from the first byte.
std::optional<MessageType> messageType(std::span<const uint8_t> bytes);
Decoded<Welcome> decodeWelcome(std::span<const uint8_t> bytes);
Decoded<Refusal> decodeRefusal(std::span<const uint8_t> bytes);
Decoded<Leaderboard> decodeLeaderboard(std::span<const uint8_t> bytes);
Decoded<Death> decodeDeath(std::span<const uint8_t> bytes);

// Heading quantisation: an angle in radians (any value) to the wire's 16 bits and back to [0, 2π).
uint16_t quantiseHeading(double radians);
double headingRadians(uint16_t heading);

}  // namespace net
