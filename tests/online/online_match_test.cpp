// "MultiPlayer Game" with an arena server: joining, the world drawn from the server's snapshots, the
// acknowledgements and the inputs sent back, the board and rank, the death, and every way the
// connection can fail; without a server (or without sockets) the simulated match as before.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/QuadBatch.h"
#include "tests/online/OnlineFixture.h"
#include "world/Angles.h"

namespace {

using namespace onlinetest;
using Phase = zozi::OnlineMatch::Phase;

// The player at (6000, 6000) heading right, another snake 300 units ahead of it, and two pellets.
net::View sceneAt(uint32_t tick, double otherX = 6300) {
    net::View v;
    v.tick = tick;
    v.snakes.push_back(snakeAt(kMe, 6000, 6000, 0, 6, 3, "Me"));
    v.snakes.push_back(snakeAt(42, otherX, 6000, zozi::kPi / 2, 20, 11, "Other"));
    v.pellets.push_back(
        {.id = 5, .at = {net::quantisePosition(6100), net::quantisePosition(6050)}, .size = 8, .colour = 2});
    v.pellets.push_back(
        {.id = 9, .at = {net::quantisePosition(5900), net::quantisePosition(5950)}, .size = 4, .colour = 5});
    return v;
}

// Joined and welcomed, with the first snapshot delivered and the menu gone.
struct Joined : Game {
    SnapshotWriter snaps;
    Joined() {
        rt.fakeSockets.script = [](FakeArena& a) { a.connect(); };
        pressMultiPlayer();
        frames(2);
        arena().message(net::encode(welcome()), now());
        arena().message(snaps.next(sceneAt(100)), now());
        until([&] { return c().jcfr >= 1 && c().snake; });
    }
};

TEST(OnlineJoin, SaysHelloWithTheFieldsNameAndTheStoredSkinThenWaitsOnTheMenuForTheWelcome) {
    Game g;
    g.rt.fakeSockets.script = [](FakeArena& a) { a.connect(); };
    g.c().setSo("snakercv123", "45");  // skin numbers fold as the world folds them: 45 is 5
    g.c().nick_tf->setText("Wren the Bold, of the Long Name");
    g.pressMultiPlayer();
    ASSERT_EQ(g.rt.fakeSockets.opened.size(), 1u);
    EXPECT_EQ(g.arena().url, "ws://127.0.0.1:9/");
    g.frames(2);
    const auto hellos = g.arena().sentOf<net::Hello>();
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(hellos[0].version, net::kProtocolVersion);
    EXPECT_EQ(hellos[0].nickname, "Wren the Bold, of the Lo");  // the field's rule: 24 characters
    EXPECT_EQ(hellos[0].skin, 5);
    // No match yet: the menu stays with its buttons resting, and a second press opens nothing.
    EXPECT_EQ(g.phase(), Phase::Connecting);
    EXPECT_FALSE(g.c().playing);
    EXPECT_TRUE(g.c().playbtn.disabled);
    g.pressMultiPlayer();
    EXPECT_EQ(g.rt.fakeSockets.opened.size(), 1u);

    // The Welcome starts the match with the arena's constants.
    g.arena().message(net::encode(welcome(15000)), g.now());
    g.frames(1);
    EXPECT_EQ(g.phase(), Phase::Playing);
    EXPECT_TRUE(g.c().playing);
    EXPECT_TRUE(g.c().single_player);
    EXPECT_EQ(g.c().grd, 15000);
    EXPECT_EQ(g.c().grd98, 0.98 * 15000);
    EXPECT_TRUE(g.host.DummyMultiplayer);
}

TEST(OnlineWorld, SnapshotsBecomeTheGamesRecordsAndEachIsAcknowledged) {
    Joined g;
    auto& c = g.c();
    ASSERT_TRUE(c.snake);
    EXPECT_NEAR(c.snake->xx, 6000, 0.2);
    EXPECT_EQ(c.snake->nick, "Me");
    ASSERT_EQ(c.online_snakes.size(), 2u);
    const zozi::MyZozi& other = *c.online_snakes.at(42);
    EXPECT_EQ(other.nick, "Other");
    EXPECT_EQ(other.rcv, 11);
    EXPECT_EQ(other.sct, 20);
    EXPECT_NEAR(other.pts.back()->yy, 6000 - 42, 0.2);  // tail first: the newest point is next to the head
    EXPECT_TRUE(other.iiv);                             // in view: drawn
    EXPECT_EQ(c.online_others, 1);
    EXPECT_EQ(c.remote_id, 42u);
    EXPECT_EQ(c.online_pellets.size(), 2u);
    EXPECT_EQ(c.foods_cm1, 1);

    // Two more snapshots: the other moves down, one pellet is eaten by it, a new one comes.
    net::View v = sceneAt(104);
    v.snakes[1].head.y = net::quantisePosition(6010);
    v.pellets.erase(v.pellets.begin());
    v.pellets.push_back(
        {.id = 12, .at = {net::quantisePosition(6200), net::quantisePosition(6100)}, .size = 6, .colour = 1});
    g.arena().message(g.snaps.next(v), g.now());
    g.frames(20);
    const auto acks = g.arena().sentOf<net::Ack>();
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].snapshot, 1u);
    EXPECT_EQ(acks[1].snapshot, 2u);
    EXPECT_NEAR(c.remote_y, 6010, 0.5);
    EXPECT_EQ(c.online_pellets.count(5), 0u);
    EXPECT_EQ(c.online_pellets.count(12), 1u);
}

TEST(OnlineWorld, TheControlsHeadingAndBoostGoOutWhenTheyChangeAtMostOnceAFrame) {
    Joined g;
    auto& c = g.c();
    const size_t before = g.arena().sentOf<net::Input>().size();
    g.frames(10);
    EXPECT_EQ(g.arena().sentOf<net::Input>().size(), before);  // nothing changed: nothing sent
    // A held turning key keeps the wanted heading a radian ahead of the drawn one.
    g.rt.inner.stage().dispatchKey({.name = "Right", .down = true});
    g.frames(3);
    g.rt.inner.stage().dispatchKey({.name = "Space", .down = true});
    g.frames(3);
    const auto inputs = g.arena().sentOf<net::Input>();
    ASSERT_GT(inputs.size(), before);
    EXPECT_LE(inputs.size(), before + 6);
    EXPECT_NEAR(net::headingRadians(inputs[before].heading), zozi::normAngle(c.snake->ang + 1), 0.01);
    EXPECT_TRUE(inputs.back().boost);
    for (size_t i = before + 1; i < inputs.size(); ++i) EXPECT_FALSE(inputs[i] == inputs[i - 1]);
}

}  // namespace
