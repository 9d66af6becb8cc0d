// A stalled line between a player and the arena: the game client talks to the server through a
// loopback TCP relay of the test's, which holds everything for two seconds and then lets it through
// at once, as a connection over a congested link does. The player is told after half a second; when
// the snapshots come back the drawn moment runs to the buffer within half a second, and runs fast
// for no longer than that.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"

namespace {

using nlohmann::json;

// One relayed connection at a time from 127.0.0.1:port() to the server's port on loopback. While
// held it reads on both sides and keeps what it read; released, it writes all of it on.
class HoldingRelay {
  public:
    // `cut`: the first end of either side ends both at once, as a dropped line does.
    explicit HoldingRelay(int serverPort, bool cut = false) : serverPort_(serverPort), cut_(cut) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~HoldingRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : {listener_, client_, server_})
            if (fd >= 0) ::close(fd);
    }
    int port() const { return port_; }
    void hold(bool on) { held_ = on; }
    bool connected() const { return joined_; }

  private:
    static void noDelay(int fd) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    int connectServer() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(serverPort_));
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        noDelay(fd);
        return fd;
    }
    // Reads what `from` has into `kept`; false when it closed.
    static bool take(int from, std::vector<char>& kept) {
        char buf[65536];
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n <= 0) return false;
        kept.insert(kept.end(), buf, buf + n);
        return true;
    }
    static bool give(int to, std::vector<char>& kept) {
        while (!kept.empty()) {
            // A peer that has gone answers EPIPE, not the signal that would end the test's process.
            const ssize_t n = ::send(to, kept.data(), kept.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            kept.erase(kept.begin(), kept.begin() + n);
        }
        return true;
    }
    void run() {
        std::vector<char> up, down;           // client to server, server to client
        bool upOpen = true, downOpen = true;  // each way until its sender's end and what it sent is on
        while (!stop_ && (upOpen || downOpen)) {
            if (client_ < 0) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                client_ = ::accept(listener_, nullptr, nullptr);
                if (client_ < 0) continue;
                noDelay(client_);
                server_ = connectServer();
                joined_ = server_ >= 0;
                if (!joined_) return;
                continue;
            }
            pollfd p[2] = {{upOpen ? client_ : -1, POLLIN, 0}, {downOpen ? server_ : -1, POLLIN, 0}};
            if (::poll(p, 2, 20) < 0) return;
            bool upEnded = false, downEnded = false;
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) upEnded = !take(client_, up);
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) downEnded = !take(server_, down);
            if (held_) continue;
            if (!give(server_, up) || !give(client_, down)) return;
            if (cut_ && (upEnded || downEnded)) {
                ::close(client_);
                ::close(server_);
                client_ = server_ = -1;
                return;
            }
            // A side that ended its sending: the other side is told once everything before it is on.
            if (upEnded && upOpen) {
                upOpen = false;
                ::shutdown(server_, SHUT_WR);
            }
            if (downEnded && downOpen) {
                downOpen = false;
                ::shutdown(client_, SHUT_WR);
            }
        }
    }

    int serverPort_;
    bool cut_;
    int listener_ = -1, client_ = -1, server_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false}, held_{false}, joined_{false};
    std::thread thread_;
};

bool playing(const json& s) {
    return s.value("online", "") == "playing" && s.value("alive", false);
}

TEST(NetStall, ToldAfterHalfASecondCaughtUpWithinHalfASecondAndNeverFastForLonger) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    testing_support::TempDir dir;
    netarena::Server server(dir.path(), {"--bots", "5", "--seed", "7", "--spawn-radius", "0"});
    ASSERT_TRUE(server.listening());
    HoldingRelay relay(server.port());
    ASSERT_GT(relay.port(), 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(relay.port()) + "/";
    netarena::GameClient a(
        dir.path(), "a",
        {.server = url, .script = netarena::clickAt(90, netarena::multiplayerButton(640, 360))});
    ASSERT_TRUE(a.waitFor("a to play", playing));
    // The game clock of the newest frame logged (the state file has none).
    auto clock = [&] {
        const std::vector<json> last = a.stateLog(1);
        return last.empty() ? 0.0 : last.back().value("clock_ms", 0.0);
    };
    // A second of play with the drawn moment settled behind the newest snapshot.
    const double joined = clock();
    ASSERT_TRUE(a.waitFor("a second of play", [&](const json& s) {
        return playing(s) && clock() > joined + 1000;
    })) << server.process().output();

    relay.hold(true);
    const auto heldAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(a.waitFor(
        "the notice", [](const json& s) { return s.value("stalled", false); }, 10000));
    // The line stays held for its two seconds (the stall is the case, not a guess at a wait).
    std::this_thread::sleep_until(heldAt + std::chrono::seconds(2));
    relay.hold(false);
    ASSERT_TRUE(a.waitFor(
        "the notice to go", [](const json& s) { return !s.value("stalled", true); }, 10000));
    const double released = clock();
    ASSERT_TRUE(
        a.waitFor("a second and a half after", [&](const json&) { return clock() > released + 1500; }));
    ASSERT_TRUE(playing(a.last())) << a.last().dump();

    // From the log: the last snapshot before the hold, the notice, the catch-up.
    const std::vector<json> log = a.stateLog();
    double noticeAt = -1, lastBefore = -1, caughtUp = -1, back = -1;
    double fastFrom = -1, fastRun = 0, longestFast = 0;
    std::vector<std::pair<double, double>> fastRuns;  // (start, length) of every run above 1.2
    for (size_t i = 1; i < log.size(); ++i) {
        const json& s = log[i];
        const json& p = log[i - 1];
        if (!playing(s) || !playing(p)) continue;
        const double t = s.value("clock_ms", 0.0), dt = t - p.value("clock_ms", 0.0);
        const double moved = s.value("drawn_ms", 0.0) - p.value("drawn_ms", 0.0);
        if (s.value("stalled", false) && noticeAt < 0) noticeAt = t;
        if (noticeAt >= 0 && back < 0 && !s.value("stalled", false)) back = t;  // the snapshots came back
        if (noticeAt < 0 && moved > 0) lastBefore = t;  // the drawn moment still moved: snapshots came
        if (back >= 0 && caughtUp < 0 && s.value("lag_ms", 1e9) <= 100 + 50) caughtUp = t;
        if (dt > 0 && moved > 1.2 * dt + 0.5) {
            if (fastFrom < 0) fastFrom = t - dt;
            fastRun = t - fastFrom;
        } else if (fastFrom >= 0) {
            fastRuns.push_back({fastFrom, fastRun});
            longestFast = std::max(longestFast, fastRun);
            fastFrom = -1;
        }
    }
    ASSERT_GT(noticeAt, 0);
    ASSERT_GT(back, noticeAt);
    // (The drawn moment stands at the newest snapshot about a buffer after it came.)
    EXPECT_GE(noticeAt - lastBefore, 300) << "not before about half a second of silence";
    EXPECT_LE(noticeAt - lastBefore, 500 + 200) << "and not much later";
    ASSERT_GT(caughtUp, 0) << "the drawn moment came back to the buffer";
    EXPECT_LE(caughtUp - back, 500 + 50);
    bool ranAfterBack = false;
    for (const auto& [from, length] : fastRuns)
        ranAfterBack = ranAfterBack || (from >= back - 50 && from < back + 100);
    EXPECT_TRUE(ranAfterBack) << "the drawn moment ran to catch up";
    EXPECT_LE(longestFast, 500 + 50) << "no run above 1.2 times the pace lasts longer than half a second";
}

// Esc asks, Enter leaves: the connection closes normally while the snapshots still stream in, the
// menu comes back and the game goes on running (the close and a read under way must not trip over
// each other in the transport).
TEST(NetLeave, EscThenEnterLeavesWithANormalCloseAndTheGameRunsOn) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the line cut as the close goes out" : "the line as it is");
        testing_support::TempDir dir;
        netarena::Server server(dir.path(), {"--bots", "5", "--seed", "7", "--spawn-radius", "0"});
        ASSERT_TRUE(server.listening());
        const std::string script =
            netarena::clickAt(90, netarena::multiplayerButton(640, 360)) +
            "400 key Escape down\n401 key Escape up\n430 key Return down\n431 key Return up\n";
        // Through the relay: its reads and writes in batches make the close meet snapshots still on
        // their way.
        HoldingRelay relay(server.port(), cut);
        ASSERT_GT(relay.port(), 0);
        const std::string url = "ws://127.0.0.1:" + std::to_string(relay.port()) + "/";
        netarena::GameClient a(dir.path(), "a", {.server = url, .script = script});
        ASSERT_TRUE(a.waitFor("a to play", playing));
        ASSERT_TRUE(
            a.waitFor("the leave card", [](const json& s) { return s.value("card", "") == "leave"; }));
        ASSERT_TRUE(a.waitFor("the menu again", [](const json& s) {
            return s.value("screen", "") == "menu" && s.value("online", "") == "ended" &&
                   s.value("message", "x").empty();
        }));
        const int64_t frame = a.last()["frame"];
        EXPECT_TRUE(a.waitFor("more frames", [&](const json& s) { return s["frame"] > frame + 600; }));
        EXPECT_TRUE(a.process().running()) << a.process().output();
        if (cut) continue;
        // The server saw the player leave: a normal close (1000) from the client.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server.process().output().find("closed: 1000") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_NE(server.process().output().find("closed: 1000"), std::string::npos)
            << server.process().output();
    }
}

}  // namespace
