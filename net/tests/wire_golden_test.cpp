// The bytes of a fixed set of messages, one of every type and a snapshot whole and as a delta, as
// the wire carries them today. A change to any encoder that moves a byte fails here: the server, the
// desktop game, the browser build and any client out there all read these layouts, so a layout only
// changes with the protocol version.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "net/Protocol.h"
#include "net/Snapshot.h"

namespace net {
namespace {

std::string hex(const Bytes& b) {
    std::string out;
    // Two digits and the terminating zero. The padded format turns 3 into "03", so every byte
    // takes two characters and a moved byte shows at its place.
    char two[3];
    for (uint8_t c : b) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// Positions travel in eighths of a unit: 21600 becomes 172800, seen as 00a30200 in the golden
// text, and 21590.25 lands exactly on 172722.
Point at(double x, double y) {
    return {quantisePosition(x), quantisePosition(y)};
}

// Called twice to make the two ends of a delta. The shift moves snake 7 along x and snake 12 the
// other way along y: 8 units are 64 steps, which the delta's golden text shows as 4000 and c0ff
// (-64), low byte first.
View scene(uint32_t tick, double shift) {
    View v;
    v.tick = tick;
    v.border = 8 * 2900;
    // Tick 600 gives 300 + 256 = 556, the bytes 2c02; neither is zero, so a swap or a lost high
    // byte would show.
    v.input = static_cast<uint16_t>(tick / 2 + 0x100);
    SnakeView a{.id = 7, .name = "Wren", .skin = 3, .head = at(21600 + shift, 21600), .heading = 16384};
    // Points go in from the tail towards the head: 21432, 21474, 21516, 21558, the last one 42
    // behind the head. Each step of 42 is 336 eighths, or 5001.
    for (int i = 0; i < 4; ++i) appendBodyPoint(a.body, 21600 - 42 * (4 - i) + shift, 21600);
    SnakeView b{
        .id = 12, .name = "", .skin = 0, .head = at(21000, 21500 - shift), .heading = 40000, .boost = true};
    for (int i = 0; i < 3; ++i) appendBodyPoint(b.body, 21000, 21500 + 42 * (3 - i) - shift);
    v.snakes = {a, b};
    v.pellets = {{.id = 100, .at = at(21650, 21620), .size = 5, .colour = 2},
                 {.id = 101, .at = at(21010.5, 21590.25), .size = 16, .colour = 9}};
    // The shifted scene has lost pellet 100, to match the PelletEaten entry in the test, so the
    // delta has a removal to carry along with its eater.
    if (shift > 0) v.pellets.erase(v.pellets.begin());
    sortView(v);
    return v;
}

TEST(WireGolden, EveryMessageKeepsItsBytes) {
    const Leaderboard board{.top = {{"Wren", 1234}, {"Guest", 56}},
                            .rank = 2,
                            .snakes = 21,
                            .score = 56,
                            .players = 3,
                            .kills = 4};
    const Death death{
        .killer = 12, .score = 56, .kills = 2, .length = 31, .ticks = 4500, .killer_name = "Wren"};
    const View first = scene(600, 0), second = scene(602, 8);
    const PelletEaten eaten[] = {{.pellet = 100, .eater = 7}};
    // The whole snapshot has no base, hence 0 and null; the delta names snapshot 5 and must get
    // the very view that 5 carried.
    const auto whole = encodeSnapshot(5, 0, nullptr, first);
    const auto delta = encodeSnapshot(6, 5, &first, second, eaten);
    // ASSERT and not EXPECT: the table dereferences both results, so the test has to stop if
    // either is empty.
    ASSERT_TRUE(whole);
    ASSERT_TRUE(delta);
    const struct {
        const char* what;
        Bytes bytes;
        const char* golden;
    } cases[] = {
        {"hello", encode(Hello{.nickname = "Wren", .skin = 3}), "010300045772656e03"},
        {"input", encode(Input{.heading = 40000, .boost = true, .seq = 0x0201}), "02409c010102"},
        {"ack", encode(Ack{.snapshot = 123456}), "0340e20100"},
        {"ping", encode(Ping{.stamp = 0x01020304}), "0404030201"},
        {"welcome", encode(Welcome{.snake_id = 7}),
         "10030007000000000000000018d5400000000000acd4400000000000207c4000000000000045403333333333"
         "3313408fc2f5285c8f15409a9999999999d93f0000000000002c404c37894160e5a03f85eb51b81e85db3f00"
         "00000000b07940000000000000f03f3c001e00"},
        {"refusal", encode(Refusal{.reason = Reason::ServerFull}), "11020300"},
        {"leaderboard", encode(board),
         "1302045772656ed2040000054775657374380000000200000015000000380000000300000004000000"},
        {"death", encode(death), "140c00000038000000020000001f00000094110000045772656e"},
        {"pong", encode(Pong{.stamp = 0x01020304}), "1504030201"},
        {"draining", encode(Draining{.seconds = 0x012a}), "162a01"},
        {"whole snapshot", *whole,
         "12050000000000000058020000a05a00002c020000000002000700000001045772656e0300a3020000a30200"
         "00400400c09d"
         "020000a302005001000050010000500100000c00000003000040900200e09f0200409c030040900200d0a302"
         "000000b0fe0000b0fe02006400000090a40200a0a3020005026500000094900200b2a202001009"},
        {"delta snapshot", *delta,
         "1206000000050000005a020000a05a00002d0200000100640000000700000002000700000008400000000040"
         "0400"
         "009e020000a302005001000050010000500100000c0000000a0000c0ff409c03004090020090a302"
         "000000b0fe0000b0fe0000"},
    };
    // EXPECT lets the loop run on after a mismatch, so one run names every message that moved.
    for (const auto& c : cases) EXPECT_EQ(hex(c.bytes), c.golden) << c.what;
}

}  // namespace
}  // namespace net
