// Online matches on loopback: the arena server and headless game clients, as players run them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>
#include <tuple>

#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"

namespace {

using nlohmann::json;

bool playing(const json& s) {
    return s.value("online", "") == "playing" && s.value("alive", false);
}

// The index of the first of `clients` whose state meets `pred`, bounded by `timeoutMs` of wall clock
// and by every client running; -1 (with a failure naming `what` and the last states) on a miss.
int waitForAny(const std::vector<netarena::GameClient*>& clients, const std::string& what,
               const std::function<bool(size_t, const json&)>& pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (size_t i = 0; i < clients.size(); ++i) {
            const json s = clients[i]->state();
            if (s.contains("frame") && pred(i, s)) return static_cast<int>(i);
        }
        bool running = true;
        for (netarena::GameClient* c : clients) running = running && c->process().running();
        if (!running || std::chrono::steady_clock::now() > end) {
            std::string states;
            for (netarena::GameClient* c : clients) states += "\n" + c->state().dump();
            ADD_FAILURE() << "waiting for " << what << (running ? ": timed out" : ": a client has ended")
                          << "; the last states:" << states;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Hover lines from `first` for `frames` frames that lead the mouse round the stage's centre at
// `step` radians a frame, `radius` pixels out: the snake follows the pointer round a ring.
std::string hoverRing(int64_t first, int64_t frames, double step, int width, int height, double radius) {
    std::string lines;
    for (int64_t k = 0; k < frames; ++k) {
        const double a = step * static_cast<double>(k);
        const int x = static_cast<int>(width / 2 + radius * std::cos(a));
        const int y = static_cast<int>(height / 2 + radius * std::sin(a));
        lines += std::to_string(first + k) + " hover " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    return lines;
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

// Two players start at the world's centre (--spawn-radius 0). One holds Left and circles its
// tightest ring; the other follows the mouse round a ring turning 1.618 times slower (the pace set
// from the first one's state log and frame rate), so the two rings through the shared start cross
// twice a lap at ever new moments of the first one's lap until a head runs into the other's body.
// Both see each other and are on the board; the one that died gets its game over, and the other
// sees it go and its remains laid in its view.
// Off in the suite until the crossing is arranged so that the machine's load cannot part the rings:
// alone it met its death every time in ten runs, under the whole suite it timed out twice in three.
// Run it with --gtest_also_run_disabled_tests.
TEST(LoopbackMatch, DISABLED_APlayerSteeredAcrossTheOthersBodyDiesAndItsRemainsAppear) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    testing_support::TempDir dir;
    netarena::Server server(dir.path(), {"--bots", "0", "--seed", "5", "--spawn-radius", "0"});
    ASSERT_TRUE(server.listening());
    const std::string join = netarena::clickAt(90, netarena::multiplayerButton(640, 360));
    netarena::GameClient a(dir.path(), "a",
                           {.server = server.url(), .script = join + "100 key Left down\n", .seed = 1});
    ASSERT_TRUE(a.waitFor("a to play", playing));
    std::optional<Circling> lap;
    ASSERT_TRUE(a.waitFor("a second and a half of a's circling", [&](const json&) {
        return (lap = circling(a.stateLog(), 500, 1000)).has_value();
    }));
    ASSERT_LT(lap->radPerMs, -0.001) << "Left turns the heading down, steadily";
    const double step = -lap->radPerMs / 1.618 * lap->msPerFrame;  // the other way round
    const auto frames = static_cast<int64_t>(std::min(240000 / lap->msPerFrame, 500000.0));
    netarena::GameClient b(
        dir.path(), "b",
        {.server = server.url(), .script = join + hoverRing(100, frames, step, 640, 360, 100), .seed = 2});
    ASSERT_TRUE(b.waitFor("b to play", playing));
    const uint64_t idA = a.last()["snake_id"], idB = b.last()["snake_id"];
    ASSERT_NE(idA, 0u);
    ASSERT_NE(idB, 0u);
    ASSERT_NE(idA, idB);

    // The death comes after a lap or after fifty, at random (from a few seconds to two minutes seen).
    // While both play, each draws the other as its nearest snake and lists both on its board.
    const uint64_t ids[] = {idA, idB};
    bool drawn[] = {false, false}, board[] = {false, false};
    // The second client's frame rate sets its ring: when the machine's load changes it a lot, the
    // ring may wander off the first one's, and with no sight of each other for 30 s the test stops.
    auto together = std::chrono::steady_clock::now();
    bool apart = false;
    int dead = waitForAny(
        {&a, &b}, "a death",
        [&](size_t i, const json& s) {
            if (playing(s)) {
                drawn[i] = drawn[i] ||
                           (s.value("others", 0) >= 1 && s.value("remote_id", uint64_t{0}) == ids[1 - i]);
                board[i] = board[i] || s.value("board", 0) >= 2;
                const auto now = std::chrono::steady_clock::now();
                if (s.value("others", 0) >= 1) together = now;
                apart = now - together > std::chrono::seconds(30);
            }
            return apart || s.value("online", "") == "ended";
        },
        240000);
    auto ended = [](netarena::GameClient& c) { return c.state().value("online", "") == "ended"; };
    if (dead >= 0) dead = ended(a) ? 0 : ended(b) ? 1 : -1;
    if (apart && dead < 0)
        GTEST_SKIP() << "the rings drifted apart before a crossing killed (the machine's load changed the "
                        "second client's frame rate)";
    ASSERT_GE(dead, 0);
    for (size_t i : {0, 1}) {
        EXPECT_TRUE(drawn[i]) << "client " << i << " never drew the other snake";
        EXPECT_TRUE(board[i]) << "client " << i << "'s board never listed both";
    }
    netarena::GameClient& victim = dead == 0 ? a : b;
    netarena::GameClient& survivor = dead == 0 ? b : a;
    const uint64_t victimId = ids[dead];

    // The victim's usual game over (no connection message), then the menu again.
    EXPECT_TRUE(victim.waitFor("the victim's game over", [](const json& s) {
        return s.value("online", "") == "ended" && !s.value("alive", true) && s.value("message", "x").empty();
    }));
    EXPECT_TRUE(victim.waitFor("the victim back on the menu", [](const json& s) {
        return s.value("screen", "") == "menu" && s.value("online", "") == "ended";
    }));
    // The survivor plays on, and its drawn moment comes to the death.
    ASSERT_TRUE(survivor.waitFor("the victim gone from the survivor's view", [&](const json& s) {
        return playing(s) && s.value("remote_id", uint64_t{0}) != victimId;
    }));

    // The survivor's frames since the death (a free-running client draws hundreds a second).
    auto remote = [](const json& s) { return s.value("remote_id", uint64_t{0}); };
    const std::vector<json> seen = survivor.stateLog(30000);
    size_t gone = 0;  // the survivor's first frame without the victim, after frames with it
    for (size_t i = 1; i < seen.size() && gone == 0; ++i)
        if (remote(seen[i - 1]) == victimId && remote(seen[i]) != victimId) gone = i;
    ASSERT_GT(gone, 0u) << "the survivor's log has no frame where the victim went";
    // The frame the victim went, its remains (two pellets a body point, at least four, a few of them
    // maybe past the edge of the small stage's view) came into the survivor's view: a jump of two or
    // more in one frame, which pellets drifting in at the view's edge do not make.
    const int before = seen[gone - 1].value("pellets", 0), after = seen[gone].value("pellets", 0);
    EXPECT_GE(after - before, 2) << "pellets in view " << before << " -> " << after
                                 << " the frame the victim went";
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
