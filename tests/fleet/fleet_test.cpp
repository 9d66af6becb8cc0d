// Many arenas, one game, on a network of its own: a Redis host (the primary, a replica and three
// Sentinels, from the configurations in deploy/redis), a lobby host, two arena hosts and a client
// host, each a network namespace the test makes and removes (tests/fleet/fleet-net). Real programs
// throughout: wrenlow-server, wrenlow-lobby, the load tool and a headless game client; the client
// host asks the lobby with curl, as a page or the game would, and connects where it is sent.
//
// One table of cases, run in order on the one fleet: each leaves it as the next expects.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"

#ifndef ZOZI_LOBBY_BINARY
#define ZOZI_LOBBY_BINARY ""
#endif
#ifndef ZOZI_LOADTEST_BINARY
#define ZOZI_LOADTEST_BINARY ""
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using netarena::Child;
using nlohmann::json;

const fs::path kSource = ZOZI_SOURCE_DIR;
constexpr const char* kRedisHost = "10.214.0.1";
constexpr const char* kLobbyHost = "10.214.0.2";
constexpr const char* kArenaHosts[] = {"10.214.0.3", "10.214.0.4"};
constexpr int kPrimaryPort = 6379, kReplicaPort = 6380;
constexpr int kSentinelPorts[] = {26379, 26380, 26381};
constexpr const char* kPassword = "fleet-test-password";
constexpr int kSeats = 3;  // each arena's --max-players

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Why this machine cannot make the fleet's network, or empty.
std::string unavailable() {
    std::ifstream status("/proc/self/status");
    bool netAdmin = false;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0) netAdmin = (std::stoull(line.substr(7), nullptr, 16) >> 12) & 1;
    if (geteuid() != 0 || !netAdmin) return "making network namespaces needs root with CAP_NET_ADMIN";
    for (const char* p : {"/usr/bin/redis-server", "/usr/bin/redis-cli", "/usr/bin/curl"})
        if (access(p, X_OK) != 0) return std::string(p) + " is missing (scripts/deps.sh: redis-server, curl)";
    if (system("command -v ip >/dev/null && ip link add wrfprobe type bridge 2>/dev/null && ip link del "
               "wrfprobe") != 0)
        return "cannot make a bridge (ip link add type bridge)";
    if (std::string(ZOZI_LOBBY_BINARY).empty() || std::string(ZOZI_LOADTEST_BINARY).empty())
        return "this build has no wrenlow-lobby or wrenlow-loadtest (hiredis missing?)";
    return "";
}

class Fleet {
  public:
    explicit Fleet(const fs::path& dir) : dir_(dir), name_("wrf-" + std::to_string(getpid())) {
        const std::string net = (kSource / "tests/fleet/fleet-net").string();
        ok_ = system((net + " up " + name_ + " >" + (dir / "net.log").string() + " 2>&1").c_str()) == 0;
    }
    ~Fleet() {
        children_.clear();
        system(((kSource / "tests/fleet/fleet-net").string() + " down " + name_).c_str());
    }
    bool ok() const { return ok_; }
    std::string ns(const std::string& host) const { return name_ + "-" + host; }
    const fs::path& dir() const { return dir_; }

    Child& start(const std::string& key, const std::string& host, const std::string& binary,
                 const std::vector<std::string>& args) {
        children_.erase(key);
        auto c = std::make_unique<Child>(binary, args,
                                         dir_ / (key + "-" + std::to_string(++started_) + ".log"), ns(host));
        return *children_.emplace(key, std::move(c)).first->second;
    }
    Child* child(const std::string& key) {
        auto it = children_.find(key);
        return it == children_.end() ? nullptr : it->second.get();
    }
    void drop(const std::string& key) { children_.erase(key); }

    // A short command on a host, its output; bounded.
    std::string run(const std::string& host, const std::string& binary,
                    const std::vector<std::string>& args) {
        Child c(binary, args, dir_ / "run.log", ns(host));
        if (!c.waitExit(5000)) return "";
        return c.output(1 << 20);
    }
    std::string redis(int port, std::vector<std::string> args) {
        std::vector<std::string> a = {"-h", kRedisHost, "-p", std::to_string(port), "--no-auth-warning",
                                      "-a", kPassword};
        a.insert(a.end(), args.begin(), args.end());
        std::string out = run("redis", "/usr/bin/redis-cli", a);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    // The primary's port as the first Sentinel that answers names it; 0 when none does.
    int primaryPort() {
        for (int s : kSentinelPorts) {
            const std::string out = run("redis", "/usr/bin/redis-cli",
                                        {"-h", kRedisHost, "-p", std::to_string(s), "--no-auth-warning", "-a",
                                         kPassword, "SENTINEL", "get-master-addr-by-name", "wrenlow"});
            std::smatch m;
            if (std::regex_search(out, m, std::regex(R"(\n(\d+)\s*$)"))) return std::stoi(m[1]);
        }
        return 0;
    }
    bool entryExists(const std::string& id) {
        const int p = primaryPort();
        return p != 0 && redis(p, {"EXISTS", "wrenlow:arena:" + id}) == "1";
    }
    std::string entryField(const std::string& id, const std::string& field) {
        const int p = primaryPort();
        return p ? redis(p, {"HGET", "wrenlow:arena:" + id, field}) : "";
    }
    // A GET to the lobby from the client host: the status and the body.
    std::pair<int, json> ask(const std::string& target) {
        const std::string out = run("client", "/usr/bin/curl",
                                    {"-s", "-m", "3", "-w", "\n%{http_code}",
                                     std::string("http://") + kLobbyHost + ":8480" + target});
        const auto nl = out.rfind('\n');
        if (nl == std::string::npos) return {0, json()};
        return {std::atoi(out.c_str() + nl + 1), json::parse(out.substr(0, nl), nullptr, false)};
    }
    // A GET to an arena's /healthz from the client host.
    int health(int arena) {
        const std::string out = run("client", "/usr/bin/curl",
                                    {"-s", "-o", "/dev/null", "-m", "2", "-w", "%{http_code}",
                                     std::string("http://") + kArenaHosts[arena] + ":8420/healthz"});
        return std::atoi(out.c_str());
    }

  private:
    fs::path dir_;
    std::string name_;
    bool ok_ = false;
    int started_ = 0;
    std::map<std::string, std::unique_ptr<Child>> children_;
};

// deploy/redis's file for this host: the fleet's addresses, ports and directories in place of the
// example's, as an operator edits them.
std::string redisConfig(const std::string& file, int port, const fs::path& dir) {
    std::string text = slurp(kSource / "deploy/redis" / file);
    const auto replace = [&](const std::string& what, const std::string& with) {
        text = std::regex_replace(text, std::regex(what), with);
    };
    replace(R"(\nbind [^\n]*)", std::string("\nbind ") + kRedisHost + " 127.0.0.1");
    replace(R"(\nport \d+)", "\nport " + std::to_string(port));
    replace(R"(\ndir [^\n]*)", "\ndir " + dir.string());
    replace(R"(/etc/wrenlow/redis/)", (dir / "").string());
    replace(R"(\nreplicaof [^\n]*)",
            std::string("\nreplicaof ") + kRedisHost + " " + std::to_string(kPrimaryPort));
    replace(R"(sentinel monitor wrenlow \S+ \d+)",
            std::string("sentinel monitor wrenlow ") + kRedisHost + " " + std::to_string(kPrimaryPort));
    // Quicker than a real fleet's two seconds, so the test's fail-over takes a few seconds.
    replace(R"(down-after-milliseconds wrenlow \d+)", "down-after-milliseconds wrenlow 1000");
    replace(R"(failover-timeout wrenlow \d+)", "failover-timeout wrenlow 4000");
    return text;
}

TEST(Fleet, ManyArenasOneGame) {
    if (const std::string why = unavailable(); !why.empty()) GTEST_SKIP() << why;
    testing_support::TempDir tmp;
    Fleet fleet(tmp.path());
    ASSERT_TRUE(fleet.ok()) << slurp(tmp.path() / "net.log");

    // The Redis host, from the shipped files; the password from files only the test reads.
    std::ofstream(tmp.path() / "auth.conf")
        << "requirepass " << kPassword << "\nmasterauth " << kPassword << "\n";
    std::ofstream(tmp.path() / "sentinel-auth.conf")
        << "sentinel auth-pass wrenlow " << kPassword << "\nrequirepass " << kPassword << "\n";
    std::ofstream(tmp.path() / "password") << kPassword << "\n";
    const std::string password = (tmp.path() / "password").string();
    const auto redisNode = [&](const std::string& key, const std::string& file, int port) {
        const fs::path dir = tmp.path() / key;
        fs::create_directories(dir);
        fs::copy_file(tmp.path() / "auth.conf", dir / "auth.conf", fs::copy_options::overwrite_existing);
        fs::copy_file(tmp.path() / "sentinel-auth.conf", dir / "sentinel-auth.conf",
                      fs::copy_options::overwrite_existing);
        std::ofstream(dir / file) << redisConfig(file, port, dir);
        const bool sentinel = file == "sentinel.conf";
        fleet.start(key, "redis", sentinel ? "/usr/bin/redis-sentinel" : "/usr/bin/redis-server",
                    {(dir / file).string()});
    };
    redisNode("primary", "primary.conf", kPrimaryPort);
    redisNode("replica", "replica.conf", kReplicaPort);
    for (int i = 0; i < 3; ++i) redisNode("sentinel" + std::to_string(i), "sentinel.conf", kSentinelPorts[i]);
    ASSERT_TRUE(
        waitUntil([&] { return fleet.redis(kPrimaryPort, {"PING"}) == "PONG"; }, std::chrono::seconds(10)));
    EXPECT_NE(
        fleet.run("redis", "/usr/bin/redis-cli", {"-h", kRedisHost, "-p", "6379", "PING"}).find("NOAUTH"),
        std::string::npos)
        << "the primary asks for its password";
    ASSERT_TRUE(waitUntil(
        [&] {
            return fleet.redis(kReplicaPort, {"INFO", "replication"}).find("master_link_status:up") !=
                   std::string::npos;
        },
        std::chrono::seconds(15)))
        << "the replica follows the primary";
    ASSERT_TRUE(waitUntil([&] { return fleet.primaryPort() == kPrimaryPort; }, std::chrono::seconds(10)));

    const std::string registry = std::string("redis-sentinel://") + kRedisHost + ":26379," + kRedisHost +
                                 ":26380," + kRedisHost + ":26381/wrenlow";
    fleet.start("lobby", "lobby", ZOZI_LOBBY_BINARY,
                {"--bind", kLobbyHost, "--port", "8480", "--registry", registry, "--registry-password-file",
                 password, "--requests-per-second", "0"});
    const std::string ids[] = {"arena1", "arena2"};
    // A world sized to one snake: its border is near enough for the load tool's walkers to die on,
    // and its one bot leaves, out of their sight, once players are in.
    const auto startArena = [&](int i) {
        fleet.start(ids[i], ids[i], netarena::serverBinary(),
                    {"--bind", kArenaHosts[i], "--port", "8420", "--population", "1", "--spawn-radius", "0",
                     "--max-players", std::to_string(kSeats), "--registry", registry,
                     "--registry-password-file", password, "--arena-id", ids[i], "--drain-seconds", "30"});
    };
    startArena(0);
    startArena(1);
    ASSERT_TRUE(waitUntil([&] { return fleet.entryExists("arena1") && fleet.entryExists("arena2"); },
                          std::chrono::seconds(20)))
        << fleet.child("arena1")->output() << fleet.child("arena2")->output();
    ASSERT_TRUE(waitUntil([&] { return fleet.ask("/healthz").first == 200; }, std::chrono::seconds(10)))
        << fleet.child("lobby")->output();

    const auto urlOf = [&](const std::string& id) {
        return std::string("ws://") + kArenaHosts[id == "arena1" ? 0 : 1] + ":8420";
    };
    const auto players = [&](const std::string& id) { return fleet.entryField(id, "players"); };
    const auto loadTool = [&](const std::string& key, const std::string& id, int clients) {
        fleet.start(key, "client", ZOZI_LOADTEST_BINARY,
                    {"--server", urlOf(id), "--clients", std::to_string(clients), "--seconds", "600"});
    };
    std::string packed, other;                          // the arena the first players went to, and the other
    std::unique_ptr<netarena::GameClient> gameClient_;  // the player that stays through the drain

    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"players go to the fullest arena with room",
         [&] {
             auto first = fleet.ask("/arena");
             ASSERT_EQ(first.first, 200) << first.second.dump();
             packed = first.second.value("id", "");
             other = packed == "arena1" ? "arena2" : "arena1";
             EXPECT_EQ(first.second.value("url", ""), urlOf(packed));
             // The seat it reserved makes that arena the fullest: the next player goes there too.
             EXPECT_EQ(fleet.ask("/arena").second.value("id", ""), packed);
             loadTool("load-packed", packed, 2);
             ASSERT_TRUE(waitUntil([&] { return players(packed) == "2"; }, std::chrono::seconds(10)));
             EXPECT_EQ(fleet.ask("/arena").second.value("id", ""), packed) << "2 of 3 beats 0 of 3";
             // The third player: a headless game client.
             const netarena::Point button = netarena::multiplayerButton(640, 360);
             std::string script = netarena::clickAt(90, button) + "95 key Left down\n";
             auto game = std::make_unique<netarena::GameClient>(
                 tmp.path(), "game",
                 netarena::ClientOptions{
                     .server = urlOf(packed), .script = script, .netns = fleet.ns("client")});
             ASSERT_TRUE(game->waitFor("the game client to play",
                                       [](const json& s) { return s.value("online", "") == "playing"; }));
             gameClient_ = std::move(game);
             ASSERT_TRUE(waitUntil([&] { return players(packed) == "3"; }, std::chrono::seconds(10)));
         }},
        {"a full arena is skipped",
         [&] {
             auto a = fleet.ask("/arena");
             ASSERT_EQ(a.first, 200) << a.second.dump();
             EXPECT_EQ(a.second.value("id", ""), other);
             loadTool("load-other", other, kSeats);
             ASSERT_TRUE(waitUntil([&] { return players(other) == std::to_string(kSeats); },
                                   std::chrono::seconds(10)));
         }},
        {"all full: 503 with its reason",
         [&] {
             // The seats reserved above are freed or confirmed by the next heartbeat.
             ASSERT_TRUE(waitUntil(
                 [&] {
                     return fleet.entryField(packed, "reserved") == "0" &&
                            fleet.entryField(other, "reserved") == "0";
                 },
                 std::chrono::seconds(3)));
             auto a = fleet.ask("/arena");
             EXPECT_EQ(a.first, 503);
             EXPECT_EQ(a.second.value("error", ""), "no arena has room");
         }},
        {"scores of deaths appear on the board",
         [&] {
             // The load tool's players random-walk from the world's centre, and a world sized to one
             // snake has its border a few screens out: they run into it, or into each other. Those
             // beside the game client leave first: it circles at the centre and must live on.
             fleet.drop("load-packed");
             json board;
             ASSERT_TRUE(waitUntil(
                 [&] {
                     auto b = fleet.ask("/leaderboard?period=day");
                     board = b.second;
                     return b.first == 200 && board.contains("top") && !board["top"].empty();
                 },
                 std::chrono::seconds(90)))
                 << board.dump();
             EXPECT_EQ(board.value("period", ""), "day");
             EXPECT_GT(board["top"][0].value("score", 0), 0);
             EXPECT_EQ(fleet.ask("/leaderboard?period=all").second["top"].size() > 0, true);
         }},
        {"an arena killed with SIGKILL is gone within 3 s and never handed out again",
         [&] {
             fleet.drop("load-other");
             kill(fleet.child(other)->pid(), SIGKILL);
             const auto killed = Clock::now();
             // Its entry expires 3 s after its last heartbeat; a little more for the polls here.
             EXPECT_TRUE(
                 waitUntil([&] { return !fleet.entryExists(other); }, std::chrono::milliseconds(3500)));
             EXPECT_LE(std::chrono::duration<double>(Clock::now() - killed).count(), 3.5);
             for (int i = 0; i < 8; ++i) {
                 auto a = fleet.ask("/arena");
                 EXPECT_NE(a.second.value("id", ""), other) << a.second.dump();
             }
         }},
        {"a restarted arena is back within 2 s",
         [&] {
             startArena(other == "arena1" ? 0 : 1);
             Child& c = *fleet.child(other);
             ASSERT_TRUE(waitUntil([&] { return c.output().find("listening on") != std::string::npos; },
                                   std::chrono::seconds(20)))
                 << c.output();
             EXPECT_TRUE(waitUntil([&] { return fleet.entryExists(other); }, std::chrono::seconds(2)));
         }},
        {"the Redis primary killed during play: the lobby answers through Sentinel within 5 s, the "
         "arenas re-register and keep ticking",
         [&] {
             kill(fleet.child("primary")->pid(), SIGKILL);
             const auto killed = Clock::now();
             bool ticking = true;
             // An answer from Redis: an arena or "no room", not "registry unreachable".
             const bool answered = waitUntil(
                 [&] {
                     for (int a = 0; a < 2; ++a) ticking = ticking && fleet.health(a) == 200;
                     auto r = fleet.ask("/arena");
                     return r.first == 200 || r.second.value("error", "") == "no arena has room";
                 },
                 std::chrono::seconds(5));
             EXPECT_TRUE(answered) << "the lobby, "
                                   << std::chrono::duration<double>(Clock::now() - killed).count()
                                   << " s after the kill:\n"
                                   << fleet.child("lobby")->output();
             EXPECT_EQ(fleet.primaryPort(), kReplicaPort) << "the Sentinels promoted the replica";
             // The entries came over with the replica; the arenas' own heartbeats reach the new
             // primary once each has found it through the Sentinels.
             for (const std::string& id : {packed, other}) {
                 Child& arena = *fleet.child(id);
                 EXPECT_TRUE(waitUntil(
                     [&] { return arena.output(1 << 20).find("reachable again") != std::string::npos; },
                     std::chrono::seconds(5)))
                     << arena.output();
                 EXPECT_EQ(arena.output(1 << 20).find("Redis unreachable"),
                           arena.output(1 << 20).rfind("Redis unreachable"))
                     << "said once";
             }
             EXPECT_TRUE(fleet.entryExists("arena1") && fleet.entryExists("arena2"));
             EXPECT_TRUE(ticking) << "an arena's /healthz said it stopped ticking";
             for (int a = 0; a < 2; ++a) EXPECT_EQ(fleet.health(a), 200);
         }},
        {"SIGTERM drains: no new allocation at once, players play on, exit after the last leaves",
         [&] {
             Child& arena = *fleet.child(packed);
             kill(arena.pid(), SIGTERM);
             ASSERT_TRUE(waitUntil([&] { return fleet.entryField(packed, "state") == "draining"; },
                                   std::chrono::seconds(2)));
             for (int i = 0; i < 4; ++i) EXPECT_NE(fleet.ask("/arena").second.value("id", ""), packed);
             // The game client plays on: its frames go on in the match.
             const int64_t frame = gameClient_->state().value("frame", int64_t{0});
             EXPECT_TRUE(
                 gameClient_->waitFor("the player to play on while the arena drains", [&](const json& s) {
                     return s.value("online", "") == "playing" && s.value("frame", int64_t{0}) > frame + 120;
                 }));
             EXPECT_TRUE(arena.running());
             gameClient_.reset();  // the last player leaves
             EXPECT_EQ(arena.waitExit(10000), 0) << arena.output();
             EXPECT_NE(arena.output().find("the last player has left"), std::string::npos) << arena.output();
             EXPECT_TRUE(waitUntil([&] { return !fleet.entryExists(packed); }, std::chrono::seconds(2)))
                 << "a clean exit takes its entry out";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        if (HasFatalFailure()) return;
    }
    gameClient_.reset();
}

}  // namespace
