// The programs themselves: wrenlow-server's command line, its first line, signals and --stats, and
// wrenlow-loadtest against a server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "net/transport/HttpServer.h"
#include "server/app/ArenaServer.h"
#include "test_client.h"

namespace server {
namespace {

using namespace server::testing;

// A child program with its standard output and error read through pipes, every read bounded. With
// `readErr` false its standard error is left unread until it has exited, as a stuck log reader would.
class Program {
  public:
    // `openFiles`: the child's limit on open files, soft and hard (0: as inherited).
    explicit Program(std::vector<std::string> args, bool readErr = true, rlim_t openFiles = 0)
        : readErr_(readErr) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const rlimit files{openFiles, openFiles};
            if (openFiles > 0 && setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(126);
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    int errPipe() const { return err_; }
    pid_t pid() const { return pid_; }
    ~Program() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // The next whole line of standard output (without its newline), or nothing by the deadline.
    std::optional<std::string> line() {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (true) {
            if (auto nl = out.find('\n'); nl != std::string::npos && nl >= taken_) {
                std::string l = out.substr(taken_, nl - taken_);
                taken_ = nl + 1;
                return l;
            }
            if (std::chrono::steady_clock::now() >= end || !pump(100)) return std::nullopt;
        }
    }
    void signal(int sig) { kill(pid_, sig); }
    // Waits until standard error has `part`.
    bool errHas(const std::string& part) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (err.find(part) == std::string::npos)
            if (std::chrono::steady_clock::now() >= end || !pump(100)) return false;
        return true;
    }
    // Waits for the exit, reading everything; its status (-1 if it did not end by the deadline).
    int exitCode() {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (status_ < 0 && std::chrono::steady_clock::now() < end) {
            pump(50);
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
        }
        if (status_ >= 0) readErr_ = true;
        for (int i = 0; i < 10000 && pump(10); ++i) {
        }
        return status_;
    }
    std::string out, err;

  private:
    // Reads what is there within `ms`; false once both pipes are at their end.
    bool pump(int ms) {
        if (out_ < 0 && err_ < 0) return false;
        pollfd p[2] = {{out_, POLLIN, 0}, {readErr_ ? err_ : -1, POLLIN, 0}};
        if (poll(p, 2, ms) <= 0) return true;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
            } else {
                close(p[i].fd);
                (i == 0 ? out_ : err_) = -1;
            }
        }
        return out_ >= 0 || (readErr_ && err_ >= 0);
    }
    bool readErr_;
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = -1;
    size_t taken_ = 0;
};

// The port of `wrenlow-server listening on ws://127.0.0.1:PORT`.
std::optional<uint16_t> listeningPort(const std::string& line) {
    std::smatch m;
    if (!std::regex_match(line, m, std::regex(R"(wrenlow-server listening on wss?://127\.0\.0\.1:(\d+))")))
        return std::nullopt;
    return static_cast<uint16_t>(std::stoi(m[1]));
}

// The fields of the --stats line; every one of them must be there, as a number.
std::optional<std::map<std::string, double>> statsFields(const std::string& line) {
    std::map<std::string, double> out;
    for (const char* key : {"ticks", "players_peak", "snakes_peak", "tick_ms_median", "tick_ms_p99",
                            "sent_bytes_per_client_per_s_median", "clients_dropped"}) {
        std::string pattern = "\"";
        pattern.append(key).append(R"(":(-?[0-9.]+)[,}])");
        std::smatch m;
        if (!std::regex_search(line, m, std::regex(pattern))) return std::nullopt;
        out[key] = std::stod(m[1]);
    }
    if (line.empty() || line.front() != '{' || line.back() != '}') return std::nullopt;
    return out;
}

std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const auto nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

TEST(ServerProgram, SigtermTellsTheClientsAndPrintsItsFigures) {
    Program p({ZOZI_SERVER_BINARY, "--port", "0", "--bots", "3", "--stats"});
    auto first = p.line();
    ASSERT_TRUE(first) << p.err;
    auto port = listeningPort(*first);
    ASSERT_TRUE(port) << *first;

    TestClient c("ws://127.0.0.1:" + std::to_string(*port) + "/");
    ASSERT_TRUE(c.join("term"));
    ASSERT_TRUE(c.snapshots(5));
    EXPECT_NE(net::testing::httpGet(*port, "/healthz").find(" 200 "), std::string::npos);

    p.signal(SIGTERM);
    EXPECT_EQ(c.closed(), net::protocolClose(net::Reason::ShuttingDown));
    EXPECT_EQ(p.exitCode(), 0) << p.err;
    auto stats = statsFields(lastLine(p.out));
    ASSERT_TRUE(stats) << p.out;
    EXPECT_GT((*stats)["ticks"], 0);
    EXPECT_EQ((*stats)["players_peak"], 1);
    EXPECT_GE((*stats)["snakes_peak"], 4);
    EXPECT_GT((*stats)["sent_bytes_per_client_per_s_median"], 0);
    EXPECT_NE(p.err.find("joined as \"term\""), std::string::npos) << p.err;
}

// Whoever reads the server's log can stop reading it (a stuck pipe, a paused terminal): the world
// goes on, players keep joining and playing, and SIGTERM still ends the program.
TEST(ServerProgram, TheFirstSigtermDrainsAndTheSecondStops) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "a second SIGTERM" : "the last player leaves");
        Program p({ZOZI_SERVER_BINARY, "--port", "0", "--bots", "0", "--drain-seconds", "600"});
        auto first = p.line();
        ASSERT_TRUE(first) << p.err;
        const auto port = listeningPort(*first);
        ASSERT_TRUE(port) << *first;
        const std::string url = "ws://127.0.0.1:" + std::to_string(*port) + "/";
        auto player = std::make_unique<TestClient>(url);
        ASSERT_TRUE(player->join("stays"));
        ASSERT_TRUE(player->snapshots(3));

        p.signal(SIGTERM);
        // Once a newcomer is refused the drain has begun; the player plays on meanwhile.
        bool refused = false;
        for (int tries = 0; tries < 100 && !refused; ++tries) {
            TestClient late(url);
            if (late.join("late")) continue;
            ASSERT_TRUE(late.firstAnswer());
            EXPECT_EQ(net::decodeRefusal(*late.firstAnswer()).value->reason, net::Reason::ShuttingDown);
            refused = true;
        }
        EXPECT_TRUE(refused) << "a draining server takes nobody new";
        EXPECT_TRUE(player->snapshots(10));
        if (second) {
            p.signal(SIGTERM);
            EXPECT_EQ(player->closed()->reason, net::reasonText(net::Reason::ShuttingDown));
        } else {
            player.reset();
        }
        EXPECT_EQ(p.exitCode(), 0) << p.err;
        EXPECT_NE(p.err.find("draining"), std::string::npos) << p.err;
    }
}

TEST(ServerProgram, AnUnreadLogNeverStopsTheWorld) {
    // Many visits from this one address: no limit on its joins.
    Program p({ZOZI_SERVER_BINARY, "--port", "0", "--bots", "2", "--joins-per-minute", "0"},
              /*readErr=*/false);
    // The smallest pipe the kernel allows: a few dozen log lines fill it.
    ASSERT_GT(fcntl(p.errPipe(), F_SETPIPE_SZ, 4096), 0);
    auto first = p.line();
    ASSERT_TRUE(first);
    auto port = listeningPort(*first);
    ASSERT_TRUE(port) << *first;
    const std::string url = "ws://127.0.0.1:" + std::to_string(*port) + "/";
    // Each visit logs its connection, its join and its close: well past the pipe's 4 KB in all.
    for (int i = 0; i < 60; ++i) {
        TestClient visitor(url);
        ASSERT_TRUE(visitor.join("visitor-with-a-long-name" + std::to_string(i))) << "visit " << i;
    }
    TestClient player(url);
    ASSERT_TRUE(player.join("player"));
    ASSERT_TRUE(player.snapshots(10));
    EXPECT_NE(net::testing::httpGet(*port, "/healthz").find(" 200 "), std::string::npos);

    p.signal(SIGTERM);
    EXPECT_EQ(p.exitCode(), 0);
    // What the pipe took before it filled: the log still goes there.
    EXPECT_EQ(p.err.rfind("wrenlow-server: open-file limit ", 0), 0u) << p.err;
}

TEST(ServerProgram, MoreConnectionsThanTheFilesAllowDoNotStart) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--max-connections", "1000"}, "--max-connections 1000 needs 1048 open files"},
        {{"--max-players", "2000"}, "--max-connections 2250 needs 2298 open files"},  // the default
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {ZOZI_SERVER_BINARY, "--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Program p(args, true, 256);
        EXPECT_EQ(p.exitCode(), 2) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("but the limit is 256"), std::string::npos) << p.err;
        EXPECT_TRUE(p.out.empty()) << "it never listened: " << p.out;
    }
}

TEST(ServerProgram, AcceptingGoesOnAfterTheOpenFilesRunOut) {
    Program p({ZOZI_SERVER_BINARY, "--port", "0", "--bots", "0", "--max-connections", "64",
               "--per-address-connections", "1000", "--per-address-handshakes", "1000"},
              true, 256);
    const auto first = p.line();
    ASSERT_TRUE(first) << p.err;
    const auto port = listeningPort(*first);
    ASSERT_TRUE(port) << *first;
    EXPECT_TRUE(
        p.errHas("open-file limit 256: room for 112 connections (64 players and visitors, 32 told "
                 "server full, 16 health checks)"))
        << p.err;
    // The caps fit the files it started with; then its limit is lowered under it (an operator's
    // prlimit, or files the process takes for something else).
    const rlimit fewer{48, 48};
    ASSERT_EQ(prlimit(p.pid(), RLIMIT_NOFILE, &fewer, nullptr), 0);

    // First a connection that ends before its request, while files remain: the dev build's
    // sanitizer checks the type of the end-of-file error the first time it sees it, reading
    // /proc/self/maps, which it cannot open once the files are gone.
    { net::testing::RawSocket early(*port); }
    EXPECT_EQ(net::testing::httpGet(*port, "/healthz").rfind("HTTP/1.1 200", 0), 0u);

    // More connections than the server has files for: it runs out, says so once, and goes on
    // accepting when they are gone.
    std::vector<std::unique_ptr<net::testing::RawSocket>> flood;
    for (int i = 0; i < 80; ++i) flood.push_back(std::make_unique<net::testing::RawSocket>(*port));
    ASSERT_TRUE(p.errHas("accepting a connection failed: Too many open files")) << p.err;
    flood.clear();
    TestClient good("ws://127.0.0.1:" + std::to_string(*port) + "/");
    EXPECT_TRUE(good.join());
    EXPECT_EQ(net::testing::httpGet(*port, "/healthz").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_TRUE(p.errHas(": Too many open files\n")) << p.err;  // how often, once accepting works
    EXPECT_EQ(p.err.find("accepting a connection failed: Too many"),
              p.err.rfind("accepting a connection failed: Too many"))
        << "said once while it lasted:\n"
        << p.err;
    p.signal(SIGTERM);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST(ServerProgram, TicksEndTheRun) {
    Program p({ZOZI_SERVER_BINARY, "--port", "0", "--ticks", "90", "--stats", "--bots", "0"});
    ASSERT_TRUE(p.line());
    EXPECT_EQ(p.exitCode(), 0) << p.err;
    auto stats = statsFields(lastLine(p.out));
    ASSERT_TRUE(stats) << p.out;
    EXPECT_EQ((*stats)["ticks"], 90);
}

TEST(ServerProgram, BadArgumentsExitTwoNamingThem) {
    struct Case {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--port", "70000"}, "--port"},
        {{"--port"}, "--port"},
        {{"--bots", "many"}, "--bots"},
        {{"--population", "0"}, "--population"},
        {{"--bots", "3", "--population", "9"}, "--population"},
        {{"--max-players", "0"}, "--max-players"},
        {{"--spawn-radius", "-1"}, "--spawn-radius"},
        {{"--spawn-radius", "near"}, "--spawn-radius"},
        {{"--spawn-radius"}, "--spawn-radius"},
        {{"--seed", "-1"}, "--seed"},
        {{"--ticks", "0"}, "--ticks"},
        {{"--bind", "example.org"}, "--bind"},
        {{"--cert", "/nonexistent.pem", "--key", "/nonexistent.pem"}, "--cert"},
        {{"--cert", ZOZI_SERVER_BINARY}, "--key"},
        {{"--client-bytes-per-second", "-5"}, "--client-bytes-per-second"},
        {{"--compression", "yes"}, "--compression"},
        {{"--registry", "http://127.0.0.1:6379"}, "--registry"},
        {{"--registry", "redis-sentinel://127.0.0.1:26379"}, "--registry"},
        {{"--arena-id", "a1"}, "--registry"},  // the registry's options need it
        {{"--registry", "redis://127.0.0.1:6379", "--public-url", "http://x"}, "--public-url"},
        {{"--registry", "redis://127.0.0.1:6379", "--registry-password-file", "/nonexistent"},
         "--registry-password-file"},
        {{"--drain-seconds", "soon"}, "--drain-seconds"},
        {{"--frobnicate"}, "--frobnicate"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args{ZOZI_SERVER_BINARY};
        args.insert(args.end(), k.args.begin(), k.args.end());
        Program p(args);
        EXPECT_EQ(p.exitCode(), 2) << k.named;
        EXPECT_NE(p.err.find(k.named), std::string::npos) << k.named << ": " << p.err;
        EXPECT_EQ(p.out.find("listening"), std::string::npos) << k.named;
    }
    Program help({ZOZI_SERVER_BINARY, "--help"});
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_NE(help.out.find("--allow-origin"), std::string::npos);
    EXPECT_NE(help.out.find("--spawn-radius"), std::string::npos);
}

TEST(LoadTool, AsksALobbyABoundedNumberOfTimes) {
    // A lobby that answers every other request with no room: both count as answers.
    std::atomic<int> asked{0};
    net::transport::HttpServer lobby({.port = 0, .threads = 2}, [&](const net::transport::HttpRequest& r) {
        EXPECT_EQ(r.target, "/arena?region=eu");
        return ++asked % 2
                   ? net::transport::HttpResponse{200, "application/json", R"({"id":"a","url":"ws://a"})", {}}
                   : net::transport::HttpResponse{
                         503, "application/json", R"({"error":"no arena has room"})", {}};
    });
    std::string error;
    ASSERT_TRUE(lobby.start(error)) << error;
    Program p({ZOZI_LOADTEST_BINARY, "--lobby",
               "http://127.0.0.1:" + std::to_string(lobby.port()) + "/arena?region=eu", "--clients", "3",
               "--requests", "60"});
    EXPECT_EQ(p.exitCode(), 0) << p.out << p.err;
    EXPECT_EQ(asked.load(), 60);
    const std::string line = lastLine(p.out);
    for (const char* key :
         {"\"requests\":60", "\"requests_per_s\":", "\"ms_p99\":", "\"200\":30", "\"503\":30"})
        EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
}

TEST(LoadTool, PlaysAgainstAServerAndReportsOneLine) {
    ServerConfig c;
    c.arena.bots = 2;
    c.log = [](const std::string&) {};
    ArenaServer s(c);
    std::string error;
    ASSERT_TRUE(s.start(error)) << error;
    const std::string url = "ws://127.0.0.1:" + std::to_string(s.port()) + "/";
    Program p({ZOZI_LOADTEST_BINARY, "--server", url, "--clients", "4", "--seconds", "2"});
    EXPECT_EQ(p.exitCode(), 0) << p.out << p.err;
    const std::string line = lastLine(p.out);
    for (const char* key :
         {"\"joins\":", "\"refusals\":0", "\"disconnects\":0", "\"snapshot_interval_ms_p50\":",
          "\"snapshot_interval_ms_p99\":", "\"received_bytes_per_client_per_s_median\":"})
        EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;

    // Nobody listens there: every client is cut off, and the tool says so.
    s.stop();
    Program none({ZOZI_LOADTEST_BINARY, "--server", url, "--clients", "2", "--seconds", "1"});
    EXPECT_EQ(none.exitCode(), 1) << none.out;
    Program bad({ZOZI_LOADTEST_BINARY, "--server", "http://x", "--clients", "2", "--seconds", "1"});
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_NE(bad.err.find("--server"), std::string::npos);
}

}  // namespace
}  // namespace server
