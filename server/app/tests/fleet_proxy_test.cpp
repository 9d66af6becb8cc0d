// deploy/nginx's site with a real nginx on loopback, under a prefix of the test's own: its syntax
// (`nginx -t`), and wss:// through it to an arena by its id.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "net/tests/test_support.h"
#include "server/app/ArenaServer.h"
#include "server/app/tests/host_tools.h"
#include "server/app/tests/test_client.h"

namespace server {
namespace {

using namespace server::testing;
const std::filesystem::path kSource = ZOZI_SOURCE_DIR;

// The site as an operator installs it, with this test's ports, certificate and map in place of the
// example's, inside a minimal nginx.conf that keeps every file under `dir`.
std::string configure(const TempFolder& dir, uint16_t port, const net::testing::TestCertificate& cert,
                      const std::string& map) {
    std::string site = readFile(kSource / "deploy/nginx/wrenlow.conf");
    const auto replace = [&](const std::string& what, const std::string& with) {
        const std::string before = site;
        site = std::regex_replace(site, std::regex(what), with);
        EXPECT_NE(site, before) << "the site no longer has " << what;
    };
    replace(R"(listen 443 ssl;)", "listen 127.0.0.1:" + std::to_string(port) + " ssl;");
    replace(R"(\n\s*listen \[::\]:443 ssl;)", "");
    replace(R"(/etc/letsencrypt/live/play.example/fullchain.pem)", cert.certFile);
    replace(R"(/etc/letsencrypt/live/play.example/privkey.pem)", cert.keyFile);
    replace(R"(/etc/nginx/wrenlow-arenas.map)", dir.file("arenas.map", map));
    replace(R"(server 10\.0\.0\.2\d:8480;)", "server 127.0.0.1:9;");
    dir.file("wrenlow.conf", site);
    const std::string p = dir.path().string();
    return dir.file("nginx.conf",
                    "pid " + p + "/nginx.pid;\nerror_log " + p +
                        "/error.log;\nevents {}\nhttp {\n  access_log off;\n  client_body_temp_path " + p +
                        "/body;\n  proxy_temp_path " + p + "/proxy;\n  include " + p + "/wrenlow.conf;\n}\n");
}

TEST(FleetProxy, NginxRoutesEachArenaByItsIdOverWss) {
    const auto nginx = onPath("nginx");
    if (!nginx) GTEST_SKIP() << "nginx is not installed (Debian package nginx-light)";
    TempFolder dir("zozi-nginx");
    const auto cert = net::testing::makeTestCertificate(dir.path().string());

    ServerConfig c;
    c.transport.io_threads = 1;
    c.arena.bots = 0;
    c.log = [](const std::string&) {};
    ArenaServer arena(c);
    std::string error;
    ASSERT_TRUE(arena.start(error)) << error;

    const uint16_t port = freeLoopbackPort();
    const std::string conf =
        configure(dir, port, cert, "eu-1-8420 127.0.0.1:" + std::to_string(arena.port()) + ";\n");
    const std::string prefix = dir.path().string() + "/";
    const Ran check = run({*nginx, "-t", "-p", prefix, "-c", conf});
    ASSERT_EQ(check.status, 0) << check.output;

    // In the foreground, a child of the test: it goes with the test, whatever happens.
    Child proxy({*nginx, "-p", prefix, "-c", conf, "-g", "daemon off;"});
    ASSERT_TRUE(proxy.started());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (net::testing::httpGet(port, "/").empty() && proxy.running() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(proxy.running()) << proxy.output();

    const std::string base = "wss://127.0.0.1:" + std::to_string(port);
    TestClient player(base + "/arena/eu-1-8420", cert.certFile);
    ASSERT_TRUE(player.join("proxied")) << readFile(dir.path() / "error.log");
    EXPECT_TRUE(player.snapshots(3));
    // An id nobody mapped reaches nothing.
    TestClient stray(base + "/arena/nobody", cert.certFile);
    EXPECT_FALSE(stray.join("stray"));
    EXPECT_EQ(arena.clients(), 1u);
}

}  // namespace
}  // namespace server
