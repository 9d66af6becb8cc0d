// Online matches on loopback: the arena server and headless game clients, as players run them.
#include <gtest/gtest.h>

#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"

namespace {

using nlohmann::json;

bool playing(const json& s) {
    return s.value("online", "") == "playing" && s.value("alive", false);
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
