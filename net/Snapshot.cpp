#include "net/Snapshot.h"

#include <algorithm>
#include <cmath>

#include "net/Nickname.h"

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

template <typename T>
bool strictlyAscending(const std::vector<T>& v) {
    for (size_t i = 1; i < v.size(); ++i)
        if (!(v[i - 1].id < v[i].id)) return false;
    return true;
}

bool validSnake(const SnakeView& s) {
    if (!inRange(s.head) || s.body.size() > kMaxBodyPoints) return false;
    for (size_t i = 0; i < s.body.size(); ++i) {
        if (!inRange(s.body[i])) return false;
        if (i > 0 && !stepFits(s.body[i - 1], s.body[i])) return false;
    }
    return true;
}

// The points body[from..] after `prev` (absolute when there is none).
void writePoints(ByteWriter& w, const std::vector<Point>& body, size_t from, const Point* prev) {
    w.u16(static_cast<uint16_t>(body.size() - from));
    for (size_t i = from; i < body.size(); ++i) {
        if (!prev) {
            w.i32(body[i].x);
            w.i32(body[i].y);
        } else {
            w.i16(static_cast<int16_t>(body[i].x - prev->x));
            w.i16(static_cast<int16_t>(body[i].y - prev->y));
        }
        prev = &body[i];
    }
}

bool containsSorted(const std::vector<uint32_t>& v, uint32_t id) {
    return std::binary_search(v.begin(), v.end(), id);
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
    std::stable_sort(v.snakes.begin(), v.snakes.end(), byId);
    std::stable_sort(v.pellets.begin(), v.pellets.end(), byId);
    auto sameId = [](const auto& a, const auto& b) { return a.id == b.id; };
    v.snakes.erase(std::unique(v.snakes.begin(), v.snakes.end(), sameId), v.snakes.end());
    v.pellets.erase(std::unique(v.pellets.begin(), v.pellets.end(), sameId), v.pellets.end());
}

// ---- encoding ----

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

    // Which snakes and pellets left, came or changed: a walk of both sorted lists.
    std::vector<uint32_t> goneSnakes;
    std::vector<const SnakeView*> changed;
    for (size_t i = 0, j = 0; i < b.snakes.size() || j < now.snakes.size();) {
        if (j == now.snakes.size() || (i < b.snakes.size() && b.snakes[i].id < now.snakes[j].id)) {
            goneSnakes.push_back(b.snakes[i++].id);
        } else if (i == b.snakes.size() || now.snakes[j].id < b.snakes[i].id) {
            changed.push_back(&now.snakes[j++]);
        } else {
            if (!(b.snakes[i] == now.snakes[j])) changed.push_back(&now.snakes[j]);
            ++i, ++j;
        }
    }
    std::vector<PelletEaten> eatenById(eaten.begin(), eaten.end());
    std::stable_sort(eatenById.begin(), eatenById.end(),
                     [](const PelletEaten& x, const PelletEaten& y) { return x.pellet < y.pellet; });
    auto eaterOf = [&](uint32_t id) -> uint32_t {
        auto it = std::lower_bound(eatenById.begin(), eatenById.end(), id,
                                   [](const PelletEaten& e, uint32_t k) { return e.pellet < k; });
        return it != eatenById.end() && it->pellet == id ? it->eater : 0;
    };
    std::vector<PelletEaten> gonePellets;
    std::vector<const PelletView*> added;
    for (size_t i = 0, j = 0; i < b.pellets.size() || j < now.pellets.size();) {
        if (j == now.pellets.size() || (i < b.pellets.size() && b.pellets[i].id < now.pellets[j].id)) {
            gonePellets.push_back({b.pellets[i].id, eaterOf(b.pellets[i].id)});
            ++i;
        } else if (i == b.pellets.size() || now.pellets[j].id < b.pellets[i].id) {
            added.push_back(&now.pellets[j++]);
        } else {
            if (!(b.pellets[i] == now.pellets[j])) {  // moved or remade: sent as gone and new again
                gonePellets.push_back({b.pellets[i].id, 0});
                added.push_back(&now.pellets[j]);
            }
            ++i, ++j;
        }
    }
    for (size_t n : {goneSnakes.size(), changed.size(), gonePellets.size(), added.size()})
        if (n > kMaxListEntries) return std::nullopt;

    Bytes out{static_cast<uint8_t>(MessageType::Snapshot)};
    ByteWriter w(out);
    w.u32(seq);
    w.u32(baseSeq);
    w.u32(now.tick);
    w.u32(now.border);
    w.u16(static_cast<uint16_t>(goneSnakes.size()));
    for (uint32_t id : goneSnakes) w.u32(id);
    w.u16(static_cast<uint16_t>(gonePellets.size()));
    for (const PelletEaten& e : gonePellets) {
        w.u32(e.pellet);
        w.u32(e.eater);
    }
    w.u16(static_cast<uint16_t>(changed.size()));
    for (const SnakeView* s : changed) {
        const SnakeView* old = findById(b.snakes, s->id);
        const std::string name = filterNickname(s->name);
        // The body as an edit of the old one: where the new tail sits in the old body, and how many
        // points from there on are the same.
        size_t drop = 0, keep = 0;
        if (old && !s->body.empty()) {
            auto at = std::find(old->body.begin(), old->body.end(), s->body.front());
            if (at != old->body.end()) {
                drop = static_cast<size_t>(at - old->body.begin());
                while (drop + keep < old->body.size() && keep < s->body.size() &&
                       old->body[drop + keep] == s->body[keep])
                    ++keep;
            }
        }
        const bool named = !old || old->name != name || old->skin != s->skin;
        w.u32(s->id);
        w.u8(static_cast<uint8_t>((named ? kNamed : 0) | (s->boost ? kBoost : 0) | (keep > 0 ? kEdit : 0)));
        if (named) {
            w.str8(name);
            w.u8(s->skin);
        }
        w.i32(s->head.x);
        w.i32(s->head.y);
        w.u16(s->heading);
        if (keep > 0) {
            w.u16(static_cast<uint16_t>(drop));
            w.u16(static_cast<uint16_t>(keep));
            writePoints(w, s->body, keep, &s->body[keep - 1]);
        } else {
            writePoints(w, s->body, 0, nullptr);
        }
    }
    w.u16(static_cast<uint16_t>(added.size()));
    for (const PelletView* p : added) {
        w.u32(p->id);
        w.i32(p->at.x);
        w.i32(p->at.y);
        w.u8(p->size);
        w.u8(p->colour);
    }
    if (out.size() > kMaxServerMessageBytes) return std::nullopt;
    return out;
}

// ---- decoding ----

namespace {

Decoded<Snapshot> bad(const char* what) {
    return Decoded<Snapshot>{std::nullopt, std::string("snapshot: ") + what};
}

// Reads `n` points after `prev` (absolute when there is none) onto body.
bool readPoints(ByteReader& r, std::vector<Point>& body, size_t n, bool relative) {
    // Steps of 4 bytes; a first absolute point takes 8.
    if (!r.have(n * kStepBytes + (n > 0 && !relative ? kStepBytes : 0))) return false;
    for (size_t i = 0; i < n; ++i) {
        Point p;
        if (relative) {
            const Point& prev = body.back();
            p = {prev.x + r.i16(), prev.y + r.i16()};
        } else {
            p = {r.i32(), r.i32()};
        }
        if (!inRange(p)) return false;
        body.push_back(p);
        relative = true;
    }
    return !r.failed();
}

}  // namespace

Decoded<Snapshot> SnapshotReceiver::apply(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return bad("empty");
    if (bytes.size() > kMaxServerMessageBytes) return bad("too long");
    if (bytes[0] != static_cast<uint8_t>(MessageType::Snapshot)) return bad("wrong type");
    ByteReader r(bytes.subspan(1));
    Snapshot s;
    s.seq = r.u32();
    s.base = r.u32();
    s.view.tick = r.u32();
    s.view.border = r.u32();
    if (r.failed()) return bad("truncated");
    if (s.view.border > static_cast<uint32_t>(kMaxCoordinate)) return bad("border out of range");
    if (s.seq <= lastSeq_) return bad("out of order");
    if (s.base >= s.seq) return bad("base after the snapshot");
    static const View kEmpty;
    const View* base = &kEmpty;
    if (s.base != 0) {
        auto it = std::find_if(views_.begin(), views_.end(), [&](const Held& h) { return h.seq == s.base; });
        if (it == views_.end()) return bad("unknown base");
        base = &it->view;
    }

    // What left the view: ids of the base, ascending.
    size_t n = r.u16();
    if (!r.have(n * kRemovedSnakeBytes)) return bad("truncated");
    for (size_t i = 0; i < n; ++i) {
        const uint32_t id = r.u32();
        if (!s.removed_snakes.empty() && id <= s.removed_snakes.back()) return bad("removals not ascending");
        if (!findById(base->snakes, id)) return bad("removal of an unknown snake");
        s.removed_snakes.push_back(id);
    }
    n = r.u16();
    if (!r.have(n * kRemovedPelletBytes)) return bad("truncated");
    std::vector<uint32_t> gonePellets;
    for (size_t i = 0; i < n; ++i) {
        PelletEaten e{r.u32(), r.u32()};
        if (!gonePellets.empty() && e.pellet <= gonePellets.back()) return bad("removals not ascending");
        if (!findById(base->pellets, e.pellet)) return bad("removal of an unknown pellet");
        gonePellets.push_back(e.pellet);
        s.removed_pellets.push_back(e);
    }

    // Snakes that came or changed, ascending.
    n = r.u16();
    if (!r.have(n * kSnakeBytes)) return bad("truncated");
    std::vector<SnakeView> changed;
    changed.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        SnakeView v;
        v.id = r.u32();
        const uint8_t flags = r.u8();
        if (r.failed()) return bad("truncated");
        if (!changed.empty() && v.id <= changed.back().id) return bad("snakes not ascending");
        if (flags & ~kAllFlags) return bad("unknown snake flags");
        if (containsSorted(s.removed_snakes, v.id)) return bad("snake both removed and sent");
        const SnakeView* old = findById(base->snakes, v.id);
        if (!old && !(flags & kNamed)) return bad("new snake without a name");
        if (!old && (flags & kEdit)) return bad("body edit of a new snake");
        if (flags & kNamed) {
            v.name = r.str8();
            v.skin = r.u8();
            if (v.name.size() > kNicknameMaxLength || filterNickname(v.name) != v.name)
                return bad("bad name");
        } else {
            v.name = old->name;
            v.skin = old->skin;
        }
        v.boost = (flags & kBoost) != 0;
        v.head = {r.i32(), r.i32()};
        v.heading = r.u16();
        if (r.failed()) return bad("truncated");
        if (!inRange(v.head)) return bad("head out of range");
        size_t kept = 0;
        if (flags & kEdit) {
            const size_t drop = r.u16(), keep = r.u16();
            if (r.failed()) return bad("truncated");
            if (keep == 0 || drop + keep > old->body.size()) return bad("body edit out of range");
            v.body.assign(old->body.begin() + static_cast<std::ptrdiff_t>(drop),
                          old->body.begin() + static_cast<std::ptrdiff_t>(drop + keep));
            kept = keep;
        }
        const size_t more = r.u16();
        if (r.failed()) return bad("truncated");
        if (kept + more > kMaxBodyPoints) return bad("body too long");
        if (!readPoints(r, v.body, more, kept > 0))
            return bad(r.failed() ? "truncated" : "body out of range");
        changed.push_back(std::move(v));
    }

    // Pellets that came, ascending.
    n = r.u16();
    if (!r.have(n * kPelletBytes)) return bad("truncated");
    std::vector<PelletView> added;
    added.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        PelletView p;
        p.id = r.u32();
        p.at = {r.i32(), r.i32()};
        p.size = r.u8();
        p.colour = r.u8();
        if (!added.empty() && p.id <= added.back().id) return bad("pellets not ascending");
        if (!inRange(p.at)) return bad("pellet out of range");
        if (findById(base->pellets, p.id) && !containsSorted(gonePellets, p.id))
            return bad("pellet sent twice");
        added.push_back(p);
    }
    if (r.failed()) return bad("truncated");
    if (r.remaining() != 0) return bad("trailing bytes");

    // The new view: the base without what left, merged with what came or changed.
    for (size_t i = 0, j = 0; i < base->snakes.size() || j < changed.size();) {
        if (j == changed.size() || (i < base->snakes.size() && base->snakes[i].id < changed[j].id)) {
            if (!containsSorted(s.removed_snakes, base->snakes[i].id))
                s.view.snakes.push_back(base->snakes[i]);
            ++i;
        } else {
            if (i < base->snakes.size() && base->snakes[i].id == changed[j].id) ++i;
            s.view.snakes.push_back(std::move(changed[j++]));
        }
    }
    for (size_t i = 0, j = 0; i < base->pellets.size() || j < added.size();) {
        if (j == added.size() || (i < base->pellets.size() && base->pellets[i].id < added[j].id)) {
            if (!containsSorted(gonePellets, base->pellets[i].id)) s.view.pellets.push_back(base->pellets[i]);
            ++i;
        } else {
            if (i < base->pellets.size() && base->pellets[i].id == added[j].id) ++i;
            s.view.pellets.push_back(added[j++]);
        }
    }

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
