// The pace of snapshots to clients whose acknowledgements come late or never, in a scripted session:
// the server's history and pacer driven tick by tick over a moving scene, acknowledgements delivered
// a fixed number of snapshot groups after each snapshot, and every byte counted against the ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>

#include "net/Snapshot.h"
#include "net/SnapshotPacer.h"

namespace net {
namespace {

constexpr uint32_t kTicksPerSecond = 60, kTicksPerGroup = 2;

// What one player sees at a tick: its snake and seven others crawling along, each through fixed body
// points as in the game (a point at every 6 units, the head between them), and pellets on a grid
// around its head, every `spacing` units, so the view slides over new ones as it moves.
View scene(uint32_t tick, double spacing = 100) {
    View v;
    v.tick = tick;
    const double x = 3.0 * tick;  // 180 units a second
    for (uint32_t id = 1; id <= 8; ++id) {
        SnakeView s{id, "snake " + std::to_string(id), static_cast<uint8_t>(id), {}, 0, id == 3, {}};
        const double hx = x * (0.5 + 0.1 * id), y = 90.0 * id - 400;
        for (int k = static_cast<int>(std::floor(hx / 6)) - 40; k <= static_cast<int>(std::floor(hx / 6));
             ++k)
            appendBodyPoint(s.body, 6.0 * k, y);
        s.head = {quantisePosition(hx), quantisePosition(y)};
        v.snakes.push_back(std::move(s));
    }
    const int cells = static_cast<int>(800 / spacing);
    const int cx = static_cast<int>(std::floor(x / spacing));
    for (int gx = cx - cells; gx <= cx + cells; ++gx)
        for (int gy = -cells; gy <= cells; ++gy)
            v.pellets.push_back({static_cast<uint32_t>((gx + 100000) * 1024 + gy + 512),
                                 {quantisePosition(gx * spacing), quantisePosition(gy * spacing)},
                                 static_cast<uint8_t>(gx & 7),
                                 static_cast<uint8_t>(gy & 7)});
    sortView(v);
    return v;
}

struct Figures {
    uint64_t groups = 0, snapshots = 0, whole = 0, bytes = 0;
    size_t biggestWhole = 0, biggestDelta = 0;
    uint32_t oldestBase = 0;  // ticks between a delta's view and its base, at most
    double bytesPerSecond() const {
        return static_cast<double>(bytes) * kTicksPerSecond / (groups * kTicksPerGroup);
    }
};

constexpr int kNever = -1;

// One client for `ticks` world ticks; its acknowledgement of each snapshot reaches the server `lag`
// groups after the snapshot went out (kNever: none do). Every snapshot must rebuild its view.
Figures session(int lag, PacingLimits limits = {}, uint32_t ticks = 1200, double spacing = 100) {
    SnapshotHistory history;
    SnapshotPacer pacer(limits, kTicksPerSecond);
    SnapshotReceiver client;
    std::deque<std::pair<uint64_t, uint32_t>> acks;  // group it arrives at, seq
    std::map<uint32_t, uint32_t> tickOf;             // seq -> tick of its view
    Figures r;
    for (uint32_t t = kTicksPerGroup; t <= ticks; t += kTicksPerGroup, ++r.groups) {
        while (!acks.empty() && acks.front().first <= r.groups) {
            EXPECT_TRUE(history.ack(acks.front().second));
            acks.pop_front();
        }
        if (!pacer.due(t, history.unacked(), history.wholeUnacked())) continue;
        const View v = scene(t, spacing);
        auto bytes = history.next(v);
        if (!bytes) {
            ADD_FAILURE() << "cannot encode tick " << t;
            break;
        }
        pacer.sent(t, bytes->size());
        auto got = client.apply(*bytes);
        if (!got) {
            ADD_FAILURE() << got.error << " at tick " << t;
            break;
        }
        EXPECT_EQ(got.value->view, v) << "tick " << t;
        ++r.snapshots;
        r.bytes += bytes->size();
        tickOf[got.value->seq] = t;
        if (got.value->base == 0) {
            ++r.whole;
            r.biggestWhole = std::max(r.biggestWhole, bytes->size());
        } else {
            r.biggestDelta = std::max(r.biggestDelta, bytes->size());
            r.oldestBase = std::max(r.oldestBase, t - tickOf.at(got.value->base));
        }
        if (lag != kNever) acks.emplace_back(r.groups + static_cast<uint64_t>(lag), got.value->seq);
    }
    return r;
}

TEST(SnapshotPacing, LateClientsGetFewerSnapshotsAndCostAtMostTwiceAPromptOne) {
    PacingLimits limits;
    limits.bytes_per_second = 0;  // the bytes' bound apart: this is about lateness alone
    const Figures prompt = session(0, limits);
    ASSERT_EQ(prompt.snapshots, prompt.groups);  // nothing skipped
    ASSERT_EQ(prompt.whole, 1u);

    // Within the window of unacknowledged snapshots a client gets every one (but while its first,
    // whole, view is acknowledged); beyond it, a window's worth per round trip; a client too late
    // for any base gets a whole view a second.
    const double window = limits.max_unacked, groups = static_cast<double>(prompt.groups);
    const double wholePerSecond = groups / limits.max_skipped;
    for (int lag : {3, 5, 9, 14, 20, 25, 40, 60, kNever}) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        const Figures r = session(lag, limits);
        if (lag != kNever && lag < static_cast<int>(window)) {
            EXPECT_GE(static_cast<double>(r.snapshots), groups - lag);
            EXPECT_EQ(r.whole, 1u);
        } else if (lag != kNever && lag * kTicksPerGroup < kMaxBaseTicks) {
            EXPECT_NEAR(static_cast<double>(r.snapshots), groups * window / lag, 5);
            EXPECT_EQ(r.whole, 1u);
        } else {
            EXPECT_NEAR(static_cast<double>(r.snapshots), wholePerSecond, 1);
            EXPECT_EQ(r.whole, r.snapshots);
        }
        // Deltas only against bases the client has and recent enough to be smaller than the view.
        EXPECT_LE(r.oldestBase, kMaxBaseTicks);
        EXPECT_LE(r.biggestDelta, prompt.biggestWhole);
        EXPECT_LE(r.bytesPerSecond(), 2 * prompt.bytesPerSecond())
            << r.snapshots << " snapshots, " << r.whole << " whole, prompt " << prompt.bytesPerSecond();
    }
}

TEST(SnapshotPacing, BytesToOneClientStayUnderTheBound) {
    // Pellets every 40 units: a whole view of about 20 KB, and a prompt client's deltas at 30 a
    // second are well over the bound; so is a late client's whole view a second.
    for (int lag : {0, 4, 30, kNever}) {
        for (double bound : {4000.0, 16000.0}) {
            SCOPED_TRACE("lag " + std::to_string(lag) + ", bound " + std::to_string(bound));
            PacingLimits limits;
            limits.bytes_per_second = bound;
            limits.byte_burst = bound / 2;
            const uint32_t ticks = 1800;
            const Figures r = session(lag, limits, ticks, 40);
            ASSERT_GT(r.biggestWhole, 16000u);
            // The bucket's fill, what flows in over the run, and the one message that may overdraw it.
            EXPECT_LE(static_cast<double>(r.bytes), limits.byte_burst + bound * ticks / kTicksPerSecond +
                                                        static_cast<double>(r.biggestWhole));
            EXPECT_GE(r.snapshots, 3u);  // it still sees the world
        }
    }
}

TEST(SnapshotHistory, ABaseTooManyTicksOldGivesAWholeView) {
    struct Case {
        uint32_t age;  // ticks between the acknowledged view and the next
        bool delta;
    };
    for (const Case& c : {Case{2, true}, Case{kMaxBaseTicks, true}, Case{kMaxBaseTicks + 1, false},
                          Case{10 * kMaxBaseTicks, false}}) {
        SCOPED_TRACE("age " + std::to_string(c.age));
        SnapshotHistory h;
        SnapshotReceiver r;
        auto first = r.apply(*h.next(scene(100)));
        ASSERT_TRUE(first);
        ASSERT_TRUE(h.ack(first.value->seq));
        const View later = scene(100 + c.age);
        auto got = r.apply(*h.next(later));
        ASSERT_TRUE(got) << got.error;
        EXPECT_EQ(got.value->base, c.delta ? first.value->seq : 0u);
        EXPECT_EQ(h.lastWasWhole(), !c.delta);
        EXPECT_EQ(got.value->view, later);
        // A view too old to be a base is not kept.
        EXPECT_LE(h.held(), c.delta ? 2u : 1u);
    }
}

}  // namespace
}  // namespace net
