// Snapshots as deltas: a receiver rebuilds exactly the view the server meant, from whole views and
// from deltas against acknowledged ones, and refuses snapshots that do not fit what it holds.
#include <gtest/gtest.h>

#include <cmath>

#include "net/Snapshot.h"

namespace net {
namespace {

SnakeView snake(uint32_t id, std::string name, int points, double x0, double y0) {
    SnakeView s{id, std::move(name), static_cast<uint8_t>(id % 40), {}, quantiseHeading(0.5), false, {}};
    for (int i = 0; i < points; ++i) appendBodyPoint(s.body, x0 + 42 * i, y0 + 0.3 * i);
    s.head = s.body.empty() ? Point{quantisePosition(x0), quantisePosition(y0)} : s.body.back();
    return s;
}

// The snake one tick on: a new point at the head, the tail's point gone, the neck pulled tighter.
void advance(SnakeView& s) {
    const Point h = s.body.back();
    s.body.push_back({h.x + 42 * 8, h.y + 3});
    s.body.erase(s.body.begin());
    s.body[s.body.size() - 2].y += 5;
    s.head = s.body.back();
}

View world() {
    View v;
    v.tick = 10;
    v.border = 8 * 2900;  // a border the round trips must keep
    v.snakes = {snake(3, "three", 30, 1000, 1000), snake(9, "nine", 5, 20000.125, 300),
                snake(12, "", 0, 500, 500)};
    for (uint32_t i = 1; i <= 40; ++i)
        v.pellets.push_back(
            {i * 7, {quantisePosition(100.0 * i), quantisePosition(50.0 * i)}, uint8_t(i), uint8_t(i % 9)});
    return v;
}

TEST(Snapshot, DeltasRebuildEveryView) {
    SnapshotHistory server;
    SnapshotReceiver client;
    View v = world();
    std::vector<PelletEaten> eaten;
    for (int tick = 0; tick < 80; ++tick) {
        auto bytes = server.next(v, eaten);
        ASSERT_TRUE(bytes);
        auto got = client.apply(*bytes);
        ASSERT_TRUE(got) << got.error << " at tick " << tick;
        EXPECT_EQ(got.value->view, v) << "tick " << tick;
        if (tick % 3 != 2) {  // some acks are late or lost
            ASSERT_TRUE(server.ack(got.value->seq));
        }

        // The world moves on: bodies, boost, pellets eaten and new, a snake leaving and coming back.
        ++v.tick;
        v.input = static_cast<uint16_t>(65530 + tick);  // the client's input numbers wrap on the way
        eaten.clear();
        for (SnakeView& s : v.snakes)
            if (!s.body.empty()) advance(s);
        v.snakes[0].boost = tick % 5 == 0;
        if (tick % 4 == 0 && !v.pellets.empty()) {
            eaten.push_back({v.pellets.front().id, 3});
            v.pellets.erase(v.pellets.begin());
        }
        v.pellets.push_back({1000u + static_cast<uint32_t>(tick), {quantisePosition(tick * 10.0), 8}, 4, 2});
        if (tick == 20) v.snakes.erase(v.snakes.begin() + 1);
        if (tick == 30) v.snakes.push_back(snake(40, "new one", 3, 700, 900));
        if (tick == 35) v.snakes.back().name = "renamed";
        if (tick == 40) v.pellets[3].size = 99;  // a pellet remade in place
        if (tick == 50) {  // a snake moved further than a head's step reaches (placed anew)
            for (Point& p : v.snakes[0].body) p.x += 8 * 5000;
            v.snakes[0].head = v.snakes[0].body.back();
        }
        sortView(v);
    }
}

TEST(Snapshot, DeltaCarriesOnlyTheChange) {
    View a = world();
    View b = a;
    advance(b.snakes[0]);
    const size_t whole = encodeSnapshot(2, 0, nullptr, b)->size();
    const auto delta = encodeSnapshot(2, 1, &a, b);
    ASSERT_TRUE(delta);
    // The header, one snake's id, flags, head, heading, the edit and two points.
    EXPECT_LT(delta->size(), 64u);
    EXPECT_GT(whole, 700u);

    SnapshotReceiver r;
    ASSERT_TRUE(r.apply(*encodeSnapshot(1, 0, nullptr, a)));
    auto got = r.apply(*delta);
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.value->view, b);
}

TEST(Snapshot, RemovalsNameTheEater) {
    View a = world();
    View b = a;
    b.pellets.erase(b.pellets.begin(), b.pellets.begin() + 2);
    b.snakes.erase(b.snakes.begin());
    SnapshotReceiver r;
    ASSERT_TRUE(r.apply(*encodeSnapshot(1, 0, nullptr, a)));
    const PelletEaten eaten[] = {{a.pellets[1].id, 9}};
    auto got = r.apply(*encodeSnapshot(2, 1, &a, b, eaten));
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.value->removed_snakes, std::vector<uint32_t>{3});
    EXPECT_EQ(got.value->removed_pellets,
              (std::vector<PelletEaten>{{a.pellets[0].id, 0}, {a.pellets[1].id, 9}}));
}

TEST(Snapshot, BodiesKeepTheirStepsOnTheWire) {
    // A step longer than the wire's 16 bits is clamped when the body is built, never wrapped.
    std::vector<Point> body;
    appendBodyPoint(body, 0, 0);
    appendBodyPoint(body, 1e6, -1e6);
    EXPECT_EQ(body[1], (Point{kMaxPointStep, -kMaxPointStep}));
    EXPECT_EQ(quantisePosition(1e12), kMaxCoordinate);
    EXPECT_EQ(quantisePosition(std::nan("")), 0);

    View v;
    v.snakes.push_back(SnakeView{1, "x", 0, {}, 0, false, {{0, 0}, {kMaxPointStep + 1, 0}}});
    EXPECT_FALSE(encodeSnapshot(1, 0, nullptr, v));  // built by hand past the rule
    View unsorted = world();
    std::swap(unsorted.snakes[0], unsorted.snakes[1]);
    EXPECT_FALSE(encodeSnapshot(1, 0, nullptr, unsorted));
}

TEST(Snapshot, ReceiverRefusesWhatDoesNotFitItsViews) {
    View a = world();
    View b = a;
    advance(b.snakes[0]);
    const Bytes first = *encodeSnapshot(5, 0, nullptr, a);
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"an older sequence number", *encodeSnapshot(4, 0, nullptr, a)},
        {"the same sequence number", first},
        {"a base it never had", *encodeSnapshot(7, 6, &a, b)},
        {"a pellet it already holds",
         [&] {
             View fewer = a;
             fewer.pellets.erase(fewer.pellets.begin());
             return *encodeSnapshot(7, 5, &fewer, a);
         }()},
        {"a snake removed that it does not hold",
         [&] {
             View more = a;
             more.snakes.push_back(snake(99, "gone", 2, 0, 0));
             return *encodeSnapshot(7, 5, &more, a);
         }()},
        {"a body edit past the base's body",
         [&] {
             View longer = a;
             for (int i = 0; i < 10; ++i) appendBodyPoint(longer.snakes[0].body, 5000 + i, 1000);
             View moved = longer;
             advance(moved.snakes[0]);
             return *encodeSnapshot(7, 5, &longer, moved);
         }()},
    };
    for (const Case& c : cases) {
        SnapshotReceiver r;
        ASSERT_TRUE(r.apply(first));
        auto got = r.apply(c.bytes);
        EXPECT_FALSE(got) << c.what;
        EXPECT_EQ(r.latestSeq(), 5u) << c.what;  // a refused snapshot changes nothing
    }
}

TEST(Snapshot, MalformedBytesAreErrors) {
    const Bytes whole = *encodeSnapshot(1, 0, nullptr, world());
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = whole;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Layout of `whole`: type, seq, base, tick, border, input (19 bytes), no removals (2 + 2), then
    // three snakes: count (2), the first snake's id at 25, its flags at 29, its name "three" at 30
    // (length) and 31, its skin at 36, its head at 37, its heading at 45, its count of points at 47 and
    // its first point at 49.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error = "";  // where the reader can say exactly what was wrong
    } cases[] = {
        {"empty", {}},
        {"another type", patched(0, {19})},
        {"header cut short", Bytes(whole.begin(), whole.begin() + 9)},
        {"cut in the middle",
         Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))},
        {"one byte short", Bytes(whole.begin(), whole.end() - 1)},
        {"one byte over",
         [&] {
             Bytes b = whole;
             b.push_back(0);
             return b;
         }()},
        {"seq 0", patched(1, {0, 0, 0, 0})},
        {"base not before the snapshot", patched(5, {1, 0, 0, 0})},
        {"a border past every coordinate", patched(13, {0xff, 0xff, 0xff, 0x7f}), "border out of range"},
        {"removal of a snake it never saw", patched(19, {1, 0})},
        {"a count beyond the message", patched(23, {0xff, 0xff})},
        {"unknown snake flags", patched(29, {0x80 | 1})},
        {"a new snake without its name", patched(29, {0})},
        {"a new snake as a body edit", patched(29, {1 | 4})},
        {"oversize", Bytes(kMaxServerMessageBytes + 1, 18)},
        {"a name the nickname rule refuses", patched(31, {0x07}), "bad name"},
        {"a head beyond the coordinates", patched(37, {0, 0, 0, 0x7f}), "head out of range"},
        {"more points than a body holds", patched(47, {0xff, 0xff}), "too many body points"},
        {"a first point beyond the coordinates", patched(49, {0, 0, 0, 0x81}), "body out of range"},
    };
    for (const Case& c : cases) {
        SnapshotReceiver r;
        auto got = r.apply(c.bytes);
        EXPECT_FALSE(got) << c.what;
        EXPECT_FALSE(got.error.empty()) << c.what;
        EXPECT_NE(got.error.find(c.error), std::string::npos) << c.what << ": " << got.error;
        EXPECT_EQ(r.latest(), nullptr) << c.what;
    }
    SnapshotReceiver r;
    EXPECT_TRUE(r.apply(whole));  // the unpatched message is good
}

TEST(SnapshotHistory, OldBasesGiveWayToWholeViews) {
    // A client that stops acknowledging gets deltas against its last acknowledgement for a while,
    // then whole views, so neither side holds more than kMaxBaseAge views.
    SnapshotHistory h;
    SnapshotReceiver r;
    View v = world();
    ASSERT_TRUE(h.ack(r.apply(*h.next(v)).value->seq));
    uint32_t lastBase = 0;
    for (uint32_t i = 0; i < 2 * kMaxBaseAge; ++i) {
        ++v.tick;
        advance(v.snakes[0]);
        auto got = r.apply(*h.next(v));
        ASSERT_TRUE(got) << got.error;
        lastBase = got.value->base;
        EXPECT_LE(h.held(), kMaxBaseAge);
    }
    EXPECT_EQ(lastBase, 0u);
    EXPECT_FALSE(h.ack(h.lastSent() + 1));  // never sent
    EXPECT_TRUE(h.ack(h.lastSent()));
    ++v.tick;
    auto got = r.apply(*h.next(v));
    ASSERT_TRUE(got) << got.error;
    EXPECT_EQ(got.value->base, h.lastSent() - 1);
    EXPECT_EQ(got.value->view, v);
}

}  // namespace
}  // namespace net
