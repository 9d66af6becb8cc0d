// The lobby's client (HttpGet) against a small HTTP server on loopback: what it asks, what it gives
// back, and the ways a request ends without an answer to use.
#include <gtest/gtest.h>

#include "net/Url.h"
#include "net/tests/LoopbackHttp.h"
#include "net/tests/test_support.h"
#include "net/transport/HttpGet.h"

namespace {

using net::testing::kDeadline;
using net::testing::LoopbackHttp;
using net::transport::HttpGet;
using net::transport::HttpGetOptions;
using net::transport::HttpResult;
using namespace std::chrono_literals;

HttpResult fetch(HttpGetOptions options) {
    HttpGet get(std::move(options));
    get.start();
    HttpResult r;
    r.error = "no result by the deadline";
    get.wait(r, kDeadline);
    return r;
}

HttpResult fetch(const std::string& url, std::chrono::milliseconds timeout = 5s) {
    return fetch(HttpGetOptions{.url = url, .timeout = timeout});
}

// One rule for the addresses the client dials, the lobby's and the arena's: the scheme decides
// which, and nothing that could change the request (a space, a line break, a user part) passes.
TEST(Url, ALobbyIsHttpAndAnArenaIsWsAndNeitherTakesWhatWouldChangeTheRequest) {
    const auto lobby = net::parseHttpUrl("https://[::1]:8443/lobby?region=eu");
    ASSERT_TRUE(lobby);
    EXPECT_TRUE(lobby->tls);
    EXPECT_EQ(lobby->host, "::1");
    EXPECT_EQ(lobby->port, 8443);
    EXPECT_EQ(lobby->target, "/lobby?region=eu");
    const auto bare = net::parseHttpUrl("http://lobby.example.org?region=eu");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->host, "lobby.example.org");
    EXPECT_EQ(bare->port, 80);
    EXPECT_EQ(bare->target, "/?region=eu");
    EXPECT_FALSE(net::parseUrl("http://lobby.example.org/"));
    EXPECT_FALSE(net::parseHttpUrl("ws://arena.example.org/"));
    for (const char* bad :
         {"http://", "http://a:0", "https://a:65536", "http://u@a/", "http://a/b c", "http://a/\r\nHost: b",
          "http://a/\tb", "http://a/#x", "http://a\x7f/", "http://[::1/"}) {
        EXPECT_FALSE(net::parseHttpUrl(bad)) << bad;
        const std::string ws = "ws" + std::string(bad).substr(4);
        EXPECT_FALSE(net::parseUrl(ws)) << ws;
    }
}

TEST(HttpGet, AsksForThePathAndQueryAndGivesTheStatusAndBody) {
    LoopbackHttp lobby;
    ASSERT_TRUE(lobby.ok());
    lobby.answer("/arena", 200, R"({"id":"a","url":"ws://127.0.0.1:9/"})");
    lobby.answer("/arena", 503, R"({"error":"no arena has room"})");
    const HttpResult a = fetch(lobby.url() + "/arena?region=eu");
    EXPECT_EQ(a.status, 200) << a.error;
    EXPECT_EQ(a.body, R"({"id":"a","url":"ws://127.0.0.1:9/"})");
    const HttpResult b = fetch(lobby.url() + "/arena");
    EXPECT_EQ(b.status, 503) << b.error;
    EXPECT_EQ(b.body, R"({"error":"no arena has room"})");

    const auto heads = lobby.heads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].substr(0, heads[0].find("\r\n")), "GET /arena?region=eu HTTP/1.1");
    EXPECT_NE(heads[0].find("\r\nHost: 127.0.0.1:" + std::to_string(lobby.port())), std::string::npos)
        << heads[0];
    EXPECT_EQ(heads[0].find("Cookie"), std::string::npos);
}

TEST(HttpGet, ARequestEndsWithoutAnAnswerToUse) {
    LoopbackHttp lobby;
    ASSERT_TRUE(lobby.ok());
    lobby.answer("/moved", {302, "", "Location: /arena\r\n", false});
    lobby.answer("/long", 200, std::string(70 * 1024, 'x'));
    lobby.answer("/silent", {200, "", "", true});
    int closedPort = 0;
    {
        LoopbackHttp gone;  // a port that was listening a moment ago
        closedPort = gone.port();
    }
    const struct {
        const char* name;
        std::string url;
        int status;         // 0: no answer
        const char* error;  // a part of the error's words
    } cases[] = {
        // A redirect is not followed: the client asks only where it was told.
        {"redirect", lobby.url() + "/moved", 302, ""},
        {"longer than the limit", lobby.url() + "/long", 0, "longer than the limit"},
        {"silent", lobby.url() + "/silent", 0, "timed out"},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(closedPort) + "/arena", 0, "connect"},
        {"not a web address", "ws://127.0.0.1:9/", 0, "not an http"},
    };
    for (const auto& c : cases) {
        const HttpResult r = fetch(c.url, 300ms);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
        if (c.status == 0) {
            EXPECT_TRUE(r.body.empty()) << c.name;
        }
    }
    EXPECT_EQ(lobby.count("/arena"), 0);  // the redirect's target was never asked
}

TEST(HttpGet, AnAbandonedRequestEndsAtOnce) {
    LoopbackHttp lobby;
    ASSERT_TRUE(lobby.ok());
    lobby.answer("/silent", {200, "", "", true});
    auto get = std::make_unique<HttpGet>(HttpGetOptions{.url = lobby.url() + "/silent", .timeout = 600s});
    get->start();
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (lobby.heads().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(lobby.heads().size(), 1u);  // the request is out
    HttpResult r;
    EXPECT_FALSE(get->poll(r));
    get.reset();  // would hang for ten minutes if it waited for the answer
}

}  // namespace
