// The desktop's WebSockets (platform/sockets) against the arena's real endpoint on 127.0.0.1: what the
// game sees of a connection (Connected, Messages, one Closed with the server's code and reason), what
// the server sees of the game's sends and closes, and connections that fail or hang.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "net/transport/WsServer.h"
#include "platform/headless/HeadlessRuntime.h"
#include "platform/sockets/DesktopSockets.h"

namespace {

using namespace std::chrono_literals;
using platform::ArenaSocket;
using platform::SocketEvent;
using Kind = SocketEvent::Kind;
namespace transport = net::transport;

constexpr auto kDeadline = 20s;  // generous: the sanitizers and a busy machine are slow

// The arena's endpoint with a handler that only records what happens, for the test to wait on.
class RecordingServer {
  public:
    RecordingServer() {
        transport::ServerHandler h;
        h.on_open = [this](transport::ClientId id, const transport::ConnectionInfo&) {
            std::lock_guard lock(m_);
            opened_.push_back(id);
            cv_.notify_all();
        };
        h.on_message = [this](transport::ClientId, net::Bytes b) {
            std::lock_guard lock(m_);
            messages_.push_back(std::move(b));
            cv_.notify_all();
        };
        h.on_close = [this](transport::ClientId, const transport::CloseInfo& info) {
            std::lock_guard lock(m_);
            closed_.push_back(info);
            cv_.notify_all();
        };
        server_ = std::make_unique<transport::WsServer>(transport::ServerOptions{}, std::move(h));
        std::string error;
        EXPECT_TRUE(server_->start(error)) << error;
    }
    ~RecordingServer() { server_->stop(); }

    transport::WsServer& server() { return *server_; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_->port()) + "/arena"; }

    std::optional<transport::ClientId> opened() {
        return waitFor([&]() -> std::optional<transport::ClientId> {
            if (opened_.empty()) return std::nullopt;
            return opened_.front();
        });
    }
    std::optional<net::Bytes> message(size_t nth) {
        return waitFor([&]() -> std::optional<net::Bytes> {
            if (messages_.size() < nth) return std::nullopt;
            return messages_[nth - 1];
        });
    }
    std::optional<transport::CloseInfo> closed() {
        return waitFor([&]() -> std::optional<transport::CloseInfo> {
            if (closed_.empty()) return std::nullopt;
            return closed_.front();
        });
    }
    size_t messagesSoFar() {
        std::lock_guard lock(m_);
        return messages_.size();
    }

  private:
    template <typename F>
    auto waitFor(F get) -> decltype(get()) {
        std::unique_lock lock(m_);
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        for (;;) {
            if (auto v = get()) return v;
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            cv_.wait_for(lock, 50ms);
        }
    }

    std::unique_ptr<transport::WsServer> server_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<transport::ClientId> opened_;
    std::vector<net::Bytes> messages_;
    std::vector<transport::CloseInfo> closed_;
};

// The socket's next event, polled as the game does once a frame (here every millisecond), within the
// deadline.
std::optional<SocketEvent> next(ArenaSocket& s) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    SocketEvent e;
    while (std::chrono::steady_clock::now() < end) {
        if (s.poll(e)) return e;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

// A TCP port on 127.0.0.1 that was free a moment ago (nothing listens there).
uint16_t unusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// A listener on 127.0.0.1 that takes connections and never says a word: a server stuck before its
// WebSocket handshake.
class SilentListener {
  public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(fd_, 4), 0);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { close(fd_); }
    uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

TEST(DesktopSockets, TheRuntimesGiveThem) {
    platform::headless::HeadlessRuntime plain;
    ASSERT_NE(plain.sockets(), nullptr);
    EXPECT_EQ(plain.sockets(), plain.sockets());
    platform::sockets::DesktopSockets own;
    platform::headless::HeadlessRuntime given({.sockets = &own});
    EXPECT_EQ(given.sockets(), &own);
}

TEST(DesktopSockets, MessagesBothWaysThenTheServersClose) {
    RecordingServer s;
    platform::headless::HeadlessRuntime rt;
    auto socket = rt.sockets()->open(s.url());
    // Sent before the game has seen Connected: dropped, as the contract says, not sent late.
    socket->send(std::vector<uint8_t>{9, 9, 9});
    auto e = next(*socket);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->kind, Kind::Connected);
    const auto id = s.opened();
    ASSERT_TRUE(id);

    const std::vector<uint8_t> hello = {1, 0, 1, 'm', 'e'};
    socket->send(hello);
    EXPECT_EQ(s.message(1), hello);

    const std::vector<uint8_t> big(200000, 0x5a);  // many frames' worth, one message
    s.server().send(*id, {16, 1, 2, 3});
    s.server().send(*id, big);
    e = next(*socket);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, Kind::Message);
    EXPECT_EQ(e->data, (std::vector<uint8_t>{16, 1, 2, 3}));
    e = next(*socket);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->data, big);

    // The server's reason arrives as its type, read off the close code.
    s.server().close(*id, net::protocolClose(net::Reason::ShuttingDown));
    e = next(*socket);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, Kind::Closed);
    EXPECT_EQ(e->close, net::protocolClose(net::Reason::ShuttingDown));
    SocketEvent more;
    EXPECT_FALSE(socket->poll(more));
    socket->send(std::vector<uint8_t>{2, 0, 0, 0});  // after the end: dropped, no harm
    EXPECT_EQ(s.messagesSoFar(), 1u);
}

TEST(DesktopSockets, TheGamesCloseIsANormalOneEvenWhenItJustLetsGo) {
    for (const bool dropOnly : {false, true}) {
        SCOPED_TRACE(dropOnly ? "dropped" : "closed");
        RecordingServer s;
        platform::sockets::DesktopSockets sockets;
        auto socket = sockets.open(s.url());
        auto e = next(*socket);
        ASSERT_TRUE(e);
        ASSERT_EQ(e->kind, Kind::Connected);
        ASSERT_TRUE(s.opened());
        if (dropOnly) {
            socket.reset();  // the game leaves the match without a word: the close still goes out
        } else {
            socket->close();
            e = next(*socket);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->kind, Kind::Closed);
            EXPECT_EQ(e->close.code, transport::kCloseNormal);
        }
        const auto seen = s.closed();
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->code, transport::kCloseNormal);
    }
}

TEST(DesktopSockets, AConnectionThatCannotBeMadeEndsInOneClosed1006WithTheReason) {
    const std::string cases[] = {
        "ws://127.0.0.1:" + std::to_string(unusedPort()) + "/arena",  // nobody listens
        "http://127.0.0.1:80/",                                       // not a WebSocket address
    };
    platform::sockets::DesktopSockets sockets;
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        auto socket = sockets.open(url);
        socket->send(std::vector<uint8_t>{1, 2, 3});
        auto e = next(*socket);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind, Kind::Closed);
        EXPECT_EQ(e->close.code, transport::kCloseAbnormal);
        EXPECT_EQ(e->close.cause, net::Cause::Abnormal);
        EXPECT_FALSE(e->close.reason.empty());
        SocketEvent more;
        EXPECT_FALSE(socket->poll(more));
    }
}

// A server that takes the connection and then says nothing: the game's calls all return with nothing
// to report (the connect timeout is far beyond the test's deadline), and letting the socket go hands
// its end to the background.
TEST(DesktopSockets, NothingWaitsForAServerThatDoesNotAnswer) {
    SilentListener quiet;
    platform::sockets::DesktopSockets sockets({.connectTimeout = std::chrono::hours(1)});
    auto socket = sockets.open("ws://127.0.0.1:" + std::to_string(quiet.port()) + "/");
    SocketEvent e;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(socket->poll(e));
        socket->send(std::vector<uint8_t>{1});
    }
    socket.reset();
    // The background thread ends it.
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (sockets.closing() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(sockets.closing(), 0u);
}

// The game's close while the handshake hangs: Closed follows at once, a normal one.
TEST(DesktopSockets, ClosingWhileConnectingEndsAtOnce) {
    SilentListener quiet;
    platform::sockets::DesktopSockets sockets({.connectTimeout = std::chrono::hours(1)});
    auto socket = sockets.open("ws://127.0.0.1:" + std::to_string(quiet.port()) + "/");
    socket->close();
    const auto e = next(*socket);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, Kind::Closed);
    EXPECT_EQ(e->close.code, transport::kCloseNormal);
}

}  // namespace
