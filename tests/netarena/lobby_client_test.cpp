// The game given a lobby's address (--server http://...), as a player runs it: a headless game client
// against a small lobby on loopback that answers with the addresses of real arena servers, one of
// them full. The client asks the lobby, joins the arena it answers, asks again over a full one, and
// says why when it gets none.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "net/tests/LoopbackHttp.h"
#include "net/transport/HttpGet.h"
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

// The lobby program, when the build has one (or ZOZI_LOBBY_BINARY names one); and the arena server
// to register with it (ZOZI_SERVER_BINARY over the build's).
std::string programFrom(const char* variable, const std::string& built) {
    const char* e = std::getenv(variable);
    return e && *e ? std::string(e) : built;
}
std::string lobbyBinary() {
#ifdef ZOZI_LOBBY_BINARY
    return programFrom("ZOZI_LOBBY_BINARY", ZOZI_LOBBY_BINARY);
#else
    return programFrom("ZOZI_LOBBY_BINARY", "");
#endif
}

// A port of 127.0.0.1 that was free a moment ago.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The first match of `pattern` in the child's output within `timeoutMs`, or "" (a failure naming it).
std::string awaitLine(netarena::Child& child, const std::string& pattern, int timeoutMs = 30000) {
    const std::regex re(pattern);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end && child.running()) {
        std::smatch m;
        const std::string out = child.output(100000);
        if (std::regex_search(out, m, re)) return m.size() > 1 ? m[1].str() : m[0].str();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "no line matching " << pattern << " from " << child.log() << ":\n" << child.output();
    return "";
}

// The real pieces on loopback: Redis, an arena registered in it, the lobby that hands it out, and
// the game given the lobby's address.
TEST(LobbyClient, TheRealLobbyHandsOutTheRegisteredArenaAndTheGameJoinsIt) {
    const std::string lobbyProgram = lobbyBinary();
    const std::string arenaProgram = programFrom("ZOZI_SERVER_BINARY", netarena::serverBinary());
    if (lobbyProgram.empty() || arenaProgram.empty()) GTEST_SKIP() << "this build has no wrenlow-lobby";
    if (::access("/usr/bin/redis-server", X_OK) != 0) GTEST_SKIP() << "no redis-server (scripts/deps.sh)";
    testing_support::TempDir dir;
    const int redisPort = freePort();
    ASSERT_GT(redisPort, 0);
    netarena::Child redis("/usr/bin/redis-server",
                          {"--bind", "127.0.0.1", "--port", std::to_string(redisPort), "--save", "",
                           "--appendonly", "no", "--dir", dir.path().string()},
                          dir.path() / "redis.log");
    ASSERT_FALSE(awaitLine(redis, "Ready to accept connections").empty());
    const std::string registry = "redis://127.0.0.1:" + std::to_string(redisPort);

    netarena::Child arena(arenaProgram,
                          {"--port", "0", "--bots", "0", "--registry", registry, "--arena-id", "a1"},
                          dir.path() / "arena.log");
    const std::string arenaUrl = awaitLine(arena, "wrenlow-server listening on (ws://\\S+)");
    ASSERT_FALSE(arenaUrl.empty());
    netarena::Child lobby(lobbyProgram, {"--bind", "127.0.0.1", "--port", "0", "--registry", registry},
                          dir.path() / "lobby.log");
    const std::string lobbyUrl = awaitLine(lobby, "wrenlow-lobby listening on (http://\\S+)");
    ASSERT_FALSE(lobbyUrl.empty());

    // The arena's first heartbeat puts it in the registry: the lobby hands it out from then on.
    net::transport::HttpResult answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        net::transport::HttpGet get({.url = lobbyUrl + "/arena", .timeout = std::chrono::seconds(5)});
        get.start();
        answer = {};
        if (get.wait(answer, std::chrono::seconds(10)) && answer.status == 200) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(answer.status, 200) << answer.body << answer.error << "\n" << lobby.output();
    EXPECT_NE(answer.body.find(arenaUrl), std::string::npos) << answer.body;

    const std::string join = netarena::clickAt(90, netarena::multiplayerButton(640, 360));
    netarena::GameClient client(dir.path(), "player", {.server = lobbyUrl, .script = join, .seed = 1});
    ASSERT_TRUE(client.waitFor("the player to play in the lobby's arena",
                               [](const json& s) { return playing(s) || s.value("online", "") == "ended"; }));
    EXPECT_TRUE(playing(client.last())) << client.last().dump() << "\n" << lobby.output() << arena.output();
    EXPECT_EQ(client.last().value("lobby_asks", 0), 1);
}

}  // namespace
