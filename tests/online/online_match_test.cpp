// "MultiPlayer Game" with an arena server: joining, the world drawn from the server's snapshots, the
// acknowledgements and the inputs sent back, the board and rank, the death, and every way the
// connection can fail; without a server (or without sockets) the simulated match as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "app/GameState.h"
#include "platform/display/QuadBatch.h"
#include "platform/draw/Png.h"
#include "tests/online/OnlineFixture.h"
#include "tests/render/GlTestContext.h"
#include "world/Angles.h"

namespace {

using namespace onlinetest;
using Phase = zozi::OnlineMatch::Phase;

// The player at (6000, 6000) heading right, another snake 300 units to its right heading down the
// screen, and two pellets.
net::View sceneAt(uint32_t tick, double otherY = 6000) {
    net::View v;
    v.tick = tick;
    v.snakes.push_back(snakeAt(kMe, 6000, 6000, 0, 6, 3, "Me"));
    v.snakes.push_back(snakeAt(42, 6300, otherY, zozi::kPi / 2, 20, 11, "Other"));
    v.pellets.push_back(
        {.id = 5, .at = {net::quantisePosition(6100), net::quantisePosition(6050)}, .size = 8, .colour = 2});
    v.pellets.push_back(
        {.id = 9, .at = {net::quantisePosition(5900), net::quantisePosition(5950)}, .size = 4, .colour = 5});
    return v;
}

// Joined and welcomed, with the first snapshot delivered and the menu gone.
struct Joined : Game {
    SnapshotWriter snaps;
    explicit Joined(std::function<std::unique_ptr<display::GpuBackend>()> gpu = nullptr)
        : Game(true, "ws://127.0.0.1:9/", 1280, 720, std::move(gpu)) {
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

    // The Welcome starts the match with the arena's constants, every one of them other than a match's.
    net::Welcome w = welcome(15000);
    for (const net::WorldConstantField& f : net::kWorldConstantFields)
        if (f.member != &net::WorldConstants::world_centre && f.member != &net::WorldConstants::world_radius)
            w.world.*f.member = std::round(w.world.*f.member * 1.5 * 1000) / 1000;
    g.arena().message(net::encode(w), g.now());
    g.frames(1);
    EXPECT_EQ(g.phase(), Phase::Playing);
    EXPECT_TRUE(g.c().playing);
    EXPECT_TRUE(g.c().single_player);
#define EXPECT_TAKEN(wire, game, ...) EXPECT_EQ(g.c().game, w.world.wire) << #wire;
    ZOZI_WORLD_CONSTANTS(EXPECT_TAKEN)
#undef EXPECT_TAKEN
    // The growth tables were made for the arena's length, by the curve that stops growth there.
    const double n = w.world.growth_table_size;
    ASSERT_GT(g.c().fmlts.size(), 300u);
    EXPECT_DOUBLE_EQ(g.c().fmlts[300], std::pow(1 - 300 / n, 2.25));
    EXPECT_TRUE(g.host.DummyMultiplayer);
}

TEST(OnlineWorld, SnapshotsBecomeTheGamesRecordsAndEachIsAcknowledged) {
    Joined g;
    auto& c = g.c();
    ASSERT_TRUE(c.snake);
    // The player's own snake runs ahead of the snapshot along its heading, at most a round trip and
    // a fifth of a second of its speed.
    EXPECT_GE(c.snake->xx, 6000 - 0.2);
    EXPECT_LE(c.snake->xx, 6000 + 0.3 * 400);
    EXPECT_NEAR(c.snake->yy, 6000, 0.2);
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
    net::View v = sceneAt(104, 6010);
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
    const Number drawn = c.snake->ang;
    // A held turning key keeps the wanted heading a radian ahead of the drawn one.
    g.rt.inner.stage().dispatchKey({.name = "Right", .down = true});
    g.frames(3);
    g.rt.inner.stage().dispatchKey({.name = "Space", .down = true});
    g.frames(3);
    const auto inputs = g.arena().sentOf<net::Input>();
    ASSERT_GT(inputs.size(), before);
    EXPECT_LE(inputs.size(), before + 6);
    EXPECT_NEAR(net::headingRadians(inputs[before].heading), zozi::normAngle(drawn + 1), 0.01);
    EXPECT_TRUE(inputs.back().boost);
    for (size_t i = before + 1; i < inputs.size(); ++i) {
        EXPECT_FALSE(inputs[i] == inputs[i - 1]);
        EXPECT_EQ(inputs[i].seq, static_cast<uint16_t>(inputs[i - 1].seq + 1));  // numbered in order
    }
}

// The finger arrow and the joystick answer at once online too: in the frame after a drag the knob or
// the arrow points where the finger says, and that heading has gone out to the server, long before
// the server's snapshots turn the drawn snake.
TEST(OnlineWorld, TheFingerArrowAndTheJoystickAnswerInTheFrameOfTheDrag) {
    for (const int mode : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "control mode " << mode);
        Joined g;
        auto& c = g.c();
        c.control_mode = mode;
        c.showMatchControls();
        g.frames(2);
        ASSERT_GE(c.ccfr, 8);  // touches count
        const double k = c.force_game_scale;
        const double x0 = c.mww2 + c.jsx, y0 = c.mhh2 + c.jsy;  // the joystick's centre, in units
        const double heading = c.snake->wang;
        const size_t before = g.arena().sentOf<net::Input>().size();
        c.startTouch({1, x0 / k, y0 / k});
        c.trackTouch({1, (x0 - 60) / k, (y0 - 80) / k});  // up and to the left
        g.frames(1);
        const double want = mode == 3 ? std::atan2(-80.0, -60.0) : c.twang;
        const double tolerance = mode == 3 ? 0.02 : 1e-3;
        if (mode == 3) {
            ASSERT_TRUE(c.joystick_ii);
            // (Touch positions come in stage pixels and are rounded: a hundredth of a radian or so.)
            EXPECT_NEAR(c.joystick_ii->x, c.jsx + 24 * std::cos(want), 0.5);
            EXPECT_NEAR(c.joystick_ii->y, c.jsy + 24 * std::sin(want), 0.5);
        }
        EXPECT_GT(std::abs(zozi::angleDiff(want, heading)), 0.5) << "the drag turned the wanted heading";
        const auto inputs = g.arena().sentOf<net::Input>();
        ASSERT_GT(inputs.size(), before) << "the heading went out in that frame";
        EXPECT_NEAR(zozi::angleDiff(net::headingRadians(inputs.back().heading), want), 0, tolerance);
        c.endTouch({1, (x0 - 60) / k, (y0 - 80) / k});
    }
}

TEST(OnlineWorld, AFastDisplaySendsNoMoreInputsThanTheServerTakes) {
    Joined g;
    // Two seconds at 144 frames a second, the hovering mouse circling: a new heading every frame.
    const size_t before = g.arena().sentOf<net::Input>().size();
    for (int f = 0; f < 288; ++f) {
        const double a = f * 0.05;
        g.rt.inner.stage().dispatchHover(
            {platform::kMouseTouchId, 640 + 200 * std::cos(a), 360 + 200 * std::sin(a)});
        g.rt.inner.runFrames(1, 1000.0 / 144);
    }
    const size_t sent = g.arena().sentOf<net::Input>().size() - before;
    EXPECT_GE(sent, 80u);      // the heading follows, about 50 times a second
    EXPECT_LE(sent, 2 * 60u);  // within the server's 60 a second
}

std::string stateOf(Game& g) {
    char text[1024];
    app::describeGameState(g.host, 0, 0, text, sizeof text);
    return text;
}

// The other snake runs down the screen at `speed` units a millisecond; snapshots of every second tick
// (30 a second at 60 ticks) arrive 0 to 40 ms late, and none for `gap` snapshots from the 60th on.
// Returns the drawn head's movement in each frame once the first snapshots are in.
std::vector<double> remoteHeadSteps(double speed, int gap) {
    Joined g;
    auto& c = g.c();
    const double tick_ms = 1000.0 / 60;
    const double t0 = g.now();
    uint64_t lcg = 12345;
    auto jitter = [&lcg] {
        lcg = lcg * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(lcg >> 33) / static_cast<double>(1ull << 31) * 40;
    };
    for (int k = 1; k <= 150; ++k) {
        if (k >= 60 && k < 60 + gap) continue;
        const double elapsed = 2 * k * tick_ms;
        g.arena().message(g.snaps.next(sceneAt(100 + 2 * k, 6000 + speed * elapsed)),
                          t0 + elapsed + jitter());
    }
    std::vector<double> steps;
    double last = c.remote_y;
    const int frames = static_cast<int>(150 * 2 * tick_ms / 16) + 20;
    for (int f = 0; f < frames; ++f) {
        g.frames(1);
        EXPECT_EQ(c.remote_id, 42u);
        steps.push_back(c.remote_y - last);
        last = c.remote_y;
    }
    EXPECT_NEAR(c.remote_y, 6000 + speed * 300 * tick_ms, 1);  // it got to the last snapshot's place
    return steps;
}

}  // namespace

namespace {

TEST(OnlineInterpolation, ARemoteHeadMovesSmoothlyWhileSnapshotsArriveWithJitter) {
    const double speed = 0.3;  // units per ms, about a boosting snake
    const std::vector<double> steps = remoteHeadSteps(speed, 0);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(steps[i], 0) << "frame " << i;
        EXPECT_LE(steps[i], 1.2 * speed * 16 + 1e-6) << "frame " << i;  // the pace keeps within a fifth
    }
}

TEST(OnlineInterpolation, AStarvedBufferMakesTheHeadWaitAndCatchUpNeverJump) {
    const double speed = 0.3;
    const std::vector<double> steps = remoteHeadSteps(speed, 15);  // half a second without snapshots
    int waited = 0, fast = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(steps[i], 0) << "frame " << i;
        EXPECT_LE(steps[i], 3 * speed * 16) << "frame " << i;
        if (i > 10 && steps[i] == 0) ++waited;
        if (i > 10 && steps[i] > 1.2 * speed * 16 + 1e-6) ++fast;
    }
    EXPECT_GT(waited, 5);                                                       // it stood while nothing came
    EXPECT_GT(fast, 0);                                                         // then ran to catch up,
    EXPECT_LE(fast, static_cast<int>(zozi::OnlineMatch::kCatchUpMs / 16) + 1);  // for no longer than that
}

TEST(OnlineInterpolation, TheTailDrawsInAsTheHeadLaysPointsWithoutAPop) {
    // The other snake runs down the screen with 20 points laid every 42 units on its path: each new
    // point at the head lets the oldest go at the tail.
    Joined g;
    auto& c = g.c();
    const double speed = 0.2, tick_ms = 1000.0 / 60, t0 = g.now();
    auto runner = [](double y) {
        net::SnakeView s = snakeAt(42, 6300, y, zozi::kPi / 2, 0, 11, "Other");
        const int newest = static_cast<int>(std::floor(y / 42));
        for (int m = newest - 19; m <= newest; ++m) net::appendBodyPoint(s.body, 6300, m * 42.0);
        return s;
    };
    for (int k = 1; k <= 120; ++k) {
        net::View v = sceneAt(100 + 2 * k);
        v.snakes[1] = runner(6000 + speed * 2 * k * tick_ms);
        g.arena().message(g.snaps.next(v), t0 + 2 * k * tick_ms);
    }
    double last = -1, first = -1;
    for (int f = 0; f < 230; ++f) {
        g.frames(1);
        zozi::MyZozi& other = *c.online_snakes.at(42);
        c.layoutSegments(other);
        const double tail = c.segs[static_cast<size_t>(c.sgp - 1)].y;
        if (f > 20) {
            EXPECT_GE(tail, last - 0.5) << "frame " << f;
            EXPECT_LE(tail - last, 2 * speed * 16) << "frame " << f;
        }
        if (f == 20) first = tail;
        last = tail;
    }
    EXPECT_GT(last - first, 0.5 * speed * 16 * 209);  // it did follow the head
}

TEST(OnlineBoard, TheServersTopPlayersScoreAndRankAreShown) {
    Joined g;
    auto& c = g.c();
    net::Leaderboard lb;
    lb.top = {{"Big", 900}, {"Me", 120}, {"Other", 80}};
    lb.rank = 2;
    lb.snakes = 17;
    lb.score = 120;
    g.arena().message(net::encode(lb), g.now());
    g.frames(2);
    EXPECT_EQ(c.rank, 2);
    EXPECT_EQ(c.snake_count, 17);
    EXPECT_EQ(c.playerScore(), 120);
    // Two quads a glyph (the text is drawn twice over), 24 glyphs: "1." "Big" "900", "2." "Me" "120",
    // "3." "Other" "80"; no simulated rows.
    EXPECT_EQ(c.highscore_batch->numQuads(), 48);
    EXPECT_GT(c.length_batch->numQuads(), 0);  // "Score: 120", "Rank: 2", "TOP PLAYERS"
    const std::string state = stateOf(g);
    EXPECT_NE(state.find("\"online\":\"playing\",\"snake_id\":7,\"others\":1,\"remote_id\":42,"),
              std::string::npos)
        << state;
    EXPECT_NE(state.find("\"board\":3,\"rank\":2,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"message\":\"\"}"), std::string::npos) << state;
    EXPECT_NE(state.find("\"score\":120,"), std::string::npos) << state;
}

TEST(OnlineDeath, TheUsualGameOverWithTheFinalScoreThenANewMatchIsANewConnection) {
    Joined g;
    auto& c = g.c();
    g.arena().message(net::encode(net::Death{.killer = 42, .score = 345, .killer_name = "Other"}), g.now());
    g.arena().close(1000, "died", g.now());
    g.frames(2);
    EXPECT_EQ(g.phase(), Phase::Ended);
    EXPECT_NE(c.dead_mtm, -1);
    EXPECT_EQ(c.final_score, 345);
    EXPECT_EQ(c.getSo("best_score"), "345");
    EXPECT_TRUE(c.snake->dead);
    EXPECT_TRUE(g.rt.shownAlerts().empty());  // a death is no connection problem
    EXPECT_NE(stateOf(g).find("\"online\":\"ended\""), std::string::npos);
    // After the card's six seconds, the menu.
    ASSERT_TRUE(g.until([&] { return !c.playing && c.dead_mtm == -1 && c.jcfr <= 0; }, 800));
    EXPECT_TRUE(c.snakes.empty());

    g.pressMultiPlayer();
    ASSERT_EQ(g.rt.fakeSockets.opened.size(), 2u);
    g.frames(2);
    EXPECT_EQ(g.arena(1).sentOf<net::Hello>().size(), 1u);
    EXPECT_EQ(g.phase(), Phase::Connecting);
}

TEST(OnlineDeath, ALineDroppedBeforeThePlayersSnakeWasEverDrawnIsAGameOverToo) {
    // Welcomed, a board with a score, no snapshot yet: the match is on without a snake of the player.
    Game g;
    auto& c = g.c();
    g.rt.fakeSockets.script = [](FakeArena& a) { a.connect(); };
    g.pressMultiPlayer();
    g.frames(2);
    net::Leaderboard lb;
    lb.rank = 1;
    lb.snakes = 1;
    lb.score = 64;
    g.arena().message(net::encode(welcome()), g.now());
    g.arena().message(net::encode(lb), g.now());
    g.arena().close(1006, "end of stream", g.now() + 50);
    ASSERT_TRUE(g.until([&] { return c.dead_mtm != -1; }, 20));
    EXPECT_FALSE(c.snake);
    EXPECT_EQ(c.final_score, 64);
    ASSERT_TRUE(g.until([&] { return !c.playing && c.jcfr <= 0; }, 400));
}

// How a connection can fail, before the Welcome (the menu comes back) or during the match (game over).
struct Failure {
    const char* name;
    bool in_match;
    std::function<void(FakeArena&, double now)> script;
    const char* message;
};

class OnlineFailure : public testing::TestWithParam<Failure> {};

TEST_P(OnlineFailure, SaysWhatHappenedAndGoesBackToTheMenuOrEndsTheMatch) {
    const Failure& f = GetParam();
    std::unique_ptr<Game> owned;
    Game* g;
    if (f.in_match) {
        owned = std::make_unique<Joined>();
        g = owned.get();
        f.script(g->arena(), g->now());
    } else {
        owned = std::make_unique<Game>();
        g = owned.get();
        g->rt.fakeSockets.script = [&](FakeArena& a) { f.script(a, g->now()); };
        g->pressMultiPlayer();
    }
    auto& c = g->c();
    // Within the join time-out and a little more, the game says so once.
    ASSERT_TRUE(g->until([&] { return !g->rt.shownAlerts().empty(); }, 700));
    g->frames(5);
    ASSERT_EQ(g->rt.shownAlerts().size(), 1u);
    EXPECT_EQ(g->rt.shownAlerts()[0].title, "Network Problem !");
    EXPECT_EQ(g->rt.shownAlerts()[0].message, f.message);
    EXPECT_EQ(c.online_message, f.message);
    EXPECT_EQ(g->phase(), Phase::Ended);
    if (f.in_match) {
        EXPECT_NE(c.dead_mtm, -1);  // the usual game over
        ASSERT_TRUE(g->until([&] { return !c.playing && c.jcfr <= 0; }, 400));
    } else {
        EXPECT_FALSE(c.playing);
        EXPECT_EQ(c.dead_mtm, -1);
    }
    // The menu works again: the single-player game starts.
    EXPECT_FALSE(c.playbtn.disabled);
    c.pressStartButton(false);
    EXPECT_TRUE(c.playing);
    EXPECT_FALSE(c.online);
}

const char* const kUnreachable = "Can't reach the game server. Check your connection and try again ! ";
const char* const kDropped = "The connection to the game server was lost ! ";

INSTANTIATE_TEST_SUITE_P(
    Connections, OnlineFailure,
    testing::Values(
        Failure{"NoServerThere", false,
                [](FakeArena& a, double t) { a.close(1006, "connection refused", t); }, kUnreachable},
        Failure{"NoAnswerToTheHello", false, [](FakeArena& a, double t) { a.connect(t); }, kUnreachable},
        Failure{"ServerFull", false,
                [](FakeArena& a, double t) {
                    a.connect(t);
                    a.message(net::encode(net::Refusal{.reason = net::Reason::ServerFull}), t + 50);
                    a.close(1008, "server full", t + 60);
                },
                "The arena is full. Try again in a moment ! "},
        // Past the server's connections: no Refusal, the upgrade closed at once with the reason.
        Failure{"FullAtTheDoor", false,
                [](FakeArena& a, double t) {
                    a.connect(t);
                    a.close(1013, "server full", t + 20);
                },
                "The arena is full. Try again in a moment ! "},
        // A server that sends the protocol's close codes: the code says it, whatever the text.
        Failure{"FullByItsCode", false,
                [](FakeArena& a, double t) {
                    a.connect(t);
                    a.close(net::protocolClose(net::Reason::ServerFull).code, "", t + 20);
                },
                "The arena is full. Try again in a moment ! "},
        Failure{"StoppedByItsCode", true,
                [](FakeArena& a, double t) {
                    a.close(net::protocolClose(net::Reason::ShuttingDown).code, "bye", t + 100);
                },
                "The game server has closed. Try again later ! "},
        Failure{"OtherVersionByItsCode", false,
                [](FakeArena& a, double t) {
                    a.connect(t);
                    a.close(net::protocolClose(net::Reason::VersionMismatch).code, "", t + 20);
                },
                "This version of the game can't play on that server. Update it and try again ! "},
        Failure{"PageNotAccepted", false,
                [](FakeArena& a, double t) {
                    a.connect(t);
                    a.close(net::kCloseOriginRefused, net::kReasonOriginRefused, t + 20);
                },
                "This game server does not accept players from this page. Its host can let this page in ! "},
        Failure{"OtherVersion", false,
                [](FakeArena& a, double t) {
                    a.connect(t);
                    a.message(net::encode(
                                  net::Refusal{.reason = net::Reason::VersionMismatch, .server_version = 9}),
                              t + 50);
                },
                "This version of the game can't play on that server. Update it and try again ! "},
        Failure{"Dropped", true, [](FakeArena& a, double t) { a.close(1006, "end of stream", t + 100); },
                kDropped},
        Failure{"Garbage", true,
                [](FakeArena& a, double t) {
                    a.message({0xEE, 1, 2}, t + 100);
                },
                kDropped},
        Failure{"GoneQuiet", true, [](FakeArena&, double) {}, kDropped},
        Failure{"ServerStopped", true,
                [](FakeArena& a, double t) {
                    a.close(1001, net::reasonText(net::Reason::ShuttingDown), t + 100);
                },
                "The game server has closed. Try again later ! "}),
    [](const testing::TestParamInfo<Failure>& i) { return std::string(i.param.name); });

// Without a server, or on a runtime without sockets, "MultiPlayer Game" is the simulated match.
struct Offline {
    const char* name;
    bool sockets;
    const char* server;
};
class OnlineNotOffered : public testing::TestWithParam<Offline> {};

TEST_P(OnlineNotOffered, MultiPlayerGameIsTheSimulatedMatch) {
    Game g(GetParam().sockets, GetParam().server);
    auto& c = g.c();
    g.pressMultiPlayer();
    EXPECT_TRUE(g.rt.fakeSockets.opened.empty());
    EXPECT_FALSE(c.online);
    EXPECT_TRUE(c.playing);
    ASSERT_TRUE(c.snake);
    EXPECT_EQ(c.grd, 21600);
    EXPECT_GE(c.snake_count, 484);
    g.frames(300);
    EXPECT_GT(c.snakes.size(), 1u);  // bots came
    EXPECT_NE(stateOf(g).find("\"online\":\"off\",\"snake_id\":0,"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Settings, OnlineNotOffered,
                         testing::Values(Offline{"NoServer", true, ""},
                                         Offline{"NoSockets", false, "ws://127.0.0.1:9/"}),
                         [](const testing::TestParamInfo<Offline>& i) { return std::string(i.param.name); });

// The picture of an online match through the GL renderer: the other player's snake where the server
// has it, in its skin, with its name; the pellets; the board.
TEST(OnlineScreen, AnotherPlayersSnakeIsDrawnWhereTheServerHasIt) {
    rendertest::GlTestContext ctx{1280, 720};
    if (!ctx.available()) GTEST_SKIP() << ctx.error();
    Joined g([] { return std::make_unique<display::GlBackend>(); });
    auto& c = g.c();
    net::Leaderboard lb;
    lb.top = {{"Other", 300}, {"Me", 120}};
    lb.rank = 2;
    lb.snakes = 2;
    lb.score = 120;
    g.arena().message(net::encode(lb), g.now());
    g.frames(60);  // the pellets appear and settle, the zoom reaches its target
    draw::Bitmap shot;
    c.renderer->requestReadback([&shot](const draw::Bitmap& b) { shot = b; });
    g.frames(1);
    ASSERT_EQ(shot.width(), 1280);
    if (const char* keep = std::getenv("ZOZI_KEEP_SHOTS"); keep && *keep)
        draw::writePng(shot, std::string(keep) + "/online_match.png");

    // Pixels of a world point: from the camera at the screen centre, zoomed, in design units.
    auto pixel = [&](Number wx, Number wy) {
        const Number k = c.force_game_scale;
        const int px = static_cast<int>(((wx - c.view_xx) * c.gsc + c.mww2) / k);
        const int py = static_cast<int>(((wy - c.view_yy) * c.gsc + c.mhh2) / k);
        return shot.getPixel32(px, py);
    };
    auto brightness = [](uint32_t argb) {
        return std::max({(argb >> 16) & 255, (argb >> 8) & 255, argb & 255});
    };
    // The other's body, 5 points behind its head (up the screen), and the dark ground left of it.
    const zozi::MyZozi& other = *c.online_snakes.at(42);
    const zozi::MybussDari& p = *other.pts[other.pts.size() - 5];
    EXPECT_GT(brightness(pixel(p.xx, p.yy)), 150u);
    EXPECT_LT(brightness(pixel(p.xx - 100, p.yy)), 90u);
}

// The arena's border moves with its population: the client draws it where the drawn snapshot has it,
// its band laid along that circle at the game's spacing.
TEST(OnlineWorld, TheBorderIsWhereTheDrawnSnapshotHasIt) {
    Joined g;
    auto& c = g.c();
    for (const double border : {9000.0, 8700.0}) {
        net::View v = sceneAt(110);
        v.border = static_cast<uint32_t>(net::quantisePosition(border));
        g.arena().message(g.snaps.next(v), g.now());
        g.frames(20);
        EXPECT_DOUBLE_EQ(c.grd98, border);
        ASSERT_TRUE(c.borderInView()) << "the player is 8,485 units from the centre";
        const auto quads = c.borderQuads();
        for (size_t k = 0; k < quads.size(); ++k) {
            EXPECT_NEAR(std::hypot(quads[k].x - c.grd, quads[k].y - c.grd), border, 0.01) << k;
            if (k > 0)
                EXPECT_NEAR(std::hypot(quads[k].x - quads[k - 1].x, quads[k].y - quads[k - 1].y), 100, 1)
                    << k;
        }
    }
}

}  // namespace
