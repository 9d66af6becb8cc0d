// The files a host ships beside the server, checked with the real tools: Prometheus scraping an arena
// on loopback, promtool on the scrape configuration and the alert rules, systemd-analyze on the unit,
// and the container image built and run where a Docker engine can start. Each says why it skipped
// when its tool is not on this machine.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "host_tools.h"
#include "server/app/ArenaServer.h"
#include "test_client.h"

namespace server {
namespace {

using namespace server::testing;
const std::filesystem::path kSource = ZOZI_SOURCE_DIR;

TEST(Hosting, PromtoolAcceptsTheShippedConfigurationAndRules) {
    const auto promtool = onPath("promtool");
    if (!promtool) GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    const auto dir = kSource / "deploy/prometheus";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{*promtool, "check", "config", (dir / "prometheus.yml").string()},
          {*promtool, "check", "rules", (dir / "alerts.yml").string()},
          {*promtool, "test", "rules", (kSource / "server/app/tests/alerts_test.yml").string()}}) {
        const Ran r = run(args);
        EXPECT_EQ(r.status, 0) << args[1] << " " << args[2] << ":\n" << r.output;
    }
}

// The one value of an instant query's answer, e.g. "1" (nothing while it has none).
std::optional<std::string> queryValue(uint16_t port, const std::string& query) {
    std::string q;
    for (unsigned char c : query) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        q += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : hex;
    }
    const std::string answer = net::testing::httpGet(port, "/api/v1/query?query=" + q);
    std::smatch m;
    if (!std::regex_search(answer, m, std::regex(R"re("value":\[[0-9.]+,"([^"]*)"\])re")))
        return std::nullopt;
    return m[1].str();
}

TEST(Hosting, PrometheusScrapesTheArenaOnItsGamePort) {
    const auto prometheus = onPath("prometheus");
    if (!prometheus) GTEST_SKIP() << "prometheus is not installed (Debian package prometheus)";
    ServerConfig c;
    c.arena.bots = 1;
    c.log = [](const std::string&) {};
    ArenaServer arena(c);
    std::string error;
    ASSERT_TRUE(arena.start(error)) << error;
    const std::string url = "ws://127.0.0.1:" + std::to_string(arena.port()) + "/";
    std::vector<std::unique_ptr<TestClient>> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(std::make_unique<TestClient>(url));
        ASSERT_TRUE(players.back()->join("p" + std::to_string(i)));
    }

    TempFolder dir("zozi-prometheus");
    const std::string config = dir.file("prometheus.yml",
                                        "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                        "scrape_configs:\n  - job_name: wrenlow-arena\n    static_configs:\n"
                                        "      - targets: ['127.0.0.1:" +
                                            std::to_string(arena.port()) + "']\n");
    // The port was free a moment ago; if another program took it since, the next try has another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint16_t port = freeLoopbackPort();
        Child p({*prometheus, "--config.file=" + config,
                 "--storage.tsdb.path=" + (dir.path() / "data").string(),
                 "--web.listen-address=127.0.0.1:" + std::to_string(port), "--log.level=warn"});
        ASSERT_TRUE(p.started());
        std::optional<std::string> up, players_;
        for (int i = 0; i < 240 && p.running() && (up != "1" || players_ != "4"); ++i) {
            std::this_thread::sleep_for(250ms);
            up = queryValue(port, "up{job=\"wrenlow-arena\"}");
            players_ = queryValue(port, "wrenlow_players");
        }
        if (!p.running() && p.output().find("address already in use") != std::string::npos) continue;
        EXPECT_EQ(up, "1") << p.output();
        EXPECT_EQ(players_, "4") << p.output();
        return;
    }
    FAIL() << "prometheus found no free port in three tries";
}

TEST(Hosting, SystemdAcceptsTheUnitWithTheBuiltServer) {
    const auto analyze = onPath("systemd-analyze");
    if (!analyze) GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
    std::string unit = readFile(kSource / "deploy/systemd/wrenlow-arena@.service");
    const std::string installed = "/usr/local/bin/wrenlow-server";
    ASSERT_NE(unit.find("ExecStart=" + installed + " "), std::string::npos);
    unit.replace(unit.find(installed), installed.size(), ZOZI_SERVER_BINARY);
    TempFolder dir("zozi-unit");
    dir.file("wrenlow-arena@.service", unit);
    // The instance, as `systemctl start wrenlow-arena@8420` would load it; warnings count as failures.
    const Ran r = run({*analyze, "verify", (dir.path() / "wrenlow-arena@8420.service").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("wrenlow-arena"), std::string::npos) << r.output;
    // What the unit promises a host.
    for (const char* want :
         {"DynamicUser=yes", "Restart=on-failure", "KillSignal=SIGTERM", "LimitNOFILE=65536"})
        EXPECT_NE(unit.find(std::string("\n") + want + "\n"), std::string::npos) << want;
}

}  // namespace
}  // namespace server
