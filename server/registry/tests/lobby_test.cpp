// The lobby's allocation script and its HTTP answers, against a real redis-server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "server/registry/Keys.h"
#include "server/registry/LobbyStore.h"
#include "server/registry/Registry.h"
#include "server/registry/tests/RedisProcess.h"

#ifdef ZOZI_HAVE_LOBBY
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "net/transport/HttpServer.h"
#include "server/lobby/Lobby.h"
#endif

namespace registry {
namespace {

using namespace std::chrono_literals;
using testing::RedisProcess;
using testing::waitFor;

// One arena as a test wants it registered; an empty region means the arena names none.
struct Entry {
    const char* id;
    int players, capacity;
    const char* state;
    const char* region;
};

// Gives each test its own empty Redis, so arenas and boards cannot leak from one test to another,
// and the tests can kill the server or flush it freely.
class LobbyStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip returns from this function only. A derived SetUp has to check IsSkipped()
        // itself before it uses redis_.
        if (!testing::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/deps.sh)";
        redis_ = std::make_unique<RedisProcess>();
        ASSERT_TRUE(redis_->ping());
    }
    RedisAddress address() {
        std::string error;
        return *parseRedisUrl(redis_->url(), error);
    }
    // An arena's entry as its heartbeat writes it.
    void put(const Entry& e) {
        // Writes the two places an arena lives in: the hash with its details and the set ordered
        // by player count. The fields must match those of Registry::heartbeat(), or the tests
        // would check a layout no arena writes. The 60 second expiry outlasts a test, so an entry
        // goes only when a test removes it.
        const std::string key = kArenaKeyPrefix + e.id;
        redis_->call({"HSET", key, "url", std::string("ws://") + e.id, "region", e.region, "players",
                      std::to_string(e.players), "capacity", std::to_string(e.capacity), "state", e.state,
                      "version", "1", "reserved", "0"});
        redis_->call({"PEXPIRE", key, "60000"});
        redis_->call({"ZADD", kArenasKey, std::to_string(e.players), e.id});
    }
    std::unique_ptr<RedisProcess> redis_;
};

TEST_F(LobbyStoreTest, GivesTheFullestReadyArenaWithRoom) {
    struct Case {
        const char* name;
        std::vector<Entry> arenas;
        const char* region;
        const char* expect;  // the id, or "" for no room
    };
    // Each row changes one condition that can rule an arena out. In the draining case b has 7 of
    // 10 seats taken and would win on fullness, so the answer a shows that the state is checked
    // too.
    const std::vector<Case> cases = {
        {"the fullest",
         {{"a", 3, 10, "ready", ""}, {"b", 7, 10, "ready", ""}, {"c", 1, 10, "ready", ""}},
         "",
         "b"},
        {"a full arena is skipped", {{"a", 3, 10, "ready", ""}, {"b", 10, 10, "ready", ""}}, "", "a"},
        {"a draining arena is skipped", {{"a", 3, 10, "ready", ""}, {"b", 7, 10, "draining", ""}}, "", "a"},
        {"the region asked for", {{"a", 3, 10, "ready", "eu"}, {"b", 7, 10, "ready", "us"}}, "eu", "a"},
        {"any region", {{"a", 3, 10, "ready", "eu"}, {"b", 7, 10, "ready", "us"}}, "", "b"},
        {"all full", {{"a", 10, 10, "ready", ""}, {"b", 4, 4, "ready", ""}}, "", ""},
        {"none in the region", {{"a", 1, 10, "ready", "eu"}}, "us", ""},
        {"no arena at all", {}, "", ""},
    };
    // One store serves all the cases: FLUSHDB below clears the keys but leaves Redis's script
    // cache, so the prepared script is still there for each row.
    LobbyStore store(address(), 500ms, 1);
    std::string error;
    ASSERT_TRUE(store.prepare(error)) << error;
    for (const Case& c : cases) {
        redis_->call({"FLUSHDB"});
        for (const Entry& e : c.arenas) put(e);
        const Allocation a = store.allocate(c.region);
        // Tests the first character: an empty string starts with the terminating zero and so
        // stands for no room.
        if (*c.expect) {
            ASSERT_EQ(a.outcome, Allocation::Outcome::Arena) << c.name;
            EXPECT_EQ(a.id, c.expect) << c.name;
            EXPECT_EQ(a.url, std::string("ws://") + c.expect) << c.name;
        } else {
            EXPECT_EQ(a.outcome, Allocation::Outcome::NoRoom) << c.name;
        }
    }
}

// The arena called gone has 5 players against 1, so it comes first in the set by fullness.
// Deleting only its hash leaves that set member behind, as an expiry would, and allocation has to
// pass over it and clean it up.
TEST_F(LobbyStoreTest, AnArenaWhoseEntryExpiredIsNeverHandedOut) {
    put({"gone", 5, 10, "ready", ""});
    put({"alive", 1, 10, "ready", ""});
    redis_->call({"DEL", kArenaKeyPrefix + "gone"});  // as its expiry does
    LobbyStore store(address(), 500ms, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(store.allocate("").id, "alive");
    EXPECT_EQ(redis_->call({"ZSCORE", kArenasKey, "gone"}).type, Reply::Type::Nil) << "and it leaves the set";
}

TEST_F(LobbyStoreTest, ASeatIsKeptUntilTheNextHeartbeatConfirmsOrFreesIt) {
    std::string error;
    RegistryConfig rc;
    rc.redis = address();
    rc.arena_id = "a";
    rc.url = "ws://a";
    rc.heartbeat = 300ms;
    // An empty function keeps the log quiet; leaving it unset would send the lines to stderr.
    rc.log = [](const std::string&) {};
    Registry arena(rc);
    // One seat is free. The first allocation reserves it, 1 + 1 = 2, and the second finds the
    // arena full although players still says 1.
    arena.post({.players = 1, .capacity = 2});
    arena.start();
    ASSERT_TRUE(waitFor([&] { return arena.heartbeats() > 0; }, 5s));

    LobbyStore store(address(), 500ms, 1);
    // Wait just past a heartbeat, so the two calls fall in the same one's second.
    const uint64_t beats = arena.heartbeats();
    ASSERT_TRUE(waitFor([&] { return arena.heartbeats() > beats; }, 5s));
    EXPECT_EQ(store.allocate("").outcome, Allocation::Outcome::Arena);
    EXPECT_EQ(store.allocate("").outcome, Allocation::Outcome::NoRoom) << "the reserved seat counts";
    // Nobody came: the next heartbeat frees the seat.
    const uint64_t after = arena.heartbeats();
    // The heartbeat writes reserved back to 0 while players stays 1, so the seat is free again and
    // the next call can take it.
    ASSERT_TRUE(waitFor([&] { return arena.heartbeats() > after; }, 5s));
    EXPECT_EQ(store.allocate("").outcome, Allocation::Outcome::Arena);
    // The player came: the heartbeat counts it, and the arena is full.
    arena.post({.players = 2, .capacity = 2});
    const uint64_t joined = arena.heartbeats();
    ASSERT_TRUE(waitFor([&] { return arena.heartbeats() > joined; }, 5s));
    // Now players is 2 and reserved is 0: the arena is full by its own count, no longer by a
    // reservation.
    EXPECT_EQ(store.allocate("").outcome, Allocation::Outcome::NoRoom);
}

// Four lobbies ask 20 times each, 80 requests for 25 + 15 = 40 seats, so exactly half must be
// refused. A script that read the count and reserved the seat in separate steps could give the
// last seat to two lobbies.
TEST_F(LobbyStoreTest, LobbiesSideBySideNeverGiveOutMoreSeatsThanThereAre) {
    put({"a", 0, 25, "ready", ""});
    put({"b", 0, 15, "ready", ""});
    std::atomic<int> given{0}, refused{0};
    std::map<std::string, int> byArena;
    std::mutex m;
    std::vector<std::thread> lobbies;
    for (int l = 0; l < 4; ++l) {
        lobbies.emplace_back([&] {
            // Each thread makes its own store, and with it its own connection, as separate lobby
            // processes would. prepare() is not called, so allocate() has to manage without it.
            LobbyStore store(address(), 1000ms, 1);
            for (int i = 0; i < 20; ++i) {
                const Allocation a = store.allocate("");
                if (a.outcome == Allocation::Outcome::Arena) {
                    ++given;
                    // The map needs the lock; the two counters are atomic and do not.
                    std::lock_guard lock(m);
                    ++byArena[a.id];
                } else {
                    ++refused;
                }
            }
        });
    }
    for (auto& t : lobbies) t.join();
    // The totals alone could hide one arena overfilled at the other's expense, so the seats are
    // also checked per arena.
    EXPECT_EQ(given.load(), 40);
    EXPECT_EQ(refused.load(), 40);
    EXPECT_EQ(byArena["a"], 25);
    EXPECT_EQ(byArena["b"], 15);
}

TEST_F(LobbyStoreTest, AServerThatLostTheScriptGetsItAgain) {
    // A new primary after a fail-over, or a restarted Redis, has no cached scripts.
    put({"a", 0, 10, "ready", ""});
    LobbyStore store(address(), 500ms, 1);
    std::string error;
    ASSERT_TRUE(store.prepare(error));
    // Empties the script cache after prepare() has filled it, while the arena's entry stays. The
    // allocation must then recover within the same call, not fail once and work on the next.
    redis_->call({"SCRIPT", "FLUSH"});
    EXPECT_EQ(store.allocate("").id, "a");
}

TEST_F(LobbyStoreTest, RedisAwayIsSaidAsSuch) {
    LobbyStore store(address(), 200ms, 1);
    // kill() waits for the process to end, so nothing listens on the port when the calls below are
    // made. The outcome must be RegistryDown and not NoRoom, since a lobby answers the two
    // differently.
    redis_->kill();
    EXPECT_EQ(store.allocate("").outcome, Allocation::Outcome::RegistryDown);
    EXPECT_FALSE(store.board(true, 10, 0));
    EXPECT_FALSE(store.reachable());
}

#ifdef ZOZI_HAVE_LOBBY

using net::transport::HttpRequest;

// Adds a store that the lobbies of a test share. As a member of the derived class it is destroyed
// before redis_, so the server outlives its client.
class LobbyTest : public LobbyStoreTest {
  protected:
    void SetUp() override {
        LobbyStoreTest::SetUp();
        // Without this check a skipped test would call address() on a null redis_.
        if (IsSkipped()) return;
        store_ = std::make_unique<LobbyStore>(address(), 500ms, 2);
    }
    lobby::Lobby make(lobby::LobbyOptions o = {}) {
        // Fixes the clock, so the lobby reads the same day board that a test fills through
        // dayBoardKey(1799020800LL). It replaces any clock the caller set in the options.
        o.unix_seconds = [] { return 1799020800LL; };  // 2027-01-04
        return lobby::Lobby(*store_, o);
    }
    std::unique_ptr<LobbyStore> store_;
};

// The default address is the same for each request, so a test of the rate limit has to name a
// second one to look like another client.
HttpRequest get(const std::string& target, const std::string& origin = "",
                const std::string& address = "10.0.0.1") {
    return {"GET", target, origin, address};
}

// The name is compared exactly, case included. An absent header and an empty one both give "",
// which the tests read as not sent.
std::string header(const net::transport::HttpResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return "";
}

TEST_F(LobbyTest, AnswersInTheShapesTheClientsRead) {
    put({"a", 3, 4, "ready", ""});
    const std::string day = dayBoardKey(1799020800LL);
    // Wren and Kite are on the day board only and Old on the all-time board only, so an answer
    // from the wrong board shows. The quotes in Kite's name check the JSON escaping.
    redis_->call({"ZADD", day, "300", "Wren", "120", "Kite \"K\""});
    redis_->call({"ZADD", kBoardAllKey, "900", "Old"});
    lobby::Lobby l = make();
    struct Case {
        std::string target;
        unsigned status;
        std::string body;
    };
    // The order matters: arena a has 3 of 4 seats taken, so the first /arena takes the last one
    // and the same request then gets 503.
    const Case cases[] = {
        {"/arena", 200, R"({"id":"a","url":"ws://a"})"},
        {"/arena", 503, R"({"error":"no arena has room"})"},  // the seat just given was the last
        {"/leaderboard", 200,
         R"({"period":"day","top":[{"name":"Wren","score":300},{"name":"Kite \"K\"","score":120}]})"},
        {"/leaderboard?period=all", 200, R"({"period":"all","top":[{"name":"Old","score":900}]})"},
        {"/leaderboard?period=week", 400, R"({"error":"period is day or all"})"},
        {"/healthz", 200, R"({"status":"ok"})"},
        {"/nothing", 404, R"({"error":"not found"})"},
    };
    for (const Case& c : cases) {
        const auto r = l.handle(get(c.target));
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.body, c.body) << c.target;
        EXPECT_EQ(r.content_type, "application/json") << c.target;
    }
    EXPECT_EQ(l.handle({"POST", "/arena", "", "10.0.0.1"}).status, 405u);
    const lobby::LobbyStats s = l.stats();
    // Only the two GET requests count; the POST refused with 405 does not. One was given an arena
    // and one found no room.
    EXPECT_EQ(s.arena_requests, 2u);
    EXPECT_EQ(s.arenas_given, 1u);
    EXPECT_EQ(s.no_room, 1u);
}

TEST_F(LobbyTest, PagesFromAllowedOriginsMayReadTheAnswers) {
    lobby::Lobby l = make({.allowed_origins = {"https://play.example"}});
    struct Case {
        std::string origin;
        std::string allowed;  // the header's value, "" for none
    };
    const Case cases[] = {
        {"https://play.example", "https://play.example"}, {"https://evil.example", ""}, {"", ""}};
    for (const Case& c : cases) {
        // A page from another origin still gets its answer, and its preflight still gets 204. Only
        // the missing header tells the browser to keep the answer from the page.
        EXPECT_EQ(header(l.handle(get("/healthz", c.origin)), "Access-Control-Allow-Origin"), c.allowed)
            << c.origin;
        const auto pre = l.handle({"OPTIONS", "/arena", c.origin, "10.0.0.1"});
        EXPECT_EQ(pre.status, 204u);
        EXPECT_EQ(header(pre, "Access-Control-Allow-Origin"), c.allowed) << c.origin;
    }
    lobby::Lobby any = make({.allowed_origins = {"*"}});
    // With the wildcard the lobby sends back the origin of the request, not a literal star.
    EXPECT_EQ(header(any.handle(get("/healthz", "https://x.example")), "Access-Control-Allow-Origin"),
              "https://x.example");
}

// At 5 requests a second one more is allowed about every 200 ms, so 30 in quick succession use up
// the allowance. The count is checked as a range because the refill depends on how long the loop
// takes.
TEST_F(LobbyTest, OneAddressPastItsRateIsToldToWaitAndOthersAreNot) {
    lobby::Lobby l = make({.requests_per_second = 5});
    int ok = 0;
    for (int i = 0; i < 30; ++i) ok += l.handle(get("/healthz", "", "10.0.0.1")).status == 200;
    EXPECT_GE(ok, 10);  // the burst, and what refilled meanwhile
    EXPECT_LT(ok, 30);
    const auto r = l.handle(get("/healthz", "", "10.0.0.1"));
    EXPECT_EQ(r.status, 429u);
    EXPECT_EQ(header(r, "Retry-After"), "1");
    // The limit is kept per address: a second client is answered while the first is still held
    // back.
    EXPECT_EQ(l.handle(get("/healthz", "", "10.0.0.2")).status, 200u);
}

TEST_F(LobbyTest, RegistryAwayIs503) {
    lobby::Lobby l = make();
    redis_->kill();
    // The health check is in the list because it too depends on Redis: a lobby that cannot reach
    // it must not report itself healthy.
    for (const char* target : {"/arena", "/leaderboard", "/healthz"}) {
        const auto r = l.handle(get(target));
        EXPECT_EQ(r.status, 503u) << target;
        EXPECT_EQ(r.body, R"({"error":"registry unreachable"})") << target;
    }
}

// A request over a real socket to the transport's HTTP server, keep-alive: the raw answer.
std::string roundTrip(int fd, const std::string& request) {
    send(fd, request.data(), request.size(), 0);
    std::string got;
    char buf[4096];
    timeval tv{5, 0};
    // Bounds each recv to 5 seconds, so a server that never completes its answer fails the test
    // instead of hanging it.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A keep-alive connection stays open after the answer, so its end must be worked out from the
    // length. With the blank line at byte 96 and a Content-Length of 25, reading goes on until 96
    // + 4 + 25 = 125 bytes are in. The length is looked up only once the blank line has arrived,
    // so a header cut in half is not parsed; without the header the body counts as empty.
    while (got.find("\r\n\r\n") == std::string::npos || got.size() < got.find("\r\n\r\n") + 4 + [&] {
        const auto at = got.find("Content-Length: ");
        return at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
    }()) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Closed, failed or timed out: what has come so far is returned, and the caller's checks
        // print it.
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST_F(LobbyTest, ServedOverHttpWithKeepAlive) {
    put({"a", 0, 10, "ready", "eu"});
    lobby::Lobby l = make({.allowed_origins = {"https://play.example"}});
    // Port 0 lets the system pick a free one, which server.port() gives after the start. The
    // handler holds l by reference, so l is declared first and outlives the server.
    net::transport::HttpServer server({.port = 0, .threads = 2},
                                      [&](const HttpRequest& r) { return l.handle(r); });
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Sends the small requests at once instead of letting the kernel hold them back to merge with
    // later data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(server.port());
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    const std::string first =
        roundTrip(fd, "GET /arena?region=eu HTTP/1.1\r\nHost: lobby\r\nOrigin: https://play.example\r\n\r\n");
    EXPECT_NE(first.find("HTTP/1.1 200"), std::string::npos) << first;
    EXPECT_NE(first.find("Access-Control-Allow-Origin: https://play.example"), std::string::npos) << first;
    EXPECT_NE(first.find(R"({"id":"a","url":"ws://a"})"), std::string::npos) << first;
    // The same connection again.
    const std::string second = roundTrip(fd, "GET /arena?region=us HTTP/1.1\r\nHost: lobby\r\n\r\n");
    EXPECT_NE(second.find("HTTP/1.1 503"), std::string::npos) << second;
    EXPECT_NE(second.find("no arena has room"), std::string::npos) << second;
    ::close(fd);
    server.stop();
}

// Needs no Redis, so it is a plain TEST and runs where the others are skipped.
TEST(LobbyQuery, ValuesArePercentDecoded) {
    EXPECT_EQ(lobby::queryValue("region=eu-west&x=1", "region"), "eu-west");
    EXPECT_EQ(lobby::queryValue("x=1&region=us%20east", "region"), "us east");
    // The whole name must match: regions only begins with region.
    EXPECT_EQ(lobby::queryValue("regions=eu", "region"), "");
    // Broken escapes are kept as they came: zz is not hexadecimal and %4 lacks its second digit.
    EXPECT_EQ(lobby::queryValue("region=%zz%4", "region"), "%zz%4");
}

#endif

}  // namespace
}  // namespace registry
