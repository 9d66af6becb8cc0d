// Online matches on loopback: the arena server, headless game clients and a bare player.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"

namespace {

using nlohmann::json;

bool playing(const json& s) {
    return s.value("online", "") == "playing" && s.value("alive", false);
}

// How a client circles, from its state log: its turn in radians a ms (signed, as the heading goes)
// and its ms a frame, over the playing frames from `skipMs` in; nullopt before `spanMs` of them.
struct Circling {
    double radPerMs = 0, msPerFrame = 0;
};
std::optional<Circling> circling(const std::vector<json>& log, double skipMs, double spanMs) {
    std::vector<const json*> lines;
    for (const json& s : log)
        if (playing(s)) lines.push_back(&s);
    if (lines.empty()) return std::nullopt;
    const double from = lines.front()->value("clock_ms", 0.0) + skipMs;
    double turned = 0, first = -1, last = 0;
    int frames = 0, heading = 0;
    for (const json* s : lines) {
        const double t = s->value("clock_ms", 0.0);
        if (t < from) continue;
        const int h = s->value("heading", 0);
        if (first < 0) {
            first = t;
        } else {
            turned += ((h - heading + 540) % 360) - 180;
            ++frames;
        }
        heading = h;
        last = t;
    }
    if (first < 0 || last - first < spanMs || frames == 0) return std::nullopt;
    return Circling{turned * std::numbers::pi / 180 / (last - first), (last - first) / frames};
}

// One player starts at the world's centre (--spawn-radius 0) and holds Left, circling its tightest
// ring; a second arrives off its body and steers at it, aiming anew at every snapshot, until its head
// runs into the circling body. Both see each other and are on the board; the chaser is told who
// killed it, and the circling player sees it go and its remains laid in its view.
TEST(LoopbackMatch, APlayerSteeredAcrossTheOthersBodyDiesAndItsRemainsAppear) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    testing_support::TempDir dir;
    netarena::Server server(dir.path(), {"--bots", "0", "--seed", "5", "--spawn-radius", "0"});
    ASSERT_TRUE(server.listening());
    const std::string join = netarena::clickAt(90, netarena::multiplayerButton(640, 360));
    netarena::GameClient a(dir.path(), "a",
                           {.server = server.url(), .script = join + "93 key Left down\n", .seed = 1});
    ASSERT_TRUE(a.waitFor("a to play", playing));
    std::optional<Circling> lap;
    ASSERT_TRUE(a.waitFor("a second and a half of a's circling", [&](const json&) {
        return (lap = circling(a.stateLog(), 500, 1000)).has_value();
    }));
    ASSERT_LT(lap->radPerMs, -0.001) << "Left turns the heading down, steadily";
    const uint64_t idA = a.last()["snake_id"];
    ASSERT_NE(idA, 0u);

    // The chaser plays on this thread; a's states are read after, from its log.
    const netarena::Chase b =
        netarena::chaseBody(server.url(), static_cast<uint32_t>(idA), std::chrono::seconds(30));
    const uint64_t idB = b.id;
    ASSERT_NE(idB, 0u);
    ASSERT_TRUE(b.killer.has_value()) << "the chaser never died";
    EXPECT_EQ(*b.killer, idA) << "the chaser's head ran into a's body";
    EXPECT_TRUE(b.sawTarget) << "the chaser's snapshots never showed a";
    EXPECT_TRUE(b.boardOfTwo) << "the chaser's board never listed both";

    // A plays on, and its drawn moment comes to the death.
    ASSERT_TRUE(a.waitFor("the chaser gone from a's view", [&](const json& s) {
        return playing(s) && s.value("remote_id", uint64_t{0}) != idB;
    }));

    // A's last frames (a free-running client draws hundreds a second).
    auto remote = [](const json& s) { return s.value("remote_id", uint64_t{0}); };
    const std::vector<json> seen = a.stateLog(30000);
    size_t gone = 0;  // a's first frame without the chaser, after frames with it
    for (size_t i = 1; i < seen.size() && gone == 0; ++i)
        if (remote(seen[i - 1]) == idB && remote(seen[i]) != idB) gone = i;
    ASSERT_GT(gone, 0u) << "a's log has no frame where it drew the chaser, then did not";
    bool board = false;
    for (size_t i = 0; i < gone; ++i) board = board || (playing(seen[i]) && seen[i].value("board", 0) >= 2);
    EXPECT_TRUE(board) << "a's board never listed both";
    // The frame the chaser went, its remains (two pellets a body point, at least four, a few of them
    // maybe past the edge of the small stage's view) came into a's view: a jump of two or
    // more in one frame, which pellets drifting in at the view's edge do not make.
    const int before = seen[gone - 1].value("pellets", 0), after = seen[gone].value("pellets", 0);
    EXPECT_GE(after - before, 2) << "pellets in view " << before << " -> " << after
                                 << " the frame the chaser went";
    EXPECT_EQ(seen[gone].value("others", -1), 0);
}

// A server stopped under its players and started again on the same port: every player is told, is
// back on the menu, and the game goes on drawing.
TEST(LoopbackMatch, ARestartedServerSendsItsPlayersToTheMenuWithAMessage) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    testing_support::TempDir dir;
    auto server = std::make_unique<netarena::Server>(dir.path(),
                                                     std::vector<std::string>{"--bots", "0", "--seed", "3"});
    ASSERT_TRUE(server->listening());
    const int port = server->port();
    const std::string script = netarena::clickAt(90, netarena::multiplayerButton(640, 360));
    netarena::GameClient a(dir.path(), "a", {.server = server->url(), .script = script, .seed = 1});
    netarena::GameClient b(dir.path(), "b", {.server = server->url(), .script = script, .seed = 2});
    ASSERT_TRUE(a.waitFor("a to play", playing));
    ASSERT_TRUE(b.waitFor("b to play", playing));
    EXPECT_NE(a.last()["snake_id"], b.last()["snake_id"]);
    ASSERT_TRUE(a.waitFor("a's board to list both", [](const json& s) { return s.value("board", 0) >= 2; }));

    EXPECT_EQ(server->process().terminate(20000), 0) << "SIGTERM ends the server cleanly:\n"
                                                     << server->process().output();
    server = std::make_unique<netarena::Server>(
        dir.path(), std::vector<std::string>{"--bots", "0", "--seed", "3", "--port", std::to_string(port)});
    ASSERT_TRUE(server->listening());
    EXPECT_EQ(server->port(), port);

    for (netarena::GameClient* c : {&a, &b}) {
        ASSERT_TRUE(c->waitFor("the menu with the message", [](const json& s) {
            return s.value("online", "") == "ended" && s.value("screen", "") == "menu" &&
                   !s.value("message", "").empty();
        }));
        const int64_t frame = c->last()["frame"];
        EXPECT_TRUE(c->waitFor("more frames", [&](const json& s) { return s["frame"] > frame + 30; }));
        EXPECT_TRUE(c->process().running());
    }
}

}  // namespace
