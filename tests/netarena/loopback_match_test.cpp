// Online matches on loopback: the arena server and headless game clients, as players run them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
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

// Two players start at the world's centre (--spawn-radius 0), the second as near it as a place with
// no body within 150 units is. One holds Left and circles its tightest ring, the other holds Right
// and circles a ring near it mirrored, until a head runs into the other's body. Both see each other and are
// on the board; the one that died gets its game over, and the other sees it go and its remains laid in its
// view.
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
    // B holds Right: its ring turns the other way at the same rate. The two laps take the same time,
    // so whether their heads and bodies meet depends on where and when B joined: a B whose ring has
    // not met A's within a few laps leaves (its process ends) and a new one joins at a new moment.
    const uint64_t idA = a.last()["snake_id"];
    ASSERT_NE(idA, 0u);
    std::unique_ptr<netarena::GameClient> bp;
    uint64_t idB = 0;
    int dead = -1;
    bool drawn[] = {false, false}, board[] = {false, false};
    int tries = 0;
    for (; tries < 30 && dead < 0; ++tries) {
        bp.reset();
        bp = std::make_unique<netarena::GameClient>(
            dir.path(), "b" + std::to_string(tries),
            netarena::ClientOptions{
                .server = server.url(), .script = join + "93 key Right down\n", .seed = 2});
        // B may still die before it is ever drawn (A comes round onto it): a new one.
        ASSERT_TRUE(bp->waitFor("b to play (or die at once)", [](const json& st) {
            return playing(st) || (st.value("online", "") == "ended" && st.value("snake_id", 0) != 0);
        }));
        if (!playing(bp->last())) continue;
        idB = bp->last()["snake_id"];
        ASSERT_NE(idB, 0u);
        ASSERT_NE(idA, idB);
        const uint64_t ids[] = {idA, idB};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        const int i = waitForAny(
            {&a, bp.get()}, "a death",
            [&](size_t k, const json& st) {
                if (playing(st)) {
                    drawn[k] = drawn[k] || (st.value("others", 0) >= 1 &&
                                            st.value("remote_id", uint64_t{0}) == ids[1 - k]);
                    board[k] = board[k] || st.value("board", 0) >= 2;
                }
                return st.value("online", "") == "ended" || std::chrono::steady_clock::now() > end;
            },
            60000);
        ASSERT_GE(i, 0);
        auto ended = [](netarena::GameClient& c) { return c.state().value("online", "") == "ended"; };
        dead = ended(a) ? 0 : ended(*bp) ? 1 : -1;
    }
    RecordProperty("tries", tries);
    netarena::GameClient& b = *bp;
    const uint64_t ids[] = {idA, idB};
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
    // The victim sees its remains too: the server's last snapshot, of where it died, comes in just
    // before the death, and the drawn moment reaches it while the game over shows. Its remains lie
    // around the middle of the view: a jump of several pellets in one frame.
    {
        const std::vector<json> log = victim.stateLog();
        size_t end = 0;
        while (end < log.size() && log[end].value("online", "") != "ended") ++end;
        ASSERT_LT(end, log.size()) << "the victim's log has no frame after its death";
        const double endMs = log[end].value("clock_ms", 0.0);
        int jump = 0;
        for (size_t i = std::max<size_t>(end, 1); i < log.size(); ++i) {
            if (log[i].value("clock_ms", 0.0) > endMs + 2000) break;
            jump = std::max(jump, log[i].value("pellets", 0) - log[i - 1].value("pellets", 0));
        }
        EXPECT_GE(jump, 4) << "the victim never drew its remains";
    }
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
