// The protocol's messages: round trips, the nickname rule, the refusal of malformed bytes, and the
// server's per-client conversation rules.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "net/ClientSession.h"
#include "net/Nickname.h"
#include "net/Protocol.h"
#include "net/RateLimiter.h"

namespace net {
namespace {

// Builds messages as structs, passes them through encode() and the decoders, and compares what
// comes back with ==; bad input is written byte by byte, or cut, extended or patched from an
// encoded message. A decoder's result tests false on failure, with the text in error and otherwise
// the message in value, so it is checked before it is dereferenced. The last tests hand
// RateLimiter and ClientSession their times in milliseconds, so nothing here waits on a real
// clock. Each test makes its own state, but within a session or limiter test the calls build on
// one another and their order matters.
template <typename T>
T clientRoundTrip(const T& m) {
    auto d = decodeClientMessage(encode(m));
    EXPECT_TRUE(d) << d.error;
    // EXPECT_TRUE does not stop the function, so a failed decode must not reach the dereference. A
    // default T goes back instead, and the failure is already recorded even if that default
    // happens to equal the expected message.
    return d ? std::get<T>(*d.value) : T{};
}

TEST(Protocol, ClientMessagesRoundTrip) {
    EXPECT_EQ(clientRoundTrip(Hello{kProtocolVersion, "Wren low~", 42}),
              (Hello{kProtocolVersion, "Wren low~", 42}));
    EXPECT_EQ(clientRoundTrip(Input{65535, true, 65535}), (Input{65535, true, 65535}));
    EXPECT_EQ(clientRoundTrip(Input{0, false, 0}), (Input{0, false, 0}));
    // 300 is 0x012c, two different bytes, so a writer and reader that disagreed on byte order
    // would show here; 0 and 65535 read the same either way round.
    EXPECT_EQ(clientRoundTrip(Input{7, false, 300}), (Input{7, false, 300}));
    EXPECT_EQ(clientRoundTrip(Ack{0xfffffffe}), (Ack{0xfffffffe}));
}

TEST(Protocol, ServerMessagesRoundTrip) {
    Welcome w{kProtocolVersion, 77, {}};
    // The decoder checks these constants against each other, so the changed values still have to
    // fit: the radius may not exceed the centre, nor the snapshot rate the tick rate.
    w.world.world_centre = 1000;
    w.world.world_radius = 980;
    w.world.snapshots_per_second = 20;
    auto dw = decodeWelcome(encode(w));
    ASSERT_TRUE(dw) << dw.error;
    EXPECT_EQ(*dw.value, w);

    for (Reason r : {Reason::VersionMismatch, Reason::ServerFull, Reason::ShuttingDown}) {
        auto d = decodeRefusal(encode(Refusal{r, 9}));
        ASSERT_TRUE(d) << d.error;
        EXPECT_EQ(*d.value, (Refusal{r, 9}));
    }

    Leaderboard lb{{{"first", 900}, {"", 12}}, 2, 310, 12, 4, 3};
    // Two entries and these eight make ten, the most the decoder takes. The rank of 2 is likewise
    // within the count of 310, since a rank beyond the count is refused.
    for (int i = 0; i < 8; ++i) lb.top.push_back({"bot" + std::to_string(i), static_cast<uint32_t>(10 - i)});
    auto dl = decodeLeaderboard(encode(lb));
    ASSERT_TRUE(dl) << dl.error;
    EXPECT_EQ(*dl.value, lb);

    const Death death{
        .killer = 12345, .score = 678, .kills = 3, .length = 90, .ticks = 7200, .killer_name = "Big"};
    auto dd = decodeDeath(encode(death));
    ASSERT_TRUE(dd) << dd.error;
    EXPECT_EQ(*dd.value, death);
    // The type can be read from the encoded bytes without decoding the rest.
    EXPECT_EQ(messageType(encode(Death{})), MessageType::Death);

    auto dp = decodePong(encode(Pong{0xfedcba98}));
    ASSERT_TRUE(dp) << dp.error;
    EXPECT_EQ(dp.value->stamp, 0xfedcba98u);
    auto ping = decodeClientMessage(encode(Ping{77}));
    ASSERT_TRUE(ping) << ping.error;
    EXPECT_EQ(std::get<Ping>(*ping.value), Ping{77});
}

TEST(Protocol, InputNumbersCompareAcrossTheWrap) {
    const struct {
        uint16_t a, b;
        bool newer;
    } cases[] = {
        {1, 0, true},      {0, 1, false},    {5, 5, false},     {0, 65535, true}, {3, 65530, true},
        {65530, 3, false}, {32767, 0, true}, {32768, 0, false},  // half the numbers apart reads as older
    };
    // The comparison goes by the distance from b to a modulo 65536: 3 after 65530 is 9 steps on,
    // so newer, while 65530 after 3 is 65527 steps on, so older. The furthest step that still
    // counts as newer is 32767.
    for (const auto& c : cases) EXPECT_EQ(newerInput(c.a, c.b), c.newer) << c.a << " after " << c.b;
}

TEST(Protocol, HelloOfAnotherVersionCarriesOnlyItsVersion) {
    // Whatever another version puts after its number is not read as ours.
    Bytes b = encode(Hello{kProtocolVersion, "abc", 3});
    // Byte 0 is the type and the version follows with its low byte first, so changing byte 1 alone
    // gives the next version as long as the low byte does not carry.
    b[1] = static_cast<uint8_t>(kProtocolVersion + 1);
    // An extra byte at the end makes a hello of our own version an error, so a successful decode
    // here shows that reading stopped at the version.
    b.push_back(0xee);
    auto d = decodeClientMessage(b);
    ASSERT_TRUE(d) << d.error;
    EXPECT_EQ(std::get<Hello>(*d.value).version, kProtocolVersion + 1);
    EXPECT_EQ(std::get<Hello>(*d.value).nickname, "");
}

TEST(Protocol, HeadingQuantisationWrapsAndRoundTrips) {
    constexpr double pi = std::numbers::pi;
    EXPECT_EQ(quantiseHeading(0), 0);
    EXPECT_EQ(quantiseHeading(pi), 32768);
    // A negative angle is brought into the turn first: -pi/2 is three quarters of a turn, and 0.75
    // * 65536 = 49152.
    EXPECT_EQ(quantiseHeading(-pi / 2), 49152);
    EXPECT_EQ(quantiseHeading(2 * pi), 0);
    EXPECT_EQ(quantiseHeading(2 * pi - 1e-9), 0);  // rounds up to a whole turn, which wraps
    // NaN needs an answer of its own, as converting it to an integer is undefined behaviour in
    // C++.
    EXPECT_EQ(quantiseHeading(std::nan("")), 0);
    // One step is 2 * pi / 65536 radians, and rounding to the nearest step is off by at most half
    // of one, which is the tolerance here.
    for (double a : {0.1, 1.0, 3.0, 6.2}) EXPECT_NEAR(headingRadians(quantiseHeading(a)), a, pi / 65536);
}

TEST(Nickname, FilterKeepsTheMenuFieldsCharactersAndCut) {
    // The literal with DEL is split before the "d" because a hex escape takes every hex digit
    // after it and would read \x7fd as one character. In the last case two of the 27 characters
    // are dropped and the other 25 are cut to 24; cutting first would leave only 22.
    struct Case {
        std::string raw, want;
    } cases[] = {
        {"Wren", "Wren"},
        {" ~!", " ~!"},  // both ends of the range
        {"a\tb\nc\x7f"
         "d",
         "abcd"},                                      // controls and DEL dropped
        {"caf\xc3\xa9!", "caf!"},                      // a multi-byte character dropped whole
        {std::string(30, 'x'), std::string(24, 'x')},  // cut to 24
        {"\x01\x02" + std::string(24, 'y') + "z", std::string(24, 'y')},  // cut after filtering
    };
    for (const Case& c : cases) EXPECT_EQ(filterNickname(c.raw), c.want) << c.raw;
}

TEST(Protocol, HelloNicknameIsFilteredOnTheWayIn) {
    // A client that skips the rule (raw bytes, not encode()) still ends with a filtered name.
    const std::string raw = "\x1b[31mred" + std::string(40, 'n');
    // The length byte counts the raw name, not the filtered one: the reader has to pass over all
    // 48 bytes to find the skin after them.
    Bytes b{static_cast<uint8_t>(MessageType::Hello), kProtocolVersion & 0xff, kProtocolVersion >> 8,
            static_cast<uint8_t>(raw.size())};
    b.insert(b.end(), raw.begin(), raw.end());
    b.push_back(5);
    auto d = decodeClientMessage(b);
    ASSERT_TRUE(d) << d.error;
    EXPECT_EQ(std::get<Hello>(*d.value).nickname, filterNickname(raw));
    EXPECT_EQ(std::get<Hello>(*d.value).nickname.size(), kNicknameMaxLength);
}

TEST(Protocol, MalformedClientMessagesAreErrors) {
    const Bytes hello = encode(Hello{kProtocolVersion, "abc", 1});
    // Takes the message by value, so the shared hello stays whole for the cases after it.
    auto cut = [](Bytes b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); };
    auto plus = [](Bytes b, uint8_t x) {
        b.push_back(x);
        return b;
    };
    // The encoded hello is 8 bytes: type, two of version, the name's length, "abc" and the skin.
    // Cut to 5 it still announces three characters but holds one. Snapshot 0 cannot be
    // acknowledged because snapshots are numbered from 1, and a base of 0 means a whole view.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown type", {0x7f, 0, 0}},
        {"a server's message", encode(Death{})},
        {"hello without its version", {1, kProtocolVersion}},
        {"hello without its skin", cut(hello, hello.size() - 1)},
        {"hello with a name longer than the message", cut(hello, 5)},
        {"hello with a byte after it", plus(hello, 0)},
        {"input cut short", cut(encode(Input{5, true}), 3)},
        {"input with a boost of 2", {2, 0, 0, 2}},
        {"input with a byte after it", plus(encode(Input{}), 1)},
        {"ack cut short", {3, 1, 0, 0}},
        {"ack of snapshot 0", {3, 0, 0, 0, 0}},
        {"oversize", plus(Bytes(kMaxClientMessageBytes, 2), 0)},
    };
    for (const Case& c : cases) {
        auto d = decodeClientMessage(c.bytes);
        EXPECT_FALSE(d) << c.what;
        EXPECT_FALSE(d.error.empty()) << c.what;
    }
}

TEST(Protocol, MalformedServerMessagesAreErrors) {
    Welcome w;
    Bytes welcome = encode(w);
    // encode() writes the constants without judging them, so a bad value reaches the decoder.
    // Starting from the defaults each time means only the changed field can be the cause of the
    // refusal.
    auto withWorld = [](auto change) {
        Welcome m;
        change(m.world);
        return encode(m);
    };
    Bytes lb = encode(Leaderboard{{{"a", 1}}, 1, 1});
    EXPECT_FALSE(decodeWelcome(Bytes(welcome.begin(), welcome.end() - 1)));
    EXPECT_FALSE(decodeWelcome(withWorld([](WorldConstants& c) { c.world_centre = std::nan(""); })));
    EXPECT_FALSE(decodeWelcome(withWorld([](WorldConstants& c) { c.world_centre = 0; })));
    EXPECT_FALSE(decodeWelcome(withWorld([](WorldConstants& c) { c.world_radius = c.world_centre * 2; })));
    EXPECT_FALSE(decodeWelcome(withWorld([](WorldConstants& c) { c.boost_speed = -1; })));
    EXPECT_FALSE(decodeWelcome(withWorld([](WorldConstants& c) { c.snapshots_per_second = 0; })));
    EXPECT_FALSE(
        decodeWelcome(withWorld([](WorldConstants& c) { c.snapshots_per_second = c.ticks_per_second + 1; })));
    EXPECT_FALSE(decodeRefusal(Bytes{17, 0, 1, 0}));   // reason 0
    EXPECT_FALSE(decodeRefusal(Bytes{17, 99, 1, 0}));  // unknown reason
    EXPECT_FALSE(decodeRefusal(Bytes{17, 2, 1}));      // cut short
    EXPECT_FALSE(decodeLeaderboard(Bytes{19, 11}));    // more than ten entries
    Bytes badName = lb;
    // Byte 0 is the type, 1 the count of entries and 2 the name's length, so the name itself
    // starts at 3.
    badName[3] = 0x07;  // the name's one character
    EXPECT_FALSE(decodeLeaderboard(badName));
    EXPECT_FALSE(decodeLeaderboard(encode(Leaderboard{{}, 5, 4})));  // rank beyond the count
    EXPECT_FALSE(decodeLeaderboard(Bytes(lb.begin(), lb.end() - 2)));
    EXPECT_FALSE(decodeDeath(Bytes{20, 1, 2, 3}));
    Bytes deathName = encode(Death{.killer = 1, .killer_name = "x"});
    deathName.back() = 0x07;  // the killer's name's one character
    EXPECT_FALSE(decodeDeath(deathName));
    EXPECT_FALSE(decodeLeaderboard(encode(Leaderboard{{}, 1, 4, 0, 5})));  // more players than snakes
    EXPECT_FALSE(decodePong(Bytes{21, 1, 2}));
    EXPECT_FALSE(decodeDeath(encode(Welcome{})));  // another type
}

TEST(Protocol, ServerMessagesDecodeToTheirOwnAlternative) {
    // Only a type and a sequence number, too short for SnapshotReceiver to apply. It decodes here
    // all the same, because decodeServerMessage leaves a snapshot's contents unchecked.
    const Bytes snapshot{static_cast<uint8_t>(MessageType::Snapshot), 1, 0, 0, 0};
    const struct {
        const char* what;
        Bytes bytes;
        // The position in the variant, so reordering its alternatives fails this test.
        size_t index;
    } cases[] = {
        {"welcome", encode(Welcome{}), 0},
        {"refusal", encode(Refusal{}), 1},
        {"snapshot", snapshot, 2},
        {"leaderboard", encode(Leaderboard{{{"a", 1}}, 1, 1}), 3},
        {"death", encode(Death{.killer = 3, .score = 4}), 4},
        {"pong", encode(Pong{.stamp = 5}), 5},
    };
    for (const auto& c : cases) {
        auto d = decodeServerMessage(c.bytes);
        ASSERT_TRUE(d) << c.what << ": " << d.error;
        EXPECT_EQ(d.value->index(), c.index) << c.what;
    }
    // A snapshot is left whole for the receiver, type byte and all.
    auto d = decodeServerMessage(snapshot);
    // The same address, not just equal bytes: the result points into the message it was given, so
    // that buffer must outlive it.
    EXPECT_EQ(std::get<SnapshotBytes>(*d.value).bytes.data(), snapshot.data());
    EXPECT_EQ(std::get<SnapshotBytes>(*d.value).bytes.size(), snapshot.size());
}

// The reader's error names what was wrong, so a log line says which field a peer got wrong.
TEST(Protocol, MalformedServerMessagesNameTheirFault) {
    auto withWorld = [](auto change) {
        Welcome m;
        change(m.world);
        return encode(m);
    };
    Bytes welcome = encode(Welcome{});
    // The oversize case is filled with 20, the type of a death, yet must report its length: size
    // is checked before the contents. The world beyond a million sets centre and radius alike, so
    // that the radius still fits the centre and only the limit is broken.
    const struct {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "empty message"},
        {"a client's message", encode(Input{}), "unknown message type"},
        {"oversize", Bytes(kMaxServerMessageBytes + 1, 20), "message too long"},
        {"welcome cut short", Bytes(welcome.begin(), welcome.end() - 1), "welcome: truncated"},
        {"welcome with a byte after it",
         [&] {
             Bytes b = welcome;
             b.push_back(0);
             return b;
         }(),
         "welcome: trailing bytes"},
        {"infinite constant", withWorld([](WorldConstants& c) { c.turn_rate = INFINITY; }),
         "turn_rate out of range"},
        {"world beyond a million",
         withWorld([](WorldConstants& c) { c.world_centre = c.world_radius = 2e6; }),
         "world_centre out of range"},
        {"no frames a tick", withWorld([](WorldConstants& c) { c.frames_per_tick = 0; }),
         "frames_per_tick out of range"},
        {"radius past the centre", withWorld([](WorldConstants& c) { c.world_radius = c.world_centre + 1; }),
         "world radius beyond its centre"},
        {"ticks above a thousand", withWorld([](WorldConstants& c) { c.ticks_per_second = 1001; }),
         "ticks_per_second out of range"},
        {"refusal of reason 7", Bytes{17, 7, 1, 0}, "refusal: reason out of range"},
        {"leaderboard of 11", Bytes{19, 11}, "too many entries"},
        {"leaderboard counting more entries than it holds", Bytes{19, 2, 0, 0, 0, 0, 0},
         "leaderboard: truncated"},
        {"death cut short", Bytes{20, 1, 2, 3}, "death: truncated"},
    };
    for (const auto& c : cases) {
        auto d = decodeServerMessage(c.bytes);
        EXPECT_FALSE(d) << c.what;
        // Looks for the text anywhere in the error, so a decoder may put more around it.
        EXPECT_NE(d.error.find(c.error), std::string::npos) << c.what << ": " << d.error;
    }
}

// The measuring stream sizes the writer's buffer: it must count what the writer writes.
TEST(Protocol, MeasuringCountsWhatIsWritten) {
    Leaderboard lb{{{"first\x01 with a byte the rule drops", 900}, {"", 12}}, 2, 310, 12};
    for (int i = 0; i < 12; ++i) lb.top.push_back({"bot" + std::to_string(i), 1});  // cut to ten
    auto measured = [](const auto& m) {
        MeasureStream s;
        serialize(s, m);
        // serialize() covers the fields only; the 1 is the type byte that encode() puts before
        // them.
        return 1 + s.bytes();
    };
    EXPECT_EQ(measured(lb), encode(lb).size());
    // Measuring has to apply the nickname rule as writing does: of these 41 characters only 24
    // reach the wire.
    const Hello h{kProtocolVersion, std::string(40, 'n') + "\t", 2};
    EXPECT_EQ(measured(h), encode(h).size());
    EXPECT_EQ(measured(Welcome{}), encode(Welcome{}).size());
    EXPECT_EQ(measured(Refusal{}), encode(Refusal{}).size());
}

TEST(RateLimiter, AllowsTheBurstThenTheRate) {
    RateLimiter r(10, 3);  // 10 a second, 3 at once
    int allowed = 0;
    for (int i = 0; i < 10; ++i) allowed += r.allow(0);
    EXPECT_EQ(allowed, 3);
    EXPECT_FALSE(r.allow(50));  // half a token
    // 100 ms at 10 a second is one whole token, so the refused call at 50 must not have cost the
    // half gathered by then.
    EXPECT_TRUE(r.allow(100));
    EXPECT_FALSE(r.allow(-5000));  // a clock stepping back gives nothing
    allowed = 0;
    // Nearly 100 seconds at 10 a second would come to about 1000 tokens without the cap of 3.
    for (int i = 0; i < 10; ++i) allowed += r.allow(100000);  // a long pause refills no more than the burst
    EXPECT_EQ(allowed, 3);
}

TEST(ClientSession, FollowsTheConversationsOrder) {
    using V = ClientSession::Verdict;
    const Bytes hello = encode(Hello{kProtocolVersion, "me", 1});
    // Only the last message's outcome is checked, the ones before it set the scene. In the final
    // case the garbage ends the session, so even a well-formed hello after it is out of order.
    struct Case {
        const char* what;
        std::vector<Bytes> messages;
        V last;
        Reason reason;
    } cases[] = {
        {"hello", {hello}, V::Joined, {}},
        {"input after hello", {hello, encode(Input{3, true})}, V::Input, {}},
        {"input before hello", {encode(Input{})}, V::Disconnect, Reason::OutOfOrder},
        {"ack before hello", {encode(Ack{1})}, V::Disconnect, Reason::OutOfOrder},
        {"second hello", {hello, hello}, V::Disconnect, Reason::OutOfOrder},
        {"ack of a snapshot never sent", {hello, encode(Ack{1})}, V::Disconnect, Reason::OutOfOrder},
        {"garbage after hello", {hello, Bytes{0xff}}, V::Disconnect, Reason::BadMessage},
        {"another version",
         {encode(Hello{kProtocolVersion + 1, "x", 0})},
         V::Refuse,
         Reason::VersionMismatch},
        {"anything after the end", {Bytes{0xff}, encode(Hello{})}, V::Disconnect, Reason::OutOfOrder},
    };
    for (const Case& c : cases) {
        ClientSession s;
        ClientSession::Outcome o{V::Joined, {}, {}};
        for (const Bytes& m : c.messages) o = s.receive(m, 0);
        EXPECT_EQ(o.verdict, c.last) << c.what;
        // The other verdicts carry no reason worth comparing, and their cases leave it at its
        // default.
        if (c.last == V::Disconnect || c.last == V::Refuse) {
            EXPECT_EQ(o.reason, c.reason) << c.what;
        }
    }
}

TEST(ClientSession, AcksMustNameSentSnapshotsInOrder) {
    ClientSession s;
    EXPECT_FALSE(s.snapshot(View{}));  // nothing before the hello
    ASSERT_EQ(s.receive(encode(Hello{}), 0).verdict, ClientSession::Verdict::Joined);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.snapshot(View{}));
    // Snapshots 1 to 3 are out. Acknowledging 2 without 1 is allowed, so a client may skip numbers
    // but not repeat one.
    EXPECT_EQ(s.receive(encode(Ack{2}), 0).verdict, ClientSession::Verdict::Acked);
    EXPECT_EQ(s.history().lastAcked(), 2u);
    EXPECT_EQ(s.receive(encode(Ack{2}), 0).verdict, ClientSession::Verdict::Disconnect);  // again
    EXPECT_TRUE(s.ended());
}

TEST(ClientSession, InputsFasterThanTheFrameRateDisconnect) {
    // At 60 a second a token comes back every 16.67 ms, exactly the spacing of the frames below,
    // so a steady client never runs out.
    ClientSession s(SessionLimits{.inputs_per_second = 60, .input_burst = 5});
    ASSERT_EQ(s.receive(encode(Hello{}), 0).verdict, ClientSession::Verdict::Joined);
    // One input a frame for ten seconds is fine.
    for (int frame = 0; frame < 600; ++frame)
        ASSERT_EQ(s.receive(encode(Input{static_cast<uint16_t>(frame), false}), frame * 1000.0 / 60).verdict,
                  ClientSession::Verdict::Input);
    EXPECT_EQ(s.input().heading, 599);
    // Then a flood within one frame.
    ClientSession::Outcome o{};
    // At most five tokens are saved up, so the sixth input at the latest is refused. The loop has
    // to stop at that first disconnect: an ended session answers further messages with OutOfOrder,
    // which would overwrite the TooFast checked below.
    for (int i = 0; i < 10 && o.verdict != ClientSession::Verdict::Disconnect; ++i)
        o = s.receive(encode(Input{}), 10000);
    EXPECT_EQ(o.verdict, ClientSession::Verdict::Disconnect);
    EXPECT_EQ(o.reason, Reason::TooFast);
}

}  // namespace
}  // namespace net
