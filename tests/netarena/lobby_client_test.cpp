// The game given a lobby's address (--server http://...), as a player runs it: a headless game client
// against a small lobby on loopback that answers with the addresses of real arena servers, one of
// them full. The client asks the lobby, joins the arena it answers, asks again over a full one, and
// says why when it gets none.
#include <gtest/gtest.h>

#include <memory>

#include "net/tests/LoopbackHttp.h"
#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"

namespace {

using net::testing::LoopbackHttp;
using nlohmann::json;

bool playing(const json& s) {
    return s.value("online", "") == "playing" && s.value("alive", false);
}

std::string arenaAnswer(const std::string& url) {
    return json{{"id", "arena"}, {"url", url}}.dump();
}

TEST(LobbyClient, TheGameJoinsTheArenaTheLobbyAnswersAndAsksAgainOverAFullOne) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    testing_support::TempDir dir;
    // Arena "full" takes one player, and has it; arena "open" has room.
    netarena::Server full(dir.path(), {"--bots", "0", "--seed", "3", "--max-players", "1"});
    netarena::Server open(dir.path(), {"--bots", "0", "--seed", "4"});
    ASSERT_TRUE(full.listening());
    ASSERT_TRUE(open.listening());
    const std::string join = netarena::clickAt(90, netarena::multiplayerButton(640, 360));
    netarena::GameClient occupant(dir.path(), "occupant", {.server = full.url(), .script = join, .seed = 9});
    ASSERT_TRUE(occupant.waitFor("the full arena's one player to play", playing));

    const std::string kFull = "The arena is full. Try again in a moment ! ";
    const std::string kUnreachable = "Can't reach the game server. Check your connection and try again ! ";
    const struct {
        const char* name;
        std::function<void(LoopbackHttp&)> lobby;
        int asks;
        const char* message;  // "" the client plays
    } cases[] = {
        {"an arena", [&](LoopbackHttp& l) { l.answer("/arena", 200, arenaAnswer(open.url())); }, 1, ""},
        {"no room, then an arena",
         [&](LoopbackHttp& l) {
             l.answer("/arena", 503, R"({"error":"no arena has room"})");
             l.answer("/arena", 200, arenaAnswer(open.url()));
         },
         2, ""},
        {"a full arena, then one with room",
         [&](LoopbackHttp& l) {
             l.answer("/arena", 200, arenaAnswer(full.url()));
             l.answer("/arena", 200, arenaAnswer(open.url()));
         },
         2, ""},
        {"full three times",
         [&](LoopbackHttp& l) {
             for (int i = 0; i < 3; ++i) l.answer("/arena", 200, arenaAnswer(full.url()));
             l.answer("/arena", 200, arenaAnswer(open.url()));  // never asked for
         },
         3, kFull.c_str()},
        // The client dials nothing but an arena: the lobby never hears from it at the address given.
        {"not an arena's address",
         [&](LoopbackHttp& l) { l.answer("/arena", 200, arenaAnswer(l.url() + "/trap")); }, 1,
         kUnreachable.c_str()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttp lobby;
        ASSERT_TRUE(lobby.ok());
        c.lobby(lobby);
        netarena::GameClient client(dir.path(), "client" + std::to_string(++n),
                                    {.server = lobby.url() + "/", .script = join, .seed = 1});
        if (*c.message) {
            ASSERT_TRUE(client.waitFor("the menu with the message", [&](const json& s) {
                return s.value("online", "") == "ended" && s.value("screen", "") == "menu" &&
                       s.value("message", "") == c.message;
            }));
        } else {
            ASSERT_TRUE(client.waitFor("the client to play or give up", [](const json& s) {
                return playing(s) || s.value("online", "") == "ended";
            }));
            EXPECT_TRUE(playing(client.last())) << client.last().dump();
        }
        EXPECT_EQ(client.last().value("lobby_asks", 0), c.asks);
        EXPECT_EQ(lobby.count("/arena"), c.asks);
        EXPECT_EQ(lobby.count("/trap"), 0);
        for (const std::string& t : lobby.targets()) EXPECT_EQ(t, "/arena");
    }
    EXPECT_TRUE(occupant.process().running());
}

}  // namespace
