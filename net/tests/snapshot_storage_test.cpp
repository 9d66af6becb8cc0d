// A warm receiver allocates nothing: the views it lets go, the records' snakes, their bodies and
// names are reused by the snapshots after them, whole or deltas, as snakes come and go and grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "net/Snapshot.h"
#include "net/tests/CountingNew.h"

namespace net {
namespace {

// One lap of a world that comes back to where it started after kLap ticks: bodies that grow for
// half the lap and shrink for the other half, a snake that leaves and one that comes back with a
// long name (longer than a string holds in place), pellets eaten and new ones.
constexpr uint32_t kLap = 24;

View worldAt(uint32_t tick) {
    const uint32_t t = tick % kLap;
    View v;
    v.tick = tick;
    v.input = static_cast<uint16_t>(tick);
    auto add = [&](uint32_t id, std::string name, size_t points) {
        SnakeView s{id, std::move(name), static_cast<uint8_t>(id), {}, quantiseHeading(0.1 * t), t % 3 == 0,
                    {}};
        for (size_t i = 0; i < points; ++i)
            appendBodyPoint(s.body, 100.0 * id + 20.0 * (i + tick), 50.0 * id);
        s.head = s.body.back();
        v.snakes.push_back(std::move(s));
    };
    const size_t growing = t < kLap / 2 ? 10 + 4 * t : 10 + 4 * (kLap - t);
    add(2, "a snake with a long name", growing);
    if (t < 8 || t > 16) add(5, "leaves for a while", 20);
    if (t >= 6 && t < 20) add(7, "comes and goes", 6 + t);
    add(11, "x", 30 - t);
    for (uint32_t i = 0; i < 30; ++i) {
        const uint32_t id = 1 + i + (i % 4 == 0 ? t : 0) * 100;  // a quarter eaten and remade each tick
        v.pellets.push_back({id, {quantisePosition(10.0 * id), quantisePosition(3.0 * i)}, 2, 1});
    }
    sortView(v);
    return v;
}

// Snapshots 1..n of the laps: every tenth whole, the others deltas against a base that stays for up
// to four snapshots (the acknowledgements late), as a server sends them.
std::vector<Bytes> messages(uint32_t n, std::vector<View>& views) {
    std::vector<Bytes> out;
    views = {View{}};
    for (uint32_t seq = 1; seq <= n; ++seq) {
        views.push_back(worldAt(seq));
        const uint32_t base = seq % 10 == 1 ? 0 : seq - 1 - std::min(seq % 4, seq - 2);
        auto bytes = encodeSnapshot(seq, base, base ? &views[base] : nullptr, views[seq]);
        EXPECT_TRUE(bytes) << seq;
        out.push_back(bytes ? *bytes : Bytes{});
    }
    return out;
}

TEST(SnapshotStorage, AWarmReceiverAllocatesNothingAndRebuildsEveryView) {
    std::vector<View> views;
    const uint32_t warm = 3 * kLap, total = 6 * kLap;
    const std::vector<Bytes> bytes = messages(total, views);

    SnapshotReceiver receiver;
    // The client's ring of snapshots, read into in turn, as the game does.
    std::vector<Snapshot> ring(4);
    counting_new::Counter counter;
    uint64_t warmedAt = 0;
    for (uint32_t seq = 1; seq <= total; ++seq) {
        if (seq == warm + 1) warmedAt = counter.count();
        Snapshot& s = ring[seq % ring.size()];
        const std::string error = receiver.applyInto(bytes[seq - 1], s);
        ASSERT_TRUE(error.empty()) << error << " at " << seq;
        ASSERT_EQ(s.seq, seq);
        ASSERT_EQ(s.view, views[seq]) << "at " << seq;  // nothing stale from the storage reused
        ASSERT_EQ(*receiver.latest(), views[seq]) << "at " << seq;
    }
    EXPECT_EQ(counter.count() - warmedAt, 0u) << "allocations in " << total - warm << " warm snapshots";
}

TEST(SnapshotStorage, ACopiedReceiverGoesOnFromTheSameViews) {
    std::vector<View> views;
    const std::vector<Bytes> bytes = messages(2 * kLap, views);
    SnapshotReceiver a;
    for (uint32_t seq = 1; seq <= kLap; ++seq) ASSERT_TRUE(a.apply(bytes[seq - 1]));
    SnapshotReceiver b = a;
    SnapshotReceiver c;
    c = std::move(a);
    for (SnapshotReceiver* r : {&b, &c})
        for (uint32_t seq = kLap + 1; seq <= 2 * kLap; ++seq) {
            auto got = r->apply(bytes[seq - 1]);
            ASSERT_TRUE(got) << got.error;
            EXPECT_EQ(got.value->view, views[seq]);
        }
}

// The server's side: a client's history keeps the views it sends in slots it reuses, so once warm
// a snapshot costs one allocation, the message's own bytes, with the acknowledgements late by up
// to four snapshots and now and then lost; and the receiver still rebuilds every view.
TEST(SnapshotStorage, AWarmHistoryAllocatesOnlyTheMessage) {
    // Warm once the laps and the acknowledgements' pattern have come round together.
    const uint32_t warm = 7 * kLap, total = 10 * kLap;
    std::vector<View> views;
    for (uint32_t seq = 0; seq <= total; ++seq) views.push_back(worldAt(seq));
    SnapshotHistory history;
    SnapshotReceiver receiver;
    std::vector<uint32_t> toAck;
    uint64_t warmedAt = 0, messages = 0;
    {
        counting_new::Counter counter;
        for (uint32_t seq = 1; seq <= total; ++seq) {
            if (seq == warm + 1) warmedAt = counter.count();
            std::optional<Bytes> bytes = history.next(views[seq]);
            ASSERT_TRUE(bytes) << seq;
            if (seq > warm) ++messages;
            {
                // The receiver's own allocations are not the history's.
                counting_new::setCounting(false);
                auto got = receiver.apply(*bytes);
                ASSERT_TRUE(got) << got.error << " at " << seq;
                ASSERT_EQ(got.value->view, views[seq]) << "at " << seq;
                if (seq % 7 != 3) toAck.push_back(seq);  // now and then an acknowledgement lost
                counting_new::setCounting(true);
            }
            if (seq % 4 == 0) {  // the acknowledgements come four at a time
                for (uint32_t a : toAck) ASSERT_TRUE(history.ack(a)) << a;
                toAck.clear();
            }
        }
        warmedAt = counter.count() - warmedAt;
    }
    EXPECT_EQ(warmedAt, messages) << "allocations in " << messages << " warm snapshots";
}

}  // namespace
}  // namespace net
