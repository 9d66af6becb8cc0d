#include "net/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "net/Nickname.h"
#include "net/Stream.h"

namespace net {

namespace {

enum SnakeFlags : uint8_t { kNamed = 1, kBoost = 2, kEdit = 4, kAllFlags = 7 };

// Smallest wire size of each record, for checking a count against what the message still holds.
constexpr size_t kRemovedSnakeBytes = 4, kRemovedPelletBytes = 8, kSnakeBytes = 4 + 1 + 4 + 4 + 2 + 2,
                 kPelletBytes = 4 + 4 + 4 + 1 + 1, kStepBytes = 4;

bool inRange(Point p) {
    return p.x >= -kMaxCoordinate && p.x <= kMaxCoordinate && p.y >= -kMaxCoordinate && p.y <= kMaxCoordinate;
}

int32_t clampStep(int64_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(d, -kMaxPointStep, kMaxPointStep));
}

bool stepFits(Point from, Point to) {
    const int64_t dx = int64_t{to.x} - from.x, dy = int64_t{to.y} - from.y;
    return dx >= -kMaxPointStep && dx <= kMaxPointStep && dy >= -kMaxPointStep && dy <= kMaxPointStep;
}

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
    if (!(s.i32(v.head.x, -kMaxCoordinate, kMaxCoordinate, "head") &&
          s.i32(v.head.y, -kMaxCoordinate, kMaxCoordinate, "head") && s.u16(v.heading)))
        return false;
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
template <typename S>
bool serializeRecords(S& s, DeltaOf<S>& d, const View& base) {
    return serializeList(s, d.goneSnakes, kRemovedSnakeBytes, "removed snakes",
                         [&](auto& id) { return s.u32(id); }) &&
           serializeList(s, d.gonePellets, kRemovedPelletBytes, "removed pellets",
                         [&](auto& e) { return s.u32(e.pellet) && s.u32(e.eater); }) &&
           serializeList(s, d.snakes, kSnakeBytes, "snakes",
                         [&](auto& c) { return serializeSnake(s, deref(c.snake), c.edit, base); }) &&
           serializeList(s, d.pellets, kPelletBytes, "pellets", [&](auto& e) {
               auto& p = deref(e);
               return s.u32(p.id) && s.i32(p.at.x, -kMaxCoordinate, kMaxCoordinate, "pellet") &&
                      s.i32(p.at.y, -kMaxCoordinate, kMaxCoordinate, "pellet") && s.u8(p.size) &&
                      s.u8(p.colour);
           });
}

}  // namespace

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
    const bool named = !old || old->name != filterNickname(s.name) || old->skin != s.skin;
    e.flags = static_cast<uint8_t>((named ? kNamed : 0) | (s.boost ? kBoost : 0) | (keep > 0 ? kEdit : 0));
    e.drop = static_cast<uint16_t>(drop);
    e.keep = static_cast<uint16_t>(keep);
    return e;
}

// What left the view, came or changed since the base.
Delta<false> diff(const View& b, const View& now, std::span<const PelletEaten> eaten) {
    Delta<false> d;
    mergeById(
        b.snakes, now.snakes, [&](const SnakeView& gone) { d.goneSnakes.push_back(gone.id); },
        [&](const SnakeView& came) {
            d.snakes.push_back({&came, editOf(nullptr, came)});
        },
        [&](const SnakeView& was, const SnakeView& is) {
            if (!(was == is)) d.snakes.push_back({&is, editOf(&was, is)});
        });
    std::vector<PelletEaten> eaters(eaten.begin(), eaten.end());
    std::stable_sort(eaters.begin(), eaters.end(),
                     [](const PelletEaten& x, const PelletEaten& y) { return x.pellet < y.pellet; });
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
    return d;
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

    Delta<false> d = diff(b, now, eaten);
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

Decoded<Snapshot> bad(const std::string& what) {
    return Decoded<Snapshot>{std::nullopt, "snapshot: " + what};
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

// The new view: the base without what left, merged with what came or changed.
View merge(const View& base, Delta<true>& d) {
    View v;
    v.tick = d.tick;
    v.border = d.border;
    v.input = d.input;
    v.snakes.reserve(base.snakes.size() + d.snakes.size() - d.goneSnakes.size());
    mergeById(
        base.snakes, d.snakes,
        [&](const SnakeView& kept) {
            if (!containsId(d.goneSnakes, kept.id)) v.snakes.push_back(kept);
        },
        [&](auto& came) { v.snakes.push_back(std::move(came.snake)); },
        [&](const SnakeView&, auto& changed) { v.snakes.push_back(std::move(changed.snake)); });
    v.pellets.reserve(base.pellets.size() + d.pellets.size());
    mergeById(
        base.pellets, d.pellets,
        [&](const PelletView& kept) {
            if (!containsId(d.gonePellets, kept.id)) v.pellets.push_back(kept);
        },
        [&](PelletView& came) { v.pellets.push_back(came); },
        [&](const PelletView&, PelletView& remade) { v.pellets.push_back(remade); });
    return v;
}

}  // namespace

Decoded<Snapshot> SnapshotReceiver::apply(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return bad("empty");
    if (bytes.size() > kMaxServerMessageBytes) return bad("too long");
    if (bytes[0] != static_cast<uint8_t>(MessageType::Snapshot)) return bad("wrong type");
    ReadStream r(bytes.subspan(1));
    Delta<true> d;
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
    if (!serializeRecords(r, d, *base) || !r.finish()) return bad(r.error());
    if (const char* fault = check(d, *base)) return bad(fault);

    Snapshot s;
    s.seq = d.seq;
    s.base = d.base;
    s.view = merge(*base, d);
    s.removed_snakes = std::move(d.goneSnakes);
    s.removed_pellets = std::move(d.gonePellets);

    // Bases older than this one are never named again (the server's acknowledged snapshot only
    // moves forward); keep the rest, at most kMaxBaseAge.
    lastSeq_ = s.seq;
    if (s.base != 0)
        while (!views_.empty() && views_.front().seq < s.base) views_.pop_front();
    views_.push_back({s.seq, s.view});
    while (views_.size() > kMaxBaseAge) views_.pop_front();
    return Decoded<Snapshot>{std::move(s), {}};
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
    if (acked_ != 0 && !sent_.empty() && sent_.front().seq == acked_ && usable(sent_.front()))
        base = &sent_.front().view;
    auto bytes = encodeSnapshot(seq, base ? acked_ : 0, base, now, eaten);
    if (!bytes) return std::nullopt;
    lastSent_ = seq;
    lastWhole_ = base == nullptr;
    // Views too old to be bases go (the acknowledged one too: the next snapshots are whole until the
    // client acknowledges a newer one), so a late client costs the server no more than a prompt one.
    while (!sent_.empty() && (seq + 1 - sent_.front().seq > kMaxBaseAge || !usable(sent_.front())))
        sent_.pop_front();
    sent_.push_back({seq, now});
    return bytes;
}

bool SnapshotHistory::ack(uint32_t seq) {
    if (seq <= acked_ || seq > lastSent_) return false;
    acked_ = seq;
    while (!sent_.empty() && sent_.front().seq < seq) sent_.pop_front();
    return true;
}

}  // namespace net
