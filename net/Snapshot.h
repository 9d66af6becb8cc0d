#pragma once
// Snapshots: what one client's view holds, sent as a delta against the last snapshot that client
// acknowledged. The server keeps a SnapshotHistory per client, the client a SnapshotReceiver; a
// snapshot names its base by sequence number (0 for none), and the receiver rebuilds the whole view.
//
// Positions travel quantised to 1/8 of a world unit. A body goes from the tail to the head, each point
// within a 16-bit step of the one before (appendBodyPoint keeps that true), so a body is sent as its
// first point and the steps, and a delta as "drop D points at the tail, keep the next K of the base,
// then these points".
//
// The message, little-endian, every list ascending by id:
//
//   | bytes          | field                                                                   |
//   |----------------|-------------------------------------------------------------------------|
//   | u8             | type 18                                                                 |
//   | u32 u32 u32    | seq, base seq (0: the whole view), the view's world tick                |
//   | u32            | the world's border radius, wire units (at most kMaxCoordinate)          |
//   | u16            | the number of the last of the client's inputs the world applied        |
//   | u16 + n × 4    | snakes that left: id                                                    |
//   | u16 + n × 8    | pellets that left: id, eater (0: left the view or taken away)           |
//   | u16 + n × snake| snakes that came or changed (below)                                     |
//   | u16 + n × 14   | pellets that came: id, i32 x, i32 y, u8 size, u8 colour                 |
//
//   a snake:
//   | u32            | id                                                                      |
//   | u8             | flags: 1 named (new, or its name or skin changed), 2 boost, 4 body edit,|
//   |                | 8 head step                                                             |
//   | u8 + len, u8   | if named: name (the nickname rule), skin; otherwise the base's          |
//   | i32 i32        | head x, head y; with a head step: i16 dx, dy from the base's head       |
//   | u16            | heading                                                                 |
//   | u16 u16        | if a body edit: drop, keep (of the base's body)                         |
//   | u16 + points   | the points after the kept ones: the first of a whole body as i32 x, y,  |
//   |                | every other as i16 dx, dy from the point before it                      |
//
// Encoding is a diff of the view against its base, then the write; applying is the read, the check of
// the records against the base, then the merge into it. The write and the read are one description.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/Protocol.h"

namespace net {

inline constexpr double kPositionScale = 8;         // wire units per world unit
inline constexpr int32_t kMaxCoordinate = 1 << 24;  // largest magnitude of a wire coordinate
inline constexpr int32_t kMaxPointStep = 32767;     // largest step between body points, wire units
inline constexpr size_t kMaxBodyPoints = 8192;
inline constexpr size_t kMaxListEntries = 65535;  // snakes, pellets or removals in one snapshot
// A base older than this many snapshots is not used (the server sends the whole view instead), and
// the receiver keeps this many views, so every base a server names is still there.
inline constexpr uint32_t kMaxBaseAge = 32;
// A base more than this many world ticks older than the view is not used either: a delta against it
// would carry nearly the whole view and its removals on top, so the whole view is smaller. It keeps
// the size of a delta independent of how late a client's acknowledgements come.
inline constexpr uint32_t kMaxBaseTicks = 60;

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

int32_t quantisePosition(double worldUnits);  // clamped to ±kMaxCoordinate; NaN gives 0
double worldUnits(int32_t wire);

struct SnakeView {
    uint32_t id = 0;
    std::string name;  // filtered by the nickname rule when encoded
    uint8_t skin = 0;
    Point head;
    uint16_t heading = 0;  // quantiseHeading
    bool boost = false;
    std::vector<Point> body;  // tail first
    bool operator==(const SnakeView&) const = default;
};

// Appends a body point, quantised, its step from the previous point clamped to kMaxPointStep.
void appendBodyPoint(std::vector<Point>& body, double x, double y);

struct PelletView {
    uint32_t id = 0;
    Point at;
    uint8_t size = 0;
    uint8_t colour = 0;
    bool operator==(const PelletView&) const = default;
};

// One client's view at a tick. Snakes and pellets sorted by id, each id once (sortView does it).
struct View {
    uint32_t tick = 0;
    // The world's border radius at that tick, in wire units like a position: it moves as the arena's
    // population changes, and a client draws it and judges its own snake by it.
    uint32_t border = 0;
    uint16_t input = 0;  // the number of the last input of this client's that the world applied
    std::vector<SnakeView> snakes;
    std::vector<PelletView> pellets;
    bool operator==(const View&) const = default;
};
void sortView(View& v);

// The entry of a view's sorted snakes or pellets with this id, or null.
template <typename T>
const T* findById(const std::vector<T>& sorted, uint32_t id) {
    auto it =
        std::lower_bound(sorted.begin(), sorted.end(), id, [](const T& e, uint32_t k) { return e.id < k; });
    return it != sorted.end() && it->id == id ? &*it : nullptr;
}

struct PelletEaten {
    uint32_t pellet = 0;
    uint32_t eater = 0;  // 0: the pellet left the view or was taken away
    bool operator==(const PelletEaten&) const = default;
};

// A snapshot as its receiver sees it: the rebuilt view and what left it.
struct Snapshot {
    uint32_t seq = 0;
    uint32_t base = 0;
    View view;
    std::vector<uint32_t> removed_snakes;
    std::vector<PelletEaten> removed_pellets;
};

// The message for `now` as a delta against `base` (nullptr: the whole view). `eaten` names the
// eaters of pellets that left the view. Nothing if the view breaks its own rules (unsorted or repeated
// ids, a body step or coordinate out of range, too many entries) or the message would be too long.
std::optional<Bytes> encodeSnapshot(uint32_t seq, uint32_t baseSeq, const View* base, const View& now,
                                    std::span<const PelletEaten> eaten = {});

// The server's side, one per client: sequence numbers, the views sent and the last acknowledged one.
class SnapshotHistory {
  public:
    explicit SnapshotHistory(uint32_t maxBaseTicks = kMaxBaseTicks) : maxBaseTicks_(maxBaseTicks) {}
    // The next snapshot for this client (nothing if the view cannot be encoded: see encodeSnapshot).
    std::optional<Bytes> next(const View& now, std::span<const PelletEaten> eaten = {});
    // A client's acknowledgement: false if it names a snapshot not sent or older than the last one
    // acknowledged (the connection is then out of order).
    bool ack(uint32_t seq);
    uint32_t lastSent() const { return lastSent_; }
    uint32_t lastAcked() const { return acked_; }
    uint32_t unacked() const { return lastSent_ - acked_; }  // sent and not yet acknowledged
    bool lastWasWhole() const { return lastWhole_; }         // the last one sent had no base
    bool wholeUnacked() const { return lastWhole_ && acked_ != lastSent_; }
    size_t held() const { return count_; }

  private:
    struct Sent {
        uint32_t seq = 0;
        View view;
    };
    // The acknowledged base (if held) and the views sent after it, oldest first: `count_` slots of a
    // ring from `first_`. A slot let go keeps its view's storage for a later one, so a client's
    // history allocates nothing once its views have reached their size; the ring grows only for a
    // client further behind than ever before.
    Sent& at(size_t i) { return ring_[(first_ + i) % ring_.size()]; }
    const Sent& at(size_t i) const { return ring_[(first_ + i) % ring_.size()]; }
    void popFront() {
        first_ = (first_ + 1) % ring_.size();
        --count_;
    }
    void pushBack(uint32_t seq, const View& view);
    std::vector<Sent> ring_;
    std::vector<SnakeView> spare_;  // snakes a slot's view had more of than the next view put in it
    size_t first_ = 0, count_ = 0;
    uint32_t maxBaseTicks_;
    uint32_t lastSent_ = 0;
    uint32_t acked_ = 0;
    bool lastWhole_ = false;
};

// The client's side: rebuilds views from snapshots and keeps the recent ones as bases. Once warm it
// allocates nothing: the views it lets go, the snakes of the records and their bodies and names are
// kept and refilled by the next snapshots (a view bigger than any before may allocate once).
class SnapshotReceiver {
  public:
    SnapshotReceiver();
    ~SnapshotReceiver();
    SnapshotReceiver(const SnapshotReceiver& other);  // the views; the reused storage starts afresh
    SnapshotReceiver& operator=(const SnapshotReceiver& other);
    SnapshotReceiver(SnapshotReceiver&&) noexcept;
    SnapshotReceiver& operator=(SnapshotReceiver&&) noexcept;

    // Checks and applies one snapshot message; on success the caller acknowledges its seq.
    Decoded<Snapshot> apply(std::span<const uint8_t> bytes);
    // The same into `into`, whose storage is reused: an empty string on success, else what was wrong
    // (and `into` is then unspecified).
    std::string applyInto(std::span<const uint8_t> bytes, Snapshot& into);
    const View* latest() const { return views_.empty() ? nullptr : &views_.back().view; }
    uint32_t latestSeq() const { return views_.empty() ? 0 : views_.back().seq; }

  private:
    struct Held {
        uint32_t seq = 0;
        View view;
    };
    struct Scratch;
    // apply and applyInto: `reuse` keeps the snakes' storage in `s` (else it is s's own, made new).
    std::string read(std::span<const uint8_t> bytes, Snapshot& s, bool reuse);
    std::vector<Held> views_;  // oldest first; the views let go keep their storage for the next
    uint32_t lastSeq_ = 0;
    std::unique_ptr<Scratch> scratch_;
};

}  // namespace net
