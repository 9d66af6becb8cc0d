// A seeded, bounded fuzz loop over every decoder: mutated good messages and random bytes. Beyond
// not crashing (the sanitizers watch), whatever a decoder accepts must be a message the encoders could
// have written: the strictness that keeps two readings of one message from existing.
#include <gtest/gtest.h>

#include <random>

#include "net/Protocol.h"
#include "net/Snapshot.h"

namespace net {
namespace {

constexpr int kIterations = 20000;

// Works on its own copy, so the corpus stays good for the next iteration. pick(n) gives an index
// below n, and 0 when n is 0 to keep the modulo defined; indexing with it still needs a non-empty
// b.
Bytes mutate(Bytes b, std::mt19937& rng) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % (n ? n : 1)); };
    switch (rng() % 6) {
        case 0:  // flip bits
            // One to four flips, each at a fresh position; two can hit the same bit and cancel, so
            // the result may equal the input.
            for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n && !b.empty(); ++i)
                b[pick(b.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:  // a byte set to an edge value
            if (!b.empty()) b[pick(b.size())] = std::array<uint8_t, 5>{0, 1, 0x7f, 0x80, 0xff}[rng() % 5];
            break;
        case 2:  // truncated
            b.resize(pick(b.size()));
            break;
        case 3:  // extended
            for (int i = 0, n = 1 + static_cast<int>(rng() % 16); i < n; ++i)
                b.push_back(static_cast<uint8_t>(rng()));
            break;
        case 4:  // a run of bytes duplicated
            if (b.size() > 2) {
                // at is below the size, so at least one byte follows it and len stays inside the
                // message: with 10 bytes and at = 7, min(8, 3) leaves len between 1 and 3.
                const size_t at = pick(b.size()), len = 1 + pick(std::min<size_t>(8, b.size() - at));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at),
                         b.begin() + static_cast<std::ptrdiff_t>(at),
                         b.begin() + static_cast<std::ptrdiff_t>(at + len));
            }
            break;
        default:  // noise behind a valid type byte
            // The length becomes 0 to 63, whatever it was; an existing byte 0 keeps its value
            // because the noise starts at index 1.
            b.resize(pick(64));
            for (size_t i = 1; i < b.size(); ++i) b[i] = static_cast<uint8_t>(rng());
    }
    return b;
}

// Ids rise in both lists, as the encoder wants them sorted. shift moves each body 42 units along x
// and renumbers the pellets: shift 0 gives ids 100 to 111 and shift 1 gives 101 to 112, so a delta
// between them meets removed, kept and added pellets.
View sampleView(uint32_t tick, int shift) {
    View v;
    v.tick = tick;
    for (uint32_t id : {2u, 5u, 11u}) {
        SnakeView s{id, "snake" + std::to_string(id), static_cast<uint8_t>(id), {}, 1234, id == 5, {}};
        for (int i = 0; i < 12; ++i) appendBodyPoint(s.body, 300.0 * id + 42 * (i + shift), 2000 + 5.0 * i);
        s.head = s.body.back();
        v.snakes.push_back(std::move(s));
    }
    for (uint32_t i = 0; i < 12; ++i)
        v.pellets.push_back(
            {100 + i + static_cast<uint32_t>(shift), {int32_t(i * 800), 9000}, 3, uint8_t(i)});
    return v;
}

TEST(Fuzz, ClientMessagesDecodeOnlyToWhatEncodes) {
    std::mt19937 rng(20261224);
    const std::vector<Bytes> corpus = {encode(Hello{kProtocolVersion, "name here", 7}),
                                       encode(Input{40000, true}), encode(Ack{77})};
    int accepted = 0;
    for (int i = 0; i < kIterations; ++i) {
        const Bytes b = mutate(corpus[rng() % corpus.size()], rng);
        auto d = decodeClientMessage(b);
        if (!d) {
            EXPECT_FALSE(d.error.empty());
            continue;
        }
        ++accepted;
        std::visit(
            [&](const auto& m) {
                using T = std::decay_t<decltype(m)>;
                // A Hello is compared by value after a second round trip, not by its bytes, so
                // input that differs from its own encoding passes here as long as the meaning
                // holds.
                if constexpr (std::is_same_v<T, Hello>) {
                    if (m.version != kProtocolVersion)
                        return;  // another version's layout is not ours to read
                    EXPECT_EQ(std::get<Hello>(*decodeClientMessage(encode(m)).value), m);
                } else {
                    EXPECT_EQ(encode(m), b);
                }
            },
            *d.value);
    }
    EXPECT_GT(accepted, 0);  // the loop does reach the accepting paths
}

// Each mutated message goes to all five decoders, not only the one for its type, so a decoder that
// took another type's bytes would fail the comparison.
TEST(Fuzz, ServerMessagesDecodeOnlyToWhatEncodes) {
    std::mt19937 rng(77);
    const std::vector<Bytes> corpus = {encode(Welcome{}), encode(Refusal{Reason::ServerFull, 1}),
                                       encode(Leaderboard{{{"a", 5}, {"bb", 4}}, 2, 9}),
                                       encode(Death{.killer = 3, .score = 4, .killer_name = "cc"}),
                                       encode(Pong{.stamp = 5})};
    for (int i = 0; i < kIterations; ++i) {
        const Bytes b = mutate(corpus[rng() % corpus.size()], rng);
        if (auto d = decodeWelcome(b)) {
            EXPECT_EQ(encode(*d.value), b);
        }
        if (auto d = decodeRefusal(b)) {
            EXPECT_EQ(encode(*d.value), b);
        }
        if (auto d = decodeLeaderboard(b)) {
            EXPECT_EQ(encode(*d.value), b);
        }
        if (auto d = decodeDeath(b)) {
            EXPECT_EQ(encode(*d.value), b);
        }
        if (auto d = decodePong(b)) {
            EXPECT_EQ(encode(*d.value), b);
        }
    }
}

TEST(Fuzz, SnapshotsRebuildOnlyViewsThatKeepTheRules) {
    std::mt19937 rng(4242);
    const View base = sampleView(1, 0), next = sampleView(2, 1);
    SnapshotReceiver holding;
    ASSERT_TRUE(holding.apply(*encodeSnapshot(1, 0, nullptr, base)));
    // The first is a delta that needs view 1 as its base, the second a whole view (base 0), so
    // both kinds of snapshot are mutated.
    const std::vector<Bytes> corpus = {*encodeSnapshot(2, 1, &base, next),
                                       *encodeSnapshot(2, 0, nullptr, next)};
    int accepted = 0;
    for (int i = 0; i < kIterations; ++i) {
        // A fresh copy that holds only view 1; an accepted mutation would otherwise become state
        // for later iterations.
        SnapshotReceiver r = holding;
        auto d = r.apply(mutate(corpus[rng() % corpus.size()], rng));
        if (!d) {
            EXPECT_EQ(r.latestSeq(), 1u);
            continue;
        }
        ++accepted;
        // Sorted, unique ids, bodies and coordinates in range, good names: the encoder takes it whole.
        EXPECT_TRUE(encodeSnapshot(1, 0, nullptr, d.value->view)) << "iteration " << i;
        // Compared with the decoded number, not with 2, because a mutation may have changed the
        // sequence itself.
        EXPECT_EQ(r.latestSeq(), d.value->seq);
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace net
