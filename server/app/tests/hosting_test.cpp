// The files a host ships beside the server, checked with the real tools: Prometheus scraping an arena
// on loopback, promtool on the scrape configuration and the alert rules, systemd-analyze on the unit,
// and the container image built and run where a Docker engine can start. Each says why it skipped
// when its tool is not on this machine.
#include <gtest/gtest.h>

#include <sys/mount.h>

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

// Libraries a program loads, as ldd names them (absolute paths only).
std::vector<std::string> libraries(const std::string& program) {
    std::vector<std::string> out;
    const Ran r = run({"ldd", program});
    const std::regex path(R"((/[^ \t\n]+\.so[^ \t\n]*))");
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), path); it != std::sregex_iterator();
         ++it)
        out.push_back((*it)[1].str());
    return out;
}

// Copies a file to the same path under `root`, keeping its mode.
void place(const std::filesystem::path& root, const std::string& file) {
    const auto to = root / std::filesystem::path(file).relative_path();
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(std::filesystem::canonical(file), to,
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(Hosting, TheContainerImageBuildsRunsAndReportsHealthy) {
    const auto dockerd = onPath("dockerd");
    const auto docker = onPath("docker");
    if (!dockerd || !docker) GTEST_SKIP() << "no Docker engine here (Debian package docker.io)";
    if (geteuid() != 0) GTEST_SKIP() << "the Docker engine needs root to start";
    TempFolder dir("zozi-docker");
    // The engine leaves its network namespace mounted in its exec root: detached once it stopped
    // (this goes after the engine, before the folder).
    struct Unmount {
        std::filesystem::path under;
        ~Unmount() {
            std::vector<std::string> mounts;
            std::ifstream in("/proc/self/mounts");
            for (std::string device, at, rest; in >> device >> at && std::getline(in, rest);)
                if (at.rfind(under.string() + "/", 0) == 0) mounts.push_back(at);
            for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        }
    } unmount{dir.path()};
    const std::string sock = (dir.path() / "docker.sock").string();
    Child engine({*dockerd, "--data-root", (dir.path() / "data").string(), "--exec-root",
                  (dir.path() / "exec").string(), "--pidfile", (dir.path() / "dockerd.pid").string(),
                  "--host", "unix://" + sock, "--bridge=none", "--iptables=false"});
    auto dockerCmd = [&](std::vector<std::string> args, std::chrono::milliseconds limit = 60s) {
        args.insert(args.begin(), {*docker, "--host", "unix://" + sock});
        return run(args, {}, limit);
    };
    bool ready = false;
    for (int i = 0; i < 60 && engine.running() && !ready; ++i) {
        std::this_thread::sleep_for(250ms);
        ready = std::filesystem::exists(sock) && dockerCmd({"version"}, 10s).status == 0;
    }
    if (!ready) GTEST_SKIP() << "the Docker engine did not start here:\n" << engine.output();

    // Images cannot be pulled: the base is a stand-in with the server's libraries and the shell
    // tools the recipe and its health check use, imported under the name the recipe asks for.
    const auto root = dir.path() / "root";
    std::vector<std::string> programs = {ZOZI_SERVER_BINARY};
    for (const char* tool : {"sh", "bash", "head", "grep"}) {
        const auto found = onPath(tool);
        ASSERT_TRUE(found) << tool;
        programs.push_back(*found);
        place(root, *found);
        std::filesystem::create_directories(root / "bin");
        const auto bin = root / "bin" / tool;
        if (!std::filesystem::exists(bin))
            std::filesystem::copy_file(std::filesystem::canonical(*found), bin);
    }
    for (const auto& p : programs)
        for (const auto& lib : libraries(p)) place(root, lib);
    std::filesystem::create_directories(root / "tmp");
    const std::string tarball = (dir.path() / "root.tar").string();
    ASSERT_EQ(run({"tar", "-C", root.string(), "-cf", tarball, "."}).status, 0);
    const Ran imported = dockerCmd({"import", tarball, "debian:bookworm-slim"});
    ASSERT_EQ(imported.status, 0) << imported.output;

    const auto context = dir.path() / "context";
    std::filesystem::create_directories(context);
    std::filesystem::copy_file(ZOZI_SERVER_BINARY, context / "wrenlow-server");
    const Ran built = dockerCmd(
        {"build", "--network", "none", "--build-arg", "INSTALL_LIBRARIES=no", "-f",
         (kSource / "deploy/container/Dockerfile").string(), "-t", "zozi-arena-test", context.string()},
        120s);
    ASSERT_EQ(built.status, 0) << built.output;

    // Host networking: the container's loopback is this machine's, and only loopback is used.
    const uint16_t port = freeLoopbackPort();
    const std::string name = "zozi-arena-" + std::to_string(getpid());
    const Ran started =
        dockerCmd({"run", "-d", "--name", name, "--network", "host", "-e",
                   "ARENA_PORT=" + std::to_string(port), "--health-interval", "1s", "--health-start-period",
                   "1s", "zozi-arena-test", "--bind", "127.0.0.1", "--bots", "1"});
    ASSERT_EQ(started.status, 0) << started.output;
    std::string health, healthz;
    for (int i = 0; i < 120 && (health != "healthy\n" || healthz.rfind("HTTP/1.1 200", 0) != 0); ++i) {
        std::this_thread::sleep_for(250ms);
        health = dockerCmd({"inspect", "-f", "{{.State.Health.Status}}", name}, 10s).output;
        healthz = net::testing::httpGet(port, "/healthz");
    }
    EXPECT_EQ(health, "healthy\n") << dockerCmd({"logs", name}, 10s).output;
    EXPECT_EQ(healthz.rfind("HTTP/1.1 200", 0), 0u) << healthz;
    EXPECT_EQ(dockerCmd({"inspect", "-f", "{{.Config.User}}", name}, 10s).output, "10001:10001\n");
    // SIGTERM stops it cleanly within docker's grace period.
    const Ran stopped = dockerCmd({"stop", "-t", "10", name}, 30s);
    EXPECT_EQ(stopped.status, 0) << stopped.output;
    EXPECT_EQ(dockerCmd({"inspect", "-f", "{{.State.ExitCode}}", name}, 10s).output, "0\n");
    dockerCmd({"rm", "-f", name}, 30s);
}

}  // namespace
}  // namespace server
