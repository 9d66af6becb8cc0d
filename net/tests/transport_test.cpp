// The WebSocket transport on loopback: a small protocol server (the real ClientSession behind the
// real endpoint, echoing inputs) and real clients, well-behaved and not.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>

#include "net/ClientSession.h"
#include "net/transport/Admission.h"
#include "net/transport/WsClient.h"
#include "net/transport/WsServer.h"
#include "test_support.h"

namespace net::transport {
namespace {

using namespace net::testing;
using Kind = ClientEvent::Kind;

// The server side of the tests: joins clients up to a population, answers inputs with the same
// input, and closes every client that breaks the conversation, with the session's reason.
class EchoServer {
  public:
    explicit EchoServer(ServerOptions options = {}, size_t maxPlayers = 8, SessionLimits limits = {},
                        std::function<void()> onFull = {})
        : maxPlayers_(maxPlayers), limits_(limits) {
        if (options.io_threads == 1) options.io_threads = testIoThreads();
        ServerHandler h;
        if (onFull) h.on_server_full = [onFull](const ConnectionInfo&) { onFull(); };
        h.on_open = [this](ClientId id, const ConnectionInfo& info) {
            std::lock_guard lock(m_);
            sessions_.emplace(id, ClientSession{limits_});
            infos_[id] = info;
            cv_.notify_all();
        };
        h.on_message = [this](ClientId id, Bytes b) { onMessage(id, b); };
        h.on_close = [this](ClientId id, const CloseInfo& info) {
            std::lock_guard lock(m_);
            closed_[id] = info;
            sessions_.erase(id);
            cv_.notify_all();
        };
        h.healthy = [this] { return healthy.load(); };
        server_ = std::make_unique<WsServer>(std::move(options), std::move(h));
        std::string error;
        started_ = server_->start(error);
        EXPECT_TRUE(started_) << error;
    }

    // server_ is declared before m_ and the maps, so member destruction alone would take the maps
    // away first while callbacks that capture this could still run. Stopping in the body comes
    // before any member is destroyed.
    ~EchoServer() { server_->stop(); }  // its last reports reach the maps above

    WsServer& server() { return *server_; }
    uint16_t port() const { return server_->port(); }
    std::string url(const std::string& scheme = "ws") const {
        return scheme + "://127.0.0.1:" + std::to_string(port()) + "/arena";
    }

    // The reason the server gave the n-th client (in order of opening) when it closed, once it has.
    std::optional<CloseInfo> waitClosed(size_t nth) {
        std::optional<CloseInfo> out;
        waitUntil(m_, cv_, [&] {
            if (infos_.size() < nth) return false;
            // infos_ is ordered by id and never erased from, so the n-th entry is the n-th opened
            // as long as ids grow with each connection. nth counts from 1: waitClosed(2) steps one
            // past begin(). The size check before it keeps the iterator inside the map.
            auto it = std::next(infos_.begin(), static_cast<std::ptrdiff_t>(nth - 1));
            auto c = closed_.find(it->first);
            if (c == closed_.end()) return false;
            out = c->second;
            return true;
        });
        return out;
    }
    std::optional<ClientId> waitOpened(size_t nth) {
        std::optional<ClientId> out;
        waitUntil(m_, cv_, [&] {
            if (infos_.size() < nth) return false;
            out = std::next(infos_.begin(), static_cast<std::ptrdiff_t>(nth - 1))->first;
            return true;
        });
        return out;
    }
    // Pass an id that waitOpened() returned: operator[] would add an empty entry for an unknown
    // one, and the waits above would count it as an opened client.
    ConnectionInfo info(ClientId id) {
        std::lock_guard lock(m_);
        return infos_[id];
    }

    // Atomic because the test thread sets it while the server's healthy callback reads it, without
    // m_.
    std::atomic<bool> healthy{true};

  private:
    void onMessage(ClientId id, const Bytes& b) {
        std::lock_guard lock(m_);
        auto it = sessions_.find(id);
        if (it == sessions_.end()) return;
        ClientSession& s = it->second;
        const auto o = s.receive(b, 0);
        switch (o.verdict) {
            case ClientSession::Verdict::Joined:
                if (++players_ > maxPlayers_) {
                    server_->send(id, refusal(Reason::ServerFull));
                    server_->close(id, protocolClose(Reason::ServerFull));
                    return;
                }
                server_->send(id, encode(Welcome{kProtocolVersion, static_cast<uint32_t>(id), {}}));
                return;
            case ClientSession::Verdict::Input:
                server_->send(id, encode(s.input()));
                return;
            case ClientSession::Verdict::Acked:
                return;
            case ClientSession::Verdict::Pinged:
                server_->send(id, encode(s.pong()));
                return;
            case ClientSession::Verdict::Refuse:
                server_->send(id, refusal(o.reason));
                server_->close(id, protocolClose(o.reason));
                return;
            case ClientSession::Verdict::Disconnect:
                server_->close(id, protocolClose(o.reason));
                return;
        }
    }

    size_t maxPlayers_;
    SessionLimits limits_;
    size_t players_ = 0;
    std::unique_ptr<WsServer> server_;
    bool started_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    std::map<ClientId, ClientSession> sessions_;
    std::map<ClientId, ConnectionInfo> infos_;
    std::map<ClientId, CloseInfo> closed_;
};

// The next event of a kind, skipping others, within the deadline.
std::optional<ClientEvent> next(WsClient& c, Kind kind) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    ClientEvent e;
    while (std::chrono::steady_clock::now() < end) {
        // Waits in short slices so that the overall deadline is checked again even when no event
        // arrives. Events of other kinds are taken off the queue and lost, so ask for kinds in the
        // order they are expected.
        if (!c.wait(e, 100ms)) continue;
        if (e.kind == kind) return e;
        // Closed is the last event a client reports, so waiting longer for another kind would only
        // burn the deadline.
        if (e.kind == Kind::Closed) return kind == Kind::Closed ? std::optional(e) : std::nullopt;
    }
    return std::nullopt;
}

ClientOptions clientFor(const std::string& url) {
    ClientOptions o;
    o.url = url;
    return o;
}

// Connects and joins; the client's Welcome.
std::optional<Welcome> join(WsClient& c, const std::string& nick = "me") {
    c.start();
    // The Hello goes out only after Connected, so a failed handshake ends the join here instead of
    // in a wait for a Welcome.
    if (!next(c, Kind::Connected)) return std::nullopt;
    c.send(encode(Hello{kProtocolVersion, nick, 3}));
    auto m = next(c, Kind::Message);
    if (!m) return std::nullopt;
    auto w = decodeWelcome(m->data);
    // Empty when the answer was not a Welcome, for example a refusal, so callers need only test
    // the optional.
    return w.value;
}

// An input sent and the same input answered.
bool echoes(WsClient& c, uint16_t heading) {
    c.send(encode(Input{heading, true}));
    // Takes the first message waiting, so each echo must be consumed before the next call; an
    // unread one left over would be compared with the wrong heading.
    auto m = next(c, Kind::Message);
    if (!m) return false;
    auto d = decodeClientMessage(m->data);  // the server echoes the client's own message
    return d && std::get<Input>(*d.value) == Input{heading, true};
}

TEST(Url, ParsesWsAndWss) {
    auto u = parseUrl("wss://[::1]:9443/arena?x=1");
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->tls);
    EXPECT_EQ(u->host, "::1");
    EXPECT_EQ(u->port, 9443);
    EXPECT_EQ(u->target, "/arena?x=1");
    u = parseUrl("ws://example.org");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->port, 80);
    EXPECT_EQ(u->target, "/");
    // One case for each rule: another scheme, no host, port 0, a port one above 65535, letters
    // after the digits, a bracket never closed, and user information before the host.
    for (const char* bad :
         {"http://a", "ws://", "ws://a:0", "ws://a:65536", "ws://a:12x", "ws://[::1", "ws://u@a"})
        EXPECT_FALSE(parseUrl(bad)) << bad;
}

TEST(Transport, HandshakeEchoAndClose) {
    EchoServer s;
    WsClient c(clientFor(s.url()));
    auto w = join(c, "first");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->world, WorldConstants{});
    auto id = s.waitOpened(1);
    ASSERT_TRUE(id);
    EXPECT_EQ(w->snake_id, *id);
    EXPECT_EQ(s.info(*id).target, "/arena");
    EXPECT_EQ(s.info(*id).origin, "");
    for (uint16_t h : {0, 1, 40000}) EXPECT_TRUE(echoes(c, h));

    c.close(kCloseNormal, "bye");
    auto closed = next(c, Kind::Closed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->close.code, kCloseNormal);
    auto seen = s.waitClosed(1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (CloseInfo{kCloseNormal, "bye", Cause::Closed}));
}

TEST(Transport, RefusalsArriveBeforeTheClose) {
    EchoServer s({}, 1);
    WsClient first(clientFor(s.url()));
    ASSERT_TRUE(join(first));

    struct Case {
        const char* what;
        Hello hello;
        Reason reason;
    } cases[] = {
        {"another version", Hello{kProtocolVersion + 1, "old", 0}, Reason::VersionMismatch},
        {"server full", Hello{kProtocolVersion, "late", 0}, Reason::ServerFull},
    };
    for (const Case& k : cases) {
        WsClient c(clientFor(s.url()));
        c.start();
        ASSERT_TRUE(next(c, Kind::Connected)) << k.what;
        c.send(encode(k.hello));
        auto m = next(c, Kind::Message);
        ASSERT_TRUE(m) << k.what;
        auto r = decodeRefusal(m->data);
        ASSERT_TRUE(r) << k.what << ": " << r.error;
        EXPECT_EQ(r.value->reason, k.reason) << k.what;
        auto closed = next(c, Kind::Closed);
        ASSERT_TRUE(closed) << k.what;
        EXPECT_EQ(closed->close, protocolClose(k.reason)) << k.what;
    }
    EXPECT_TRUE(echoes(first, 7));
}

TEST(Transport, MisbehavingClientsAreClosedWithAReasonWhileOthersPlay) {
    EchoServer s;
    WsClient good(clientFor(s.url()));
    ASSERT_TRUE(join(good, "good"));

    struct Case {
        const char* what;
        std::function<void(WsClient&)> misbehave;
        CloseInfo want;
    } cases[] = {
        {"garbage",
         [](WsClient& c) {
             c.send(Bytes{0xde, 0xad, 0xbe, 0xef});
         },
         protocolClose(Reason::BadMessage)},
        {"truncated",
         [](WsClient& c) {
             c.send(Bytes{static_cast<uint8_t>(MessageType::Input), 1});
         },
         protocolClose(Reason::BadMessage)},
        {"out of order", [](WsClient& c) { c.send(encode(Hello{})); }, protocolClose(Reason::OutOfOrder)},
        {"oversize", [](WsClient& c) { c.send(Bytes(kMaxClientMessageBytes + 1, 2)); },
         CloseInfo{kCloseTooBig, kReasonTooBig, Cause::TooBig}},
        {"input flood",
         [](WsClient& c) {
             for (int i = 0; i < 200; ++i) c.send(encode(Input{static_cast<uint16_t>(i), false}));
         },
         protocolClose(Reason::TooFast)},
    };
    size_t opened = 1;
    for (const Case& k : cases) {
        WsClient bad(clientFor(s.url()));
        ASSERT_TRUE(join(bad, "bad")) << k.what;
        ++opened;
        k.misbehave(bad);
        // Both ends tell the same cause; the client's text is the server's, where the server gave
        // one (Beast may close an oversized message before the server's own check, without a text).
        auto closed = next(bad, Kind::Closed);
        ASSERT_TRUE(closed) << k.what;
        EXPECT_EQ(closed->close.code, k.want.code) << k.what;
        EXPECT_EQ(closed->close.cause, k.want.cause) << k.what << ": " << causeName(closed->close.cause);
        EXPECT_EQ(closed->close.protocol, k.want.protocol) << k.what;
        if (!closed->close.reason.empty()) {
            EXPECT_EQ(closed->close.reason, k.want.reason) << k.what;
        }
        auto seen = s.waitClosed(opened);
        ASSERT_TRUE(seen) << k.what;
        EXPECT_EQ(*seen, k.want) << k.what << ": " << causeName(seen->cause) << " " << seen->reason;
        EXPECT_TRUE(echoes(good, static_cast<uint16_t>(opened))) << k.what;
    }
}

TEST(Transport, TransportLimitsMessagesAndBytesPerSecond) {
    // Below the protocol: a flood of any message, even one the session would accept, is cut off.
    struct Case {
        const char* what;
        double messages, bytes;
    } cases[] = {{"messages", 5, 1e6}, {"bytes", 1e6, 40}};  // 40 bytes: the hello and a few inputs
    for (const Case& k : cases) {
        ServerOptions o;
        o.messages_per_second = o.message_burst = k.messages;
        o.bytes_per_second = o.byte_burst = k.bytes;
        EchoServer s(o);
        WsClient c(clientFor(s.url()));
        ASSERT_TRUE(join(c)) << k.what;
        for (int i = 0; i < 20; ++i) c.send(encode(Input{}));
        auto closed = next(c, Kind::Closed);
        ASSERT_TRUE(closed) << k.what;
        EXPECT_EQ(closed->close, (CloseInfo{kClosePolicy, kReasonTooFast, Cause::TooFast})) << k.what;
    }
}

TEST(Transport, AReaderThatStopsReadingIsDroppedWhileOthersPlay) {
    ServerOptions o;
    o.max_queued_bytes = 256 * 1024;
    // The good client answers as fast as the loop runs, so no rate limit may cut it off first.
    o.messages_per_second = o.message_burst = 1e6;
    EchoServer s(o, 8, SessionLimits{.inputs_per_second = 1e6, .input_burst = 1e6});
    WsClient good(clientFor(s.url()));
    ASSERT_TRUE(join(good, "good"));
    auto goodId = s.waitOpened(1);

    RawSocket slow(s.port(), 4096);
    ASSERT_TRUE(slow.upgrade());
    const Bytes hello = encode(Hello{kProtocolVersion, "slow", 0});
    ASSERT_TRUE(slow.sendFrame(std::string(hello.begin(), hello.end())));
    auto slowId = s.waitOpened(2);
    ASSERT_TRUE(goodId && slowId);

    // The world keeps sending: 64 KB a round to the client that reads nothing, and one message a
    // round to the one that reads, which must arrive every time.
    const Bytes big(64 * 1024, 0x55);
    std::optional<CloseInfo> dropped;
    for (int round = 0; round < 1000 && !dropped; ++round) {
        s.server().send(*slowId, big);
        ASSERT_TRUE(echoes(good, static_cast<uint16_t>(round))) << "round " << round;
        if (s.server().clients() < 2) dropped = s.waitClosed(2);
    }
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, (CloseInfo{kClosePolicy, kReasonQueueFull, Cause::QueueFull}));
    EXPECT_EQ(s.server().clients(), 1u);
    EXPECT_TRUE(echoes(good, 1));
}

// Past the cap a connection is told why, never cut off: a WebSocket is let in only to be closed with
// "server full" (which a browser can read), plain HTTP gets a 503, and /healthz still answers.
TEST(Transport, ConnectionsBeyondTheCapHearTheServerIsFull) {
    ServerOptions o;
    o.max_connections = 2;
    std::atomic<int> full{0};
    EchoServer s(o, 8, {}, [&] { ++full; });
    WsClient a(clientFor(s.url())), b(clientFor(s.url()));
    ASSERT_TRUE(join(a));
    RawSocket silent(s.port());  // connected, never handshaking: it counts too
    ASSERT_TRUE(silent.ok());
    b.start();
    ASSERT_TRUE(next(b, Kind::Connected));
    auto closed = next(b, Kind::Closed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->close, protocolClose(Reason::ServerFull));
    const std::string page = httpGet(s.port(), "/other");
    EXPECT_EQ(page.rfind("HTTP/1.1 503", 0), 0u) << page;
    EXPECT_NE(page.find("server full"), std::string::npos) << page;
    EXPECT_EQ(httpGet(s.port(), "/healthz").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(full.load(), 2);  // the WebSocket and the page, not the health check
    EXPECT_TRUE(echoes(a, 5));
}

// Many at once past the cap, on several network threads: every one hears "server full", none is
// reset, and the players already in play on.
TEST(Transport, ACrowdPastTheCapIsToldOneByOne) {
    ServerOptions o;
    o.max_connections = 4;
    o.max_connections_per_address = 200;
    o.max_handshakes_per_address = 200;
    o.io_threads = 4;
    EchoServer s(o);
    std::vector<std::unique_ptr<WsClient>> in;
    for (int i = 0; i < 4; ++i) {
        in.push_back(std::make_unique<WsClient>(clientFor(s.url())));
        ASSERT_TRUE(join(*in.back()));
    }
    std::vector<std::unique_ptr<WsClient>> crowd;
    for (int i = 0; i < 40; ++i) {
        crowd.push_back(std::make_unique<WsClient>(clientFor(s.url())));
        crowd.back()->start();
    }
    for (auto& c : crowd) {
        auto closed = next(*c, Kind::Closed);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->close, protocolClose(Reason::ServerFull));
    }
    for (auto& c : in) EXPECT_TRUE(echoes(*c, 3));
}

TEST(Transport, HealthAnswersOnTheSamePort) {
    EchoServer s;
    // rfind with position 0 tests for a prefix: only the status line matters, not the headers or
    // the body.
    EXPECT_EQ(httpGet(s.port(), "/healthz").rfind("HTTP/1.1 200", 0), 0u);
    s.healthy = false;
    EXPECT_EQ(httpGet(s.port(), "/healthz").rfind("HTTP/1.1 503", 0), 0u);
    EXPECT_EQ(httpGet(s.port(), "/other").rfind("HTTP/1.1 404", 0), 0u);
    WsClient c(clientFor(s.url()));  // the WebSocket on the same port is unaffected
    EXPECT_TRUE(join(c));
}

TEST(Transport, BrowserOriginsMustBeAllowed) {
    ServerOptions o;
    o.allowed_origins = {"http://192.168.1.20:8080"};
    EchoServer s(o);
    struct Case {
        const char* origin;
        bool joins;
    } cases[] = {{"", true}, {"http://192.168.1.20:8080", true}, {"http://elsewhere.example", false}};
    for (const Case& k : cases) {
        ClientOptions co = clientFor(s.url());
        co.origin = k.origin;
        WsClient c(co);
        c.start();
        if (k.joins) {
            EXPECT_TRUE(next(c, Kind::Connected)) << k.origin;
        } else {
            // Let in only to hear why: what it says meanwhile reaches nobody, so it is never welcomed.
            ASSERT_TRUE(next(c, Kind::Connected)) << k.origin;
            c.send(encode(Hello{kProtocolVersion, "intruder", 0}));
            ClientEvent e;
            bool closed = false;
            for (int i = 0; i < 400 && !closed; ++i) {
                if (!c.wait(e, 50ms)) continue;
                EXPECT_NE(e.kind, Kind::Message) << "a refused origin was answered";
                closed = e.kind == Kind::Closed;
            }
            ASSERT_TRUE(closed);
            EXPECT_EQ(e.close, (CloseInfo{kCloseOriginRefused, kReasonOriginRefused, Cause::OriginRefused}));
        }
    }
}

TEST(Transport, SecureWebSocketWithACertificateMadeHere) {
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("zozi-net-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const TestCertificate cert = makeTestCertificate(dir.string());
    ServerOptions o;
    o.cert_file = cert.certFile;
    o.key_file = cert.keyFile;
    {
        EchoServer s(o);
        ASSERT_TRUE(s.server().tls());
        ClientOptions trusted = clientFor(s.url("wss"));
        // A self-signed certificate is its own issuer, so naming it as the authority file is
        // enough for the client to verify the server.
        trusted.ca_file = cert.certFile;
        WsClient c(trusted);
        ASSERT_TRUE(join(c));
        EXPECT_TRUE(echoes(c, 99));

        // Without the certificate among its authorities the client does not talk to the server.
        WsClient doubting(clientFor(s.url("wss")));
        doubting.start();
        auto closed = next(doubting, Kind::Closed);
        ASSERT_TRUE(closed);
        // The failure must come from the TLS stage, before any HTTP request is sent.
        EXPECT_EQ(closed->close.reason.rfind("tls", 0), 0u) << closed->close.reason;
        // Nor does a plain ws:// client.
        WsClient plain(clientFor(s.url()));
        plain.start();
        EXPECT_TRUE(next(plain, Kind::Closed));
    }
    std::filesystem::remove_all(dir);
}

TEST(Transport, StoppingTellsTheClientsAndUnreachableServersEndCleanly) {
    std::string url;
    {
        EchoServer s;
        url = s.url();
        WsClient c(clientFor(url));
        ASSERT_TRUE(join(c));
        s.server().stop();
        auto closed = next(c, Kind::Closed);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->close, protocolClose(Reason::ShuttingDown));
    }
    // Nothing listens there now: the client reports it, once.
    WsClient c(clientFor(url));
    c.start();
    auto closed = next(c, Kind::Closed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->close.code, kCloseAbnormal);
    EXPECT_EQ(closed->close.cause, Cause::Abnormal);
    EXPECT_EQ(closed->close.reason.rfind("connect", 0), 0u) << closed->close.reason;
    ClientEvent e;
    EXPECT_FALSE(c.poll(e));

    WsClient bad(clientFor("http://127.0.0.1:1/"));
    bad.start();
    ASSERT_TRUE(bad.poll(e));
    EXPECT_EQ(e.kind, Kind::Closed);

    ServerOptions o;
    o.cert_file = "/nonexistent/cert.pem";
    o.key_file = "/nonexistent/key.pem";
    WsServer broken(o, {});
    std::string error;
    EXPECT_FALSE(broken.start(error));
    EXPECT_FALSE(error.empty());
}

std::string bytesOf(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// The server's next data frame, past its pings and pongs.
Frame nextData(RawSocket& s) {
    for (int i = 0; i < 1000; ++i) {
        Frame f = s.readFrame();
        if (f.opcode != 9 && f.opcode != 10) return f;
    }
    return {};
}

TEST(Transport, AHelloSentWithTheUpgradeIsAnswered) {
    EchoServer s;
    RawSocket c(s.port());
    // One write: the upgrade, the Hello and an input; nothing may be lost or shifted.
    ASSERT_TRUE(c.sendAll(upgradeRequest("/arena") +
                          RawSocket::frame(bytesOf(encode(Hello{kProtocolVersion, "eager", 0}))) +
                          RawSocket::frame(bytesOf(encode(Input{321, true})))));
    ASSERT_EQ(c.readUntil("\r\n\r\n").rfind("HTTP/1.1 101", 0), 0u);
    const Frame welcome = nextData(c);
    ASSERT_EQ(welcome.opcode, 2);
    EXPECT_TRUE(decodeWelcome(Bytes(welcome.payload.begin(), welcome.payload.end())));
    const Frame echo = nextData(c);
    ASSERT_EQ(echo.opcode, 2);
    auto input = decodeClientMessage(Bytes(echo.payload.begin(), echo.payload.end()));
    ASSERT_TRUE(input);
    EXPECT_EQ(std::get<Input>(*input.value), (Input{321, true}));
}

TEST(Transport, ASilentClientIsClosedAtTheHelloDeadline) {
    ServerOptions o;
    o.hello_timeout = 300ms;
    EchoServer s(o);
    WsClient good(clientFor(s.url()));
    ASSERT_TRUE(join(good, "good"));
    RawSocket silent(s.port());
    ASSERT_TRUE(silent.upgrade());
    const Frame close = nextData(silent);  // sent at the deadline, which began after the good one's
    EXPECT_EQ(close.closeCode(), kClosePolicy);
    EXPECT_EQ(close.closeReason(), kReasonNoHello);
    EXPECT_TRUE(echoes(good, 9));
}

TEST(Transport, WhatTheTransportClosesForSaysWhyOnTheWire) {
    ServerOptions o;
    // Small budgets, so that a flood is over them after a few kilobytes.
    o.bytes_per_second = o.byte_burst = 1000;
    o.messages_per_second = o.message_burst = 10;
    // A flooding peer's reads stall, so its end comes when the close handshake runs out of time.
    o.handshake_timeout = 3s;
    struct Case {
        const char* what;
        std::string bytes;
        uint16_t code;
        const char* reason;
        Cause cause;
    } cases[] = {
        {"oversize", RawSocket::frame(std::string(kMaxClientMessageBytes + 1, 'x')), kCloseTooBig,
         kReasonTooBig, Cause::TooBig},
        {"oversize in pieces",
         RawSocket::frame(std::string(300, 'x'), 2, false) + RawSocket::frame(std::string(300, 'x'), 0, true),
         kCloseTooBig, kReasonTooBig, Cause::TooBig},
        {"text", RawSocket::frame("hello", 1), kCloseUnsupported, kReasonTextMessage, Cause::TextFrame},
        {"ping flood",
         [] {
             std::string f;
             for (int i = 0; i < 100; ++i) f += RawSocket::frame("p", 9);
             return f;
         }(),
         kClosePolicy, kReasonControlFlood, Cause::TooFast},
        {"empty continuation flood",
         [] {
             std::string f = RawSocket::frame("", 2, false);
             for (int i = 0; i < 2000; ++i) f += RawSocket::frame("", 0, false);
             return f;
         }(),
         kClosePolicy, kReasonFrameFlood, Cause::TooFast},
    };
    EchoServer s(o);
    size_t opened = 0;
    for (const Case& k : cases) {
        const CloseInfo want{k.code, k.reason, k.cause};
        {
            RawSocket c(s.port());
            ASSERT_TRUE(c.upgrade()) << k.what;
            ++opened;
            ASSERT_TRUE(c.sendAll(k.bytes)) << k.what;
            const Frame close = nextData(c);
            EXPECT_EQ(close.opcode, 8) << k.what;
            EXPECT_EQ(close.closeCode(), k.code) << k.what;
            EXPECT_EQ(close.closeReason(), k.reason) << k.what;
            // What a client reads off the frame is what the server reports of the end.
            EXPECT_EQ(readClose(close.closeCode(), close.closeReason()), want) << k.what;
        }  // the peer goes: the server's end comes now, not at its close time-out
        auto seen = s.waitClosed(opened);
        ASSERT_TRUE(seen) << k.what;
        EXPECT_EQ(*seen, want) << k.what << ": " << causeName(seen->cause) << " " << seen->reason;
    }
    WsClient good(clientFor(s.url()));  // the server is none the worse
    EXPECT_TRUE(join(good));
}

// The full slots serve a server that is full, not an address over its share; each address has its
// share of them too.
TEST(Admission, PastThePlayerSlotsTheFullSlotsTellTheRest) {
    using Slot = Admission::Slot;
    Admission a({.connections = 2,
                 .per_address = 2,
                 .handshakes_per_address = 2,
                 .reserve = 1,
                 .reserve_per_address = 1,
                 .full = 3,
                 .full_per_address = 2});
    EXPECT_EQ(a.admit("10.0.0.1"), Slot::Player);
    EXPECT_EQ(a.admit("10.0.0.1"), Slot::Player);
    const struct {
        const char* address;
        Slot slot;
    } then[] = {{"10.0.0.1", Slot::Full}, {"10.0.0.1", Slot::Full},    {"10.0.0.1", Slot::Reserve},
                {"10.0.0.2", Slot::Full}, {"10.0.0.2", Slot::Refused}, {"10.0.0.3", Slot::Refused}};
    for (const auto& t : then) EXPECT_EQ(a.admit(t.address), t.slot) << t.address;
    a.release("10.0.0.1", Slot::Full, false);
    EXPECT_EQ(a.admit("10.0.0.3"), Slot::Full);  // a full slot given back is taken again
    a.release("10.0.0.1", Slot::Player, false);
    EXPECT_EQ(a.admit("10.0.0.3"), Slot::Player);  // and a player slot as soon as there is one
    EXPECT_EQ(a.players(), 2u);

    Admission b({.connections = 4, .per_address = 1, .full = 4, .full_per_address = 4});
    EXPECT_EQ(b.admit("10.0.0.1"), Slot::Player);
    EXPECT_EQ(b.admit("10.0.0.1"), Slot::Reserve);  // over its share, but the server is not full
}

TEST(Admission, EachAddressHasItsShareAndHealthChecksTheReserve) {
    using Slot = Admission::Slot;
    Admission a({.connections = 4,
                 .per_address = 3,
                 .handshakes_per_address = 2,
                 .reserve = 3,
                 .reserve_per_address = 2});
    EXPECT_EQ(a.admit("10.0.0.1"), Slot::Player);
    EXPECT_EQ(a.admit("10.0.0.1"), Slot::Player);
    EXPECT_EQ(a.admit("10.0.0.1"), Slot::Reserve);  // two handshakes at once already
    a.handshaken("10.0.0.1");
    EXPECT_EQ(a.admit("10.0.0.1"), Slot::Player);  // three of its own now
    a.handshaken("10.0.0.1");
    EXPECT_EQ(a.admit("10.0.0.1"), Slot::Reserve);
    EXPECT_EQ(a.admit("10.0.0.1"), Slot::Refused);  // its reserve share is taken too
    EXPECT_EQ(a.admit("10.0.0.2"), Slot::Player);   // another address still gets in
    EXPECT_EQ(a.admit("10.0.0.3"), Slot::Reserve);  // all four player slots are taken
    EXPECT_EQ(a.admit("10.0.0.3"), Slot::Refused);  // and the reserve
    EXPECT_EQ(a.players(), 4u);
    a.release("10.0.0.1", Slot::Player, false);
    a.release("10.0.0.1", Slot::Reserve, false);
    EXPECT_EQ(a.admit("10.0.0.3"), Slot::Player);
    EXPECT_EQ(a.admit("10.0.0.3"), Slot::Reserve);
    // A connection that ends in its handshake gives its handshake back with its slot.
    a.release("10.0.0.2", Slot::Player, true);
    EXPECT_EQ(a.admit("10.0.0.2"), Slot::Player);
    EXPECT_EQ(a.players(), 4u);
}

}  // namespace
}  // namespace net::transport
