// The desktop client's sends on loopback. A warm client copies each message into a buffer it keeps
// and wakes its network thread without allocating; a buffer is used again only once its message is
// written, so a burst arrives whole and in order, and what was sent before a close arrives first.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "net/tests/CountingNew.h"
#include "net/transport/WsClient.h"
#include "net/transport/WsServer.h"
#include "test_support.h"

namespace net::transport {
namespace {

using namespace net::testing;

// A server that keeps every message of its one client, in order, and tells when it closed.
class Recorder {
  public:
    Recorder() {
        ServerOptions o;
        o.io_threads = testIoThreads();
        // Bursts far above a player's: the limits are not what is tested here.
        o.messages_per_second = o.message_burst = 1e9;
        o.bytes_per_second = o.byte_burst = 1e9;
        ServerHandler h;
        h.on_message = [this](ClientId, Bytes b) {
            std::lock_guard lock(m_);
            got_.push_back(std::move(b));
            cv_.notify_all();
        };
        h.on_close = [this](ClientId, const CloseInfo&) {
            std::lock_guard lock(m_);
            closed_ = true;
            cv_.notify_all();
        };
        server_ = std::make_unique<WsServer>(o, std::move(h));
        std::string error;
        EXPECT_TRUE(server_->start(error)) << error;
    }
    ~Recorder() { server_->stop(); }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_->port()) + "/arena"; }
    bool waitForMessages(size_t n) {
        return waitUntil(m_, cv_, [&] { return got_.size() >= n; });
    }
    bool waitClosed() {
        return waitUntil(m_, cv_, [&] { return closed_; });
    }
    std::vector<Bytes> messages() {
        std::lock_guard lock(m_);
        return got_;
    }

  private:
    std::unique_ptr<WsServer> server_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Bytes> got_;
    bool closed_ = false;
};

// Message n: its number, then n % 61 bytes that repeat it, so a message overwritten by a later one
// (or cut short) shows.
Bytes numbered(uint32_t n) {
    Bytes b{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16)};
    b.resize(3 + n % 61, static_cast<uint8_t>(n * 7));
    return b;
}

bool connected(WsClient& c) {
    ClientEvent e;
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end)
        if (c.wait(e, 100ms)) return e.kind == ClientEvent::Kind::Connected;
    return false;
}

TEST(ClientSends, AWarmClientAllocatesNothingToSend) {
    Recorder server;
    WsClient client(ClientOptions{.url = server.url()});
    client.start();
    ASSERT_TRUE(connected(client));
    std::vector<Bytes> sent;
    for (uint32_t n = 0; n < 300; ++n) sent.push_back(numbered(n));

    // Warm: one message at a time, as the game sends them (each written before the next), until the
    // kept buffers have held the longest.
    constexpr size_t kWarm = 100;
    for (size_t i = 0; i < kWarm; ++i) {
        client.send(sent[i]);
        ASSERT_TRUE(server.waitForMessages(i + 1));
    }
    uint64_t allocations = 0;
    {
        counting_new::Counter counter;
        for (size_t i = kWarm; i < sent.size(); ++i) {
            client.send(sent[i]);
            if (!server.waitForMessages(i + 1)) break;
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u) << "allocations in " << sent.size() - kWarm << " warm sends";
    EXPECT_EQ(server.messages(), sent);
}

TEST(ClientSends, ABurstArrivesWholeInOrderAndBeforeTheClose) {
    Recorder server;
    WsClient client(ClientOptions{.url = server.url()});
    client.start();
    ASSERT_TRUE(connected(client));
    // Far more than the client keeps buffers for, sent at once and closed behind: buffers still
    // queued must not be written over, and the close must not pass the last of them.
    std::vector<Bytes> sent;
    for (uint32_t n = 0; n < 3000; ++n) sent.push_back(numbered(n));
    for (const Bytes& m : sent) client.send(m);
    client.close();
    ASSERT_TRUE(server.waitClosed());
    const std::vector<Bytes> got = server.messages();
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(got[i], sent[i]) << "message " << i;
}

}  // namespace
}  // namespace net::transport
