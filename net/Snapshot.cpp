#include "net/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "net/Nickname.h"
#include "net/Stream.h"

namespace net {

namespace {

enum SnakeFlags : uint8_t { kNamed = 1, kBoost = 2, kEdit = 4, kHeadStep = 8, kAllFlags = 15 };

// Smallest wire size of each record, for checking a count against what the message still holds.
constexpr size_t kRemovedSnakeBytes = 4, kRemovedPelletBytes = 8, kSnakeBytes = 4 + 1 + 4 + 4 + 2 + 2,
                 kPelletBytes = 4 + 4 + 4 + 1 + 1, kStepBytes = 4;

// Both limits are inclusive. Two coordinates within them differ by at most 2^25, so their
// difference fits an int32_t.
bool inRange(Point p) {
    return p.x >= -kMaxCoordinate && p.x <= kMaxCoordinate && p.y >= -kMaxCoordinate && p.y <= kMaxCoordinate;
}

int32_t clampStep(int64_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(d, -kMaxPointStep, kMaxPointStep));
}

// The difference is taken in 64 bits, so it cannot overflow whatever the two points hold. The
// limit is the same both ways: -32768 would fit 16 bits but is refused.
bool stepFits(Point from, Point to) {
    const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
    return dx >= -kMaxPointStep && dx <= kMaxPointStep && dy >= -kMaxPointStep && dy <= kMaxPointStep;
}

// What writePoints relies on: at most 8192 points, so counts fit 16 bits, and steps that fit an
// int16_t. The head is checked for range only; it need not lie within a step of the body's last
// point.
bool validSnake(const SnakeView& s) {
    if (!inRange(s.head) || s.body.size() > kMaxBodyPoints) return false;
    for (size_t i = 0; i < s.body.size(); ++i) {
        if (!inRange(s.body[i])) return false;
        if (i > 0 && !stepFits(s.body[i - 1], s.body[i])) return false;
    }
    return true;
}

// ---- lists by id ----

uint32_t idOf(uint32_t id) {
    return id;
}
uint32_t idOf(const SnakeView& s) {
    return s.id;
}
uint32_t idOf(const PelletView& p) {
    return p.id;
}
uint32_t idOf(const PelletEaten& e) {
    return e.pellet;
}
template <typename T>
uint32_t idOf(const T* p) {
    return idOf(*p);
}
template <typename T>
requires requires(const T& c) {
    c.snake;
}
uint32_t idOf(const T& c) {
    return idOf(c.snake);
}

template <typename T>
bool strictlyAscending(const std::vector<T>& v) {
    for (size_t i = 1; i < v.size(); ++i)
        if (!(idOf(v[i - 1]) < idOf(v[i]))) return false;
    return true;
}

template <typename T>
bool containsId(const std::vector<T>& sorted, uint32_t id) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), id,
                               [](const T& e, uint32_t k) { return idOf(e) < k; });
    return it != sorted.end() && idOf(*it) == id;
}

// The one walk of two lists sorted by id: `onlyOld` for an id only the first holds, `onlyNew` for one
// only the second holds, `both` for one in each, in ascending order of id. The diff of a view against
// its base and the merge of a delta into its base are both this walk.
template <typename Old, typename New, typename OnlyOld, typename OnlyNew, typename Both>
void mergeById(Old& old, New& now, OnlyOld onlyOld, OnlyNew onlyNew, Both both) {
    size_t i = 0, j = 0;
    while (i < old.size() || j < now.size()) {
        if (j == now.size() || (i < old.size() && idOf(old[i]) < idOf(now[j])))
            onlyOld(old[i++]);
        else if (i == old.size() || idOf(now[j]) < idOf(old[i]))
            onlyNew(now[j++]);
        else
            both(old[i++], now[j++]);
    }
}

// ---- the delta ----

// How one snake's record travels: its flags and, for a body edit, where the new tail sits in the
// base's body (drop) and how many points from there on are the same (keep).
struct SnakeEdit {
    uint8_t flags = 0;
    uint16_t drop = 0, keep = 0;
};

// A snapshot's records. The writer points into the view it sends; the reader holds what it read.
template <bool Reading>
struct Delta {
    template <typename T>
    using Entry = std::conditional_t<Reading, T, const T*>;
    uint32_t seq = 0, base = 0, tick = 0;
    uint32_t border = 0;
    uint16_t input = 0;
    std::vector<uint32_t> goneSnakes;      // ascending
    std::vector<PelletEaten> gonePellets;  // ascending
    struct Changed {
        Entry<SnakeView> snake;
        SnakeEdit edit;
    };
    std::vector<Changed> snakes;             // came or changed, ascending
    std::vector<Entry<PelletView>> pellets;  // came, ascending
};
template <typename S>
using DeltaOf = Streamed<S, Delta<S::kReading>>;

template <typename T>
T& deref(T& v) {
    return v;
}
template <typename T>
T& deref(T* p) {
    return *p;
}

// A list of records behind its 16-bit count.
template <typename S, typename List, typename Each>
bool serializeList(S& s, List& list, size_t recordBytes, const char* what, Each each) {
    size_t n = list.size();
    if (!s.count16(n, kMaxListEntries, recordBytes, what)) return false;
    if constexpr (S::kReading) list.resize(n);
    for (auto& e : list)
        if (!each(e)) return false;
    return true;
}

// body[kept..]: the first point of a body whole, every other as the step from the point before it.
template <typename S>
bool serializePoints(S& s, Streamed<S, std::vector<Point>>& body, size_t kept) {
    size_t n = body.size() - kept;
    if (!s.count16(n, kMaxBodyPoints - kept, kStepBytes, "body points")) return false;
    if constexpr (S::kReading) body.resize(kept + n);
    for (size_t i = kept; i < kept + n; ++i) {
        if (i == 0) {
            if (!(s.i32(body[0].x, -kMaxCoordinate, kMaxCoordinate, "body") &&
                  s.i32(body[0].y, -kMaxCoordinate, kMaxCoordinate, "body")))
                return false;
            continue;
        }
        int16_t dx = 0, dy = 0;
        if constexpr (!S::kReading) {
            dx = static_cast<int16_t>(body[i].x - body[i - 1].x);
            dy = static_cast<int16_t>(body[i].y - body[i - 1].y);
        }
        if (!(s.i16(dx) && s.i16(dy))) return false;
        if constexpr (S::kReading) {
            body[i] = {body[i - 1].x + dx, body[i - 1].y + dy};
            if (!s.check(inRange(body[i]), "body out of range")) return false;
        }
    }
    return true;
}

// One snake that came or changed. The reader takes what the record leaves out (the name, the kept
// points) from the base's snake of the same id.
template <typename S>
bool serializeSnake(S& s, Streamed<S, SnakeView>& v, Streamed<S, SnakeEdit>& e, const View& base) {
    if (!(s.u32(v.id) && s.u8(e.flags, uint8_t{0}, uint8_t{kAllFlags}, "snake flags"))) return false;
    [[maybe_unused]] const SnakeView* old = nullptr;
    if constexpr (S::kReading) {
        old = findById(base.snakes, v.id);
        if (!(s.check(old || (e.flags & kNamed), "new snake without a name") &&
              s.check(old || !(e.flags & kEdit), "body edit of a new snake")))
            return false;
        v.boost = (e.flags & kBoost) != 0;
    }
    if (e.flags & kNamed) {
        if (!(s.nickname(v.name, NameRule::Strict) && s.u8(v.skin))) return false;
    } else if constexpr (S::kReading) {
        v.name = old->name;
        v.skin = old->skin;
    }
    if (e.flags & kHeadStep) {
        // The head as its step from the base's head of the same snake.
        const SnakeView* was = findById(base.snakes, v.id);
        if (!s.check(was != nullptr, "head step of a new snake")) return false;
        int16_t dx = 0, dy = 0;
        if constexpr (!S::kReading) {
            dx = static_cast<int16_t>(v.head.x - was->head.x);
            dy = static_cast<int16_t>(v.head.y - was->head.y);
        }
        if (!(s.i16(dx) && s.i16(dy))) return false;
        if constexpr (S::kReading) {
            v.head = {was->head.x + dx, was->head.y + dy};
            if (!s.check(inRange(v.head), "head out of range")) return false;
        }
    } else if (!(s.i32(v.head.x, -kMaxCoordinate, kMaxCoordinate, "head") &&
                 s.i32(v.head.y, -kMaxCoordinate, kMaxCoordinate, "head"))) {
        return false;
    }
    if (!s.u16(v.heading)) return false;
    size_t kept = 0;
    if (e.flags & kEdit) {
        if (!(s.u16(e.drop) && s.u16(e.keep))) return false;
        if constexpr (S::kReading) {
            if (!s.check(e.keep > 0 && size_t{e.drop} + e.keep <= old->body.size(), "body edit out of range"))
                return false;
            v.body.assign(old->body.begin() + e.drop, old->body.begin() + e.drop + e.keep);
        }
        kept = e.keep;
    }
    return serializePoints(s, v.body, kept);
}

template <typename S>
bool serializeHeader(S& s, DeltaOf<S>& d) {
    return s.u32(d.seq) && s.u32(d.base) && s.u32(d.tick) &&
           s.u32(d.border, 0, static_cast<uint32_t>(kMaxCoordinate), "border") && s.u16(d.input);
}

// The records after the header, in the order of the table in Snapshot.h.
// The receiver's snakes whose storage (names, bodies) waits for the next list of snakes that grows,
// and the longest body seen. The snakes' storage passes from view to view, so each body is given
// room for the longest at once: it then grows once, not each time it holds a longer one than before.
// A name has room for the longest name the rule allows.
// The lists of a view are given room the same way: as many as the longest seen, and a quarter more,
// so that a view a little bigger than the last grows each list once, not each time.
struct Storage {
    std::vector<SnakeView> spare;
    size_t bodyPoints = 0;
    size_t snakes = 0, pellets = 0, goneSnakes = 0, gonePellets = 0;  // the longest lists seen
    size_t merged = 0, mergedPellets = 0;  // the most a merge's snakes and pellets could come to
    void fit(SnakeView& s, size_t points) {
        bodyPoints = std::max(bodyPoints, points);
        if (s.body.capacity() < points) s.body.reserve(bodyPoints);
        if (s.name.capacity() < kNicknameMaxLength) s.name.reserve(kNicknameMaxLength);
    }
    template <typename T>
    static void roomFor(std::vector<T>& list, size_t n, size_t& longest) {
        longest = std::max(longest, n);
        if (list.capacity() < n) list.reserve(longest + longest / 4);
    }
};

// A record's snake, while reading, takes the storage of a spare one (`storage`, when given).
template <typename S>
bool serializeRecords(S& s, DeltaOf<S>& d, const View& base, Storage* storage = nullptr) {
    return serializeList(s, d.goneSnakes, kRemovedSnakeBytes, "removed snakes",
                         [&](auto& id) { return s.u32(id); }) &&
           serializeList(s, d.gonePellets, kRemovedPelletBytes, "removed pellets",
                         [&](auto& e) { return s.u32(e.pellet) && s.u32(e.eater); }) &&
           serializeList(s, d.snakes, kSnakeBytes, "snakes",
                         [&](auto& c) {
                             if constexpr (S::kReading) {
                                 if (storage && !storage->spare.empty()) {
                                     c.snake = std::move(storage->spare.back());
                                     storage->spare.pop_back();
                                 }
                                 if (storage) storage->fit(c.snake, storage->bodyPoints);
                             }
                             const bool ok = serializeSnake(s, deref(c.snake), c.edit, base);
                             if constexpr (S::kReading)
                                 if (ok && storage) storage->fit(c.snake, c.snake.body.size());
                             return ok;
                         }) &&
           serializeList(s, d.pellets, kPelletBytes, "pellets", [&](auto& e) {
               auto& p = deref(e);
               return s.u32(p.id) && s.i32(p.at.x, -kMaxCoordinate, kMaxCoordinate, "pellet") &&
                      s.i32(p.at.y, -kMaxCoordinate, kMaxCoordinate, "pellet") && s.u8(p.size) &&
                      s.u8(p.colour);
           });
}

}  // namespace

// NaN is caught first because it would pass through the clamp, and converting it to an integer is
// undefined. The clamp is done on doubles for the same reason: a huge value or an infinity is cut
// before the cast. 100.3 becomes 802.4, then 802, which worldUnits turns back into 100.25.
int32_t quantisePosition(double worldUnits) {
    if (std::isnan(worldUnits)) return 0;
    const double q = std::round(worldUnits * kPositionScale);
    return static_cast<int32_t>(std::clamp(q, double{-kMaxCoordinate}, double{kMaxCoordinate}));
}

double worldUnits(int32_t wire) {
    return wire / kPositionScale;
}

void appendBodyPoint(std::vector<Point>& body, double x, double y) {
    Point p{quantisePosition(x), quantisePosition(y)};
    if (!body.empty()) {
        const Point& prev = body.back();
        // The step is measured from the stored point, not from the position last asked for, so
        // what the clamp cuts off is made up by later points. From x = 0, asking for 5000 units
        // (40000 on the wire) stores 32767; asking for 5000 again adds the other 7233. Each axis
        // is clamped by itself.
        p = {prev.x + clampStep(int64_t{p.x} - prev.x), prev.y + clampStep(int64_t{p.y} - prev.y)};
    }
    body.push_back(p);
}

void sortView(View& v) {
    auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
    // A list already in order (as the server makes them) is left alone: no sort and no buffer for it.
    auto sortById = [&](auto& list) {
        if (!std::is_sorted(list.begin(), list.end(), byId)) std::stable_sort(list.begin(), list.end(), byId);
    };
    sortById(v.snakes);
    sortById(v.pellets);
    auto sameId = [](const auto& a, const auto& b) { return a.id == b.id; };
    v.snakes.erase(std::unique(v.snakes.begin(), v.snakes.end(), sameId), v.snakes.end());
    v.pellets.erase(std::unique(v.pellets.begin(), v.pellets.end(), sameId), v.pellets.end());
}

// ---- encoding: diff, then write ----

namespace {

// The body as an edit of the old one: where the new tail sits in the old body, and how many points
// from there on are the same.
SnakeEdit editOf(const SnakeView* old, const SnakeView& s) {
    SnakeEdit e;
    size_t drop = 0, keep = 0;
    if (old && !s.body.empty()) {
        auto at = std::find(old->body.begin(), old->body.end(), s.body.front());
        if (at != old->body.end()) {
            drop = static_cast<size_t>(at - old->body.begin());
            while (drop + keep < old->body.size() && keep < s.body.size() &&
                   old->body[drop + keep] == s.body[keep])
                ++keep;
        }
    }
    const bool named = !old || !filtersTo(s.name, old->name) || old->skin != s.skin;
    const bool step = old && std::abs(int64_t{s.head.x} - old->head.x) <= kMaxPointStep &&
                      std::abs(int64_t{s.head.y} - old->head.y) <= kMaxPointStep;
    e.flags = static_cast<uint8_t>((named ? kNamed : 0) | (s.boost ? kBoost : 0) | (keep > 0 ? kEdit : 0) |
                                   (step ? kHeadStep : 0));
    e.drop = static_cast<uint16_t>(drop);
    e.keep = static_cast<uint16_t>(keep);
    return e;
}

// What left the view, came or changed since the base.
// The delta of `now` against `b` into `d`, whose lists are emptied first (their storage kept).
void diff(const View& b, const View& now, std::span<const PelletEaten> eaten, Delta<false>& d) {
    d.goneSnakes.clear();
    d.gonePellets.clear();
    d.snakes.clear();
    d.pellets.clear();
    mergeById(
        b.snakes, now.snakes, [&](const SnakeView& gone) { d.goneSnakes.push_back(gone.id); },
        [&](const SnakeView& came) {
            d.snakes.push_back({&came, editOf(nullptr, came)});
        },
        [&](const SnakeView& was, const SnakeView& is) {
            if (!(was == is)) d.snakes.push_back({&is, editOf(&was, is)});
        });
    // The eaters by pellet: the list as given when it is in that order already (the server keeps its
    // tick's list so, for every client's snapshot), else a sorted copy.
    auto byPellet = [](const PelletEaten& x, const PelletEaten& y) { return x.pellet < y.pellet; };
    std::span<const PelletEaten> eaters = eaten;
    thread_local std::vector<PelletEaten> sorted;
    if (!std::is_sorted(eaten.begin(), eaten.end(), byPellet)) {
        sorted.assign(eaten.begin(), eaten.end());
        std::stable_sort(sorted.begin(), sorted.end(), byPellet);
        eaters = sorted;
    }
    auto eaterOf = [&](uint32_t id) -> uint32_t {
        auto it = std::lower_bound(eaters.begin(), eaters.end(), id,
                                   [](const PelletEaten& e, uint32_t k) { return e.pellet < k; });
        return it != eaters.end() && it->pellet == id ? it->eater : 0;
    };
    mergeById(
        b.pellets, now.pellets,
        [&](const PelletView& gone) {
            d.gonePellets.push_back({gone.id, eaterOf(gone.id)});
        },
        [&](const PelletView& came) { d.pellets.push_back(&came); },
        [&](const PelletView& was, const PelletView& is) {
            if (was == is) return;
            d.gonePellets.push_back({was.id, 0});  // moved or remade: sent as gone and new again
            d.pellets.push_back(&is);
        });
}

}  // namespace

std::optional<Bytes> encodeSnapshot(uint32_t seq, uint32_t baseSeq, const View* base, const View& now,
                                    std::span<const PelletEaten> eaten) {
    static const View kEmpty;
    if (!base) baseSeq = 0;
    if (seq == 0 || (base && baseSeq >= seq)) return std::nullopt;
    const View& b = base ? *base : kEmpty;
    if (!strictlyAscending(now.snakes) || !strictlyAscending(now.pellets)) return std::nullopt;
    for (const SnakeView& s : now.snakes)
        if (!validSnake(s)) return std::nullopt;
    for (const PelletView& p : now.pellets)
        if (!inRange(p.at)) return std::nullopt;

    // The delta's lists are kept from one snapshot to the next on this thread.
    thread_local Delta<false> d;
    diff(b, now, eaten, d);
    d.seq = seq;
    d.base = baseSeq;
    d.tick = now.tick;
    d.border = now.border;
    d.input = now.input;
    for (size_t n : {d.goneSnakes.size(), d.snakes.size(), d.gonePellets.size(), d.pellets.size()})
        if (n > kMaxListEntries) return std::nullopt;

    MeasureStream size;
    serializeHeader(size, d);
    serializeRecords(size, d, b);
    if (1 + size.bytes() > kMaxServerMessageBytes) return std::nullopt;
    Bytes out;
    out.reserve(1 + size.bytes());
    out.push_back(static_cast<uint8_t>(MessageType::Snapshot));
    WriteStream w(out);
    serializeHeader(w, d);
    serializeRecords(w, d, b);
    return out;
}

// ---- decoding: read, check, then merge ----

namespace {

std::string bad(std::string_view what) {
    std::string e = "snapshot: ";
    e += what;
    return e;
}

// Resizes a list of snakes: the ones it lets go leave their storage among the spares, the ones it
// adds take theirs from there.
void resizeSnakes(std::vector<SnakeView>& list, size_t n, Storage& storage) {
    std::vector<SnakeView>& spare = storage.spare;
    while (list.size() > n) {
        spare.push_back(std::move(list.back()));
        list.pop_back();
    }
    while (list.size() < n) {
        if (spare.empty()) {
            list.emplace_back();
        } else {
            list.push_back(std::move(spare.back()));
            spare.pop_back();
        }
    }
}

// `to = from` in the storage `to` already has.
void copyView(const View& from, View& to, Storage& storage) {
    Storage::roomFor(to.snakes, from.snakes.size(), storage.snakes);
    Storage::roomFor(to.pellets, from.pellets.size(), storage.pellets);
    resizeSnakes(to.snakes, from.snakes.size(), storage);
    for (size_t i = 0; i < from.snakes.size(); ++i) storage.fit(to.snakes[i], from.snakes[i].body.size());
    to = from;  // element by element: every name and body is assigned into its old capacity
}

// The rules a delta keeps against its base: it removes only what the base holds, every list is
// ascending, nothing is both removed and sent, and no pellet the base keeps is sent again.
const char* check(const Delta<true>& d, const View& base) {
    if (!strictlyAscending(d.goneSnakes) || !strictlyAscending(d.gonePellets))
        return "removals not ascending";
    for (uint32_t id : d.goneSnakes)
        if (!findById(base.snakes, id)) return "removal of an unknown snake";
    for (const PelletEaten& e : d.gonePellets)
        if (!findById(base.pellets, e.pellet)) return "removal of an unknown pellet";
    if (!strictlyAscending(d.snakes)) return "snakes not ascending";
    for (const auto& c : d.snakes)
        if (containsId(d.goneSnakes, c.snake.id)) return "snake both removed and sent";
    if (!strictlyAscending(d.pellets)) return "pellets not ascending";
    for (const PelletView& p : d.pellets)
        if (findById(base.pellets, p.id) && !containsId(d.gonePellets, p.id)) return "pellet sent twice";
    return nullptr;
}

// The new view, built in `v` (a view let go, whose storage it reuses): the base without what left,
// merged with what came or changed. The records' snakes are swapped in, so each record keeps the
// storage of the snake it replaced for the next snapshot's read.
void merge(const View& base, Delta<true>& d, View& v, Storage& storage) {
    v.tick = d.tick;
    v.border = d.border;
    v.input = d.input;
    Storage::roomFor(v.snakes, base.snakes.size() + d.snakes.size(), storage.merged);
    size_t n = 0;
    auto next = [&]() -> SnakeView& {
        if (n == v.snakes.size()) resizeSnakes(v.snakes, n + 1, storage);
        return v.snakes[n++];
    };
    mergeById(
        base.snakes, d.snakes,
        [&](const SnakeView& kept) {
            if (containsId(d.goneSnakes, kept.id)) return;
            SnakeView& to = next();
            storage.fit(to, kept.body.size());
            to = kept;
        },
        [&](auto& came) { std::swap(next(), came.snake); },
        [&](const SnakeView&, auto& changed) { std::swap(next(), changed.snake); });
    resizeSnakes(v.snakes, n, storage);
    v.pellets.clear();
    Storage::roomFor(v.pellets, base.pellets.size() + d.pellets.size(), storage.mergedPellets);
    mergeById(
        base.pellets, d.pellets,
        [&](const PelletView& kept) {
            if (!containsId(d.gonePellets, kept.id)) v.pellets.push_back(kept);
        },
        [&](PelletView& came) { v.pellets.push_back(came); },
        [&](const PelletView&, PelletView& remade) { v.pellets.push_back(remade); });
}

}  // namespace

// What the reading keeps from one snapshot to the next: the records and the spare snakes.
struct SnapshotReceiver::Scratch {
    Delta<true> delta;
    Storage storage;
    std::vector<SnapshotReceiver::Held> freed;  // views let go, the last one last
};

SnapshotReceiver::SnapshotReceiver() = default;
SnapshotReceiver::~SnapshotReceiver() = default;
SnapshotReceiver::SnapshotReceiver(SnapshotReceiver&&) noexcept = default;
SnapshotReceiver& SnapshotReceiver::operator=(SnapshotReceiver&&) noexcept = default;
SnapshotReceiver::SnapshotReceiver(const SnapshotReceiver& other)
    : views_(other.views_), lastSeq_(other.lastSeq_) {}
SnapshotReceiver& SnapshotReceiver::operator=(const SnapshotReceiver& other) {
    if (this != &other) {
        views_ = other.views_;
        lastSeq_ = other.lastSeq_;
    }
    return *this;
}

Decoded<Snapshot> SnapshotReceiver::apply(std::span<const uint8_t> bytes) {
    Snapshot s;
    std::string error = read(bytes, s, false);
    if (!error.empty()) return Decoded<Snapshot>{std::nullopt, std::move(error)};
    return Decoded<Snapshot>{std::move(s), {}};
}

std::string SnapshotReceiver::applyInto(std::span<const uint8_t> bytes, Snapshot& into) {
    return read(bytes, into, true);
}

std::string SnapshotReceiver::read(std::span<const uint8_t> bytes, Snapshot& s, bool reuse) {
    if (bytes.empty()) return bad("empty");
    if (bytes.size() > kMaxServerMessageBytes) return bad("too long");
    if (bytes[0] != static_cast<uint8_t>(MessageType::Snapshot)) return bad("wrong type");
    if (!scratch_) scratch_ = std::make_unique<Scratch>();
    Delta<true>& d = scratch_->delta;
    Storage& storage = scratch_->storage;
    // The last records' snakes hold the storage of the snakes they replaced: it goes to the spares.
    for (auto& c : d.snakes) storage.spare.push_back(std::move(c.snake));
    d.snakes.clear();

    ReadStream r(bytes.subspan(1));
    if (!serializeHeader(r, d)) return bad(r.error());
    if (d.seq <= lastSeq_) return bad("out of order");
    if (d.base >= d.seq) return bad("base after the snapshot");
    static const View kEmpty;
    const View* base = &kEmpty;
    if (d.base != 0) {
        auto it = std::find_if(views_.begin(), views_.end(), [&](const Held& h) { return h.seq == d.base; });
        if (it == views_.end()) return bad("unknown base");
        base = &it->view;
    }
    if (!serializeRecords(r, d, *base, &storage) || !r.finish()) return bad(r.error());
    if (const char* fault = check(d, *base)) return bad(fault);

    // The new view is built in the view let go last, whose storage is the likeliest still in cache.
    std::vector<Held>& freed = scratch_->freed;
    if (freed.empty()) freed.emplace_back();
    Held& next = freed.back();
    merge(*base, d, next.view, storage);
    next.seq = d.seq;
    s.seq = d.seq;
    s.base = d.base;
    if (reuse)
        copyView(next.view, s.view, storage);
    else
        s.view = next.view;
    Storage::roomFor(s.removed_snakes, d.goneSnakes.size(), storage.goneSnakes);
    Storage::roomFor(s.removed_pellets, d.gonePellets.size(), storage.gonePellets);
    s.removed_snakes.assign(d.goneSnakes.begin(), d.goneSnakes.end());
    s.removed_pellets.assign(d.gonePellets.begin(), d.gonePellets.end());

    // Bases older than this one are never named again (the server's acknowledged snapshot only
    // moves forward); keep the rest, at most kMaxBaseAge.
    lastSeq_ = s.seq;
    views_.reserve(kMaxBaseAge + 1);
    views_.push_back(std::move(next));
    freed.pop_back();
    auto dropOldest = [&] {
        freed.push_back(std::move(views_.front()));
        views_.erase(views_.begin());  // views move without their storage: nothing is copied
    };
    if (s.base != 0)
        while (!views_.empty() && views_.front().seq < s.base) dropOldest();
    while (views_.size() > kMaxBaseAge) dropOldest();
    return {};
}

// ---- the server's history ----

std::optional<Bytes> SnapshotHistory::next(const View& now, std::span<const PelletEaten> eaten) {
    const uint32_t seq = lastSent_ + 1;
    // Unsigned ages: a base from a later tick than the view (never made by the server) reads as
    // ancient, so it is not used.
    auto usable = [&](const Sent& s) {
        return seq - s.seq <= kMaxBaseAge && now.tick - s.view.tick <= maxBaseTicks_;
    };
    const View* base = nullptr;
    if (acked_ != 0 && count_ != 0 && at(0).seq == acked_ && usable(at(0))) base = &at(0).view;
    auto bytes = encodeSnapshot(seq, base ? acked_ : 0, base, now, eaten);
    if (!bytes) return std::nullopt;
    lastSent_ = seq;
    lastWhole_ = base == nullptr;
    // Views too old to be bases go (the acknowledged one too: the next snapshots are whole until the
    // client acknowledges a newer one), so a late client costs the server no more than a prompt one.
    while (count_ != 0 && (seq + 1 - at(0).seq > kMaxBaseAge || !usable(at(0)))) popFront();
    pushBack(seq, now);
    return bytes;
}

void SnapshotHistory::pushBack(uint32_t seq, const View& view) {
    if (count_ == ring_.size()) {
        // Full: the ring grows by one slot placed after the newest, the order kept.
        std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(first_), ring_.end());
        first_ = 0;
        ring_.emplace_back();
    }
    Sent& slot = ring_[(first_ + count_) % ring_.size()];
    slot.seq = seq;
    // Into the slot's kept storage, field by field: a plain assignment would free the snakes past
    // the new view's number, and the next bigger view would allocate them again.
    View& to = slot.view;
    to.tick = view.tick;
    to.border = view.border;
    to.input = view.input;
    to.pellets = view.pellets;
    while (to.snakes.size() > view.snakes.size()) {
        spare_.push_back(std::move(to.snakes.back()));
        to.snakes.pop_back();
    }
    for (size_t i = 0; i < view.snakes.size(); ++i) {
        if (i == to.snakes.size()) {
            if (spare_.empty()) {
                to.snakes.emplace_back();
            } else {
                to.snakes.push_back(std::move(spare_.back()));
                spare_.pop_back();
            }
        }
        to.snakes[i] = view.snakes[i];
    }
    ++count_;
}

bool SnapshotHistory::ack(uint32_t seq) {
    if (seq <= acked_ || seq > lastSent_) return false;
    acked_ = seq;
    while (count_ != 0 && at(0).seq < seq) popFront();
    return true;
}

}  // namespace net
