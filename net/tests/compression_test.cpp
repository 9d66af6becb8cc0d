// permessage-deflate on loopback: the server takes it only when it is on and the client offers it
// (as a browser does, and WsClient with its option), and messages arrive whole either way.
#include <gtest/gtest.h>

#include <map>

#include "net/transport/WsClient.h"
#include "net/transport/WsServer.h"
#include "test_support.h"

namespace net::transport {
namespace {

using namespace net::testing;
using Kind = ClientEvent::Kind;

// Answers every message with itself, and remembers who opened.
class Mirror {
  public:
    explicit Mirror(bool compression) {
        ServerOptions o;
        o.compression = compression;
        ServerHandler h;
        h.on_open = [this](ClientId id, const ConnectionInfo&) {
            std::lock_guard lock(m_);
            opened_.push_back(id);
            cv_.notify_all();
        };
        h.on_message = [this](ClientId id, Bytes b) { server_->send(id, std::move(b)); };
        server_ = std::make_unique<WsServer>(o, std::move(h));
        std::string error;
        EXPECT_TRUE(server_->start(error)) << error;
    }
    ~Mirror() { server_->stop(); }
    WsServer& server() { return *server_; }
    std::optional<ClientId> firstOpened() {
        std::optional<ClientId> out;
        waitUntil(m_, cv_, [&] {
            if (!opened_.empty()) out = opened_.front();
            return out.has_value();
        });
        return out;
    }

  private:
    std::unique_ptr<WsServer> server_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<ClientId> opened_;
};

std::optional<ClientEvent> nextOf(WsClient& c, Kind kind) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    ClientEvent e;
    while (std::chrono::steady_clock::now() < end) {
        if (!c.wait(e, 100ms)) continue;
        if (e.kind == kind) return e;
        if (e.kind == Kind::Closed) return std::nullopt;
    }
    return std::nullopt;
}

// A snapshot-like message: records that repeat with small changes, which is what deflate finds.
Bytes records(size_t n, uint8_t salt) {
    Bytes b;
    for (size_t i = 0; i < n; ++i)
        for (uint8_t v : {uint8_t(i), uint8_t(i >> 8), uint8_t(7), salt, uint8_t(i * 3), uint8_t(0x40)})
            b.push_back(v);
    return b;
}

TEST(Compression, NegotiatedOnlyWhenTheServerHasItOn) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        Mirror m(on);
        RawSocket raw(m.server().port());
        ASSERT_TRUE(
            raw.sendAll("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n"));
        const std::string answer = raw.readUntil("\r\n\r\n");
        ASSERT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
        EXPECT_EQ(answer.find("permessage-deflate") != std::string::npos, on) << answer;
    }
}

TEST(Compression, MessagesArriveWholeWhicheverSideHasItOn) {
    struct Case {
        bool server, client;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string("server ") + (c.server ? "on" : "off") + ", client " +
                     (c.client ? "on" : "off"));
        Mirror m(c.server);
        ClientOptions o;
        o.url = "ws://127.0.0.1:" + std::to_string(m.server().port()) + "/";
        o.compression = c.client;
        WsClient client(o);
        client.start();
        ASSERT_TRUE(nextOf(client, Kind::Connected));
        auto id = m.firstOpened();
        ASSERT_TRUE(id);
        // Both ways, each message with a little more of the same (the context carries over), one
        // server message far over a deflate window.
        for (uint8_t salt = 0; salt < 4; ++salt) {
            const Bytes small = records(20 + salt, salt);
            client.send(small);
            auto back = nextOf(client, Kind::Message);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->data, small);
        }
        const Bytes big = records(20000, 9);
        m.server().send(*id, big);
        auto got = nextOf(client, Kind::Message);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->data, big);
    }
}

}  // namespace
}  // namespace net::transport
