// What an operator sees of a running arena: /metrics on the game's port, fed by the world and the
// connections, and browsers refused for their page's origin, each origin logged once with the hint.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "host_tools.h"
#include "server/app/ArenaServer.h"
#include "test_client.h"

namespace server {
namespace {

using namespace server::testing;
using net::transport::ClientEvent;

// A server on a free loopback port whose log lines are kept for the checks.
class LoggedServer {
  public:
    explicit LoggedServer(std::vector<std::string> origins = {}) {
        ServerConfig c;
        c.arena.bots = 2;
        c.arena.seed = 3;
        c.transport.allowed_origins = std::move(origins);
        c.log = [this](const std::string& line) {
            std::lock_guard lock(m_);
            log_.push_back(line);
            cv_.notify_all();
        };
        server_ = std::make_unique<ArenaServer>(std::move(c));
        std::string error;
        EXPECT_TRUE(server_->start(error)) << error;
    }
    ArenaServer* operator->() { return server_.get(); }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_->port()) + "/"; }
    // Lines holding `part`, once at least `n` of them came (or the deadline passed).
    size_t waitLines(const std::string& part, size_t n) {
        size_t seen = 0;
        net::testing::waitUntil(m_, cv_, [&] {
            seen = 0;
            for (const auto& l : log_) seen += l.find(part) != std::string::npos;
            return seen >= n;
        });
        return seen;
    }
    size_t lines(const std::string& part) { return waitLines(part, 0); }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> log_;
    std::unique_ptr<ArenaServer> server_;
};

// The value of one series in a /metrics answer (`name` with its labels as written), or nothing.
std::optional<double> series(const std::string& text, const std::string& name) {
    const auto at = text.find("\n" + name + " ");
    if (at == std::string::npos) return std::nullopt;
    return std::stod(text.substr(at + name.size() + 2));
}

// Polls /metrics (bounded) until the series has the value.
bool waitSeries(uint16_t port, const std::string& name, double want) {
    for (int i = 0; i < 200; ++i) {
        if (series(net::testing::httpGet(port, "/metrics"), name) == want) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(Operations, MetricsOnTheGamePortFollowTheArena) {
    LoggedServer s;
    std::vector<std::unique_ptr<TestClient>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<TestClient>(s.url()));
        ASSERT_TRUE(players.back()->join("p" + std::to_string(i)));
    }
    ASSERT_TRUE(players[0]->snapshots(3));
    const uint16_t port = s->port();
    EXPECT_TRUE(waitSeries(port, "wrenlow_players", 3));
    EXPECT_TRUE(waitSeries(port, "wrenlow_snakes", 5));  // with the two bots
    EXPECT_TRUE(waitSeries(port, "wrenlow_connections", 3));

    // A fourth says Hello in another version: refused, and counted by its reason.
    TestClient old(s.url());
    EXPECT_FALSE(old.join("old", net::kProtocolVersion + 1));
    EXPECT_TRUE(waitSeries(port, "wrenlow_refusals_total{reason=\"protocol version mismatch\"}", 1));
    players.back()->raw().close();  // leaves; the next goes without a word
    ASSERT_TRUE(players.back()->closed());
    players.pop_back();
    EXPECT_TRUE(waitSeries(port, "wrenlow_closes_total{cause=\"client_left\"}", 1));
    players.pop_back();
    EXPECT_TRUE(waitSeries(port, "wrenlow_players", 1));
    EXPECT_TRUE(waitSeries(port, "wrenlow_closes_total{cause=\"lost\"}", 1));
    EXPECT_TRUE(waitSeries(port, "wrenlow_closes_total{cause=\"refused\"}", 1));

    const std::string answer = net::testing::httpGet(port, "/metrics");
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    const std::string text = answer.substr(answer.find("\r\n\r\n") + 4);
    EXPECT_GT(series(text, "wrenlow_ticks_total").value_or(0), 0);
    // Two counters read one after the other while the world ticks on: a tick may fall between them.
    EXPECT_NEAR(series(text, "wrenlow_tick_duration_seconds_count").value_or(-10),
                series(text, "wrenlow_ticks_total").value_or(10), 1);
    EXPECT_GT(series(text, "wrenlow_snapshot_bytes_total").value_or(0), 0);
    EXPECT_GE(series(text, "wrenlow_sent_bytes_total"), series(text, "wrenlow_snapshot_bytes_total"));
    EXPECT_GT(series(text, "wrenlow_network_thread_cpu_seconds").value_or(0), 0);
    EXPECT_GT(series(text, "wrenlow_tick_thread_cpu_seconds").value_or(0), 0);
    EXPECT_TRUE(series(text, "wrenlow_send_queue_drops_total") == 0.0);
    EXPECT_TRUE(series(text, "wrenlow_inbox_depth").has_value());

    // A query string does not change the page; another path is still not found.
    EXPECT_EQ(net::testing::httpGet(port, "/metrics?x=1").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(net::testing::httpGet(port, "/metricsx").rfind("HTTP/1.1 404", 0), 0u);

    // Prometheus' own reader finds nothing wrong with the text.
    if (auto promtool = onPath("promtool")) {
        const Ran lint = run({*promtool, "check", "metrics"}, text);
        EXPECT_EQ(lint.status, 0) << lint.output << text;
    }
}

// A browser from a page the server does not accept: let in only to be closed with the typed code.
net::transport::CloseInfo refusedBrowser(const std::string& url, const std::string& origin) {
    net::transport::ClientOptions o;
    o.url = url;
    o.origin = origin;
    net::transport::WsClient c(o);
    c.start();
    ClientEvent e;
    for (int i = 0; i < 400; ++i)
        if (c.wait(e, 50ms) && e.kind == ClientEvent::Kind::Closed) return e.close;
    return {};
}

TEST(Operations, ARefusedOriginIsLoggedOnceWithTheHint) {
    LoggedServer s({"https://play.example"});
    for (const char* origin : {"http://lan.example:8080", "http://lan.example:8080", "http://other.example",
                               "http://lan.example:8080"}) {
        EXPECT_EQ(refusedBrowser(s.url(), origin),
                  (net::transport::CloseInfo{net::kCloseOriginRefused, net::kReasonOriginRefused,
                                             net::Cause::OriginRefused}));
    }
    const std::string hint = "--allow-origin \"http://lan.example:8080\"";
    EXPECT_EQ(s.waitLines("--allow-origin \"http://other.example\"", 1), 1u);
    EXPECT_EQ(s.lines(hint), 1u);
    EXPECT_TRUE(waitSeries(s->port(), "wrenlow_refusals_total{reason=\"origin not allowed\"}", 4));
    TestClient native(s.url());  // native clients send no origin and play as before
    EXPECT_TRUE(native.join());
}

}  // namespace
}  // namespace server
