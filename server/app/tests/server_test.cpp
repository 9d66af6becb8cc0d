// The arena server in-process on loopback, with real clients: joining, snapshots and boards,
// refusals, deaths, misbehaving and stalled clients, wss://, /healthz.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>

#include "server/app/ArenaServer.h"
#include "test_client.h"

namespace server {
namespace {

using namespace server::testing;
using net::MessageType;
using net::transport::CloseInfo;

// The encode threads of the servers these tests start: ZOZI_TEST_ENCODE_THREADS, else one. ctest
// runs the suite once more with several (server/CMakeLists.txt).
unsigned testEncodeThreads() {
    const char* n = std::getenv("ZOZI_TEST_ENCODE_THREADS");
    const int v = n ? std::atoi(n) : 1;
    return v >= 1 && v <= 64 ? static_cast<unsigned>(v) : 1;
}

// A server on a free loopback port, its log kept for the checks.
class RunningServer {
  public:
    explicit RunningServer(ServerConfig c = base()) {
        c.log = [this](const std::string& line) {
            std::lock_guard lock(m_);
            log_.push_back(line);
        };
        server_ = std::make_unique<ArenaServer>(std::move(c));
        std::string error;
        EXPECT_TRUE(server_->start(error)) << error;
    }
    static ServerConfig base() {
        ServerConfig c;
        c.transport.io_threads = net::testing::testIoThreads();
        c.encode_threads = testEncodeThreads();
        c.arena.bots = 0;  // nothing but the test's players moves
        c.arena.seed = 7;
        return c;
    }
    // The world `rate` times faster than the clock: the clients' acknowledgements come as much faster.
    static ServerConfig fast(double rate) {
        ServerConfig c = base();
        c.clock_rate = rate;
        c.transport.messages_per_second *= rate;
        c.transport.message_burst *= rate;
        c.transport.bytes_per_second *= rate;
        c.transport.byte_burst *= rate;
        return c;
    }
    ArenaServer& operator*() { return *server_; }
    ArenaServer* operator->() { return server_.get(); }
    std::string url(const std::string& scheme = "ws") const {
        return scheme + "://127.0.0.1:" + std::to_string(server_->port()) + "/";
    }
    bool logged(const std::string& part) {
        std::lock_guard lock(m_);
        for (const auto& l : log_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string dump() {
        std::lock_guard lock(m_);
        std::string out;
        for (const auto& l : log_) out += l + "\n";
        return out;
    }
    // Waits until the ticks pass `n`.
    bool ticksPass(uint64_t n) {
        for (int i = 0; i < 2000 && server_->ticks() <= n; ++i) std::this_thread::sleep_for(10ms);
        return server_->ticks() > n;
    }

  private:
    std::mutex m_;
    std::vector<std::string> log_;
    std::unique_ptr<ArenaServer> server_;
};

const net::SnakeView* find(const net::View* v, uint32_t id) {
    if (!v) return nullptr;
    for (const auto& s : v->snakes)
        if (s.id == id) return &s;
    return nullptr;
}

TEST(ArenaServer, PlayersJoinAndGetTheirViewsAndTheBoard) {
    RunningServer s;
    TestClient a(s.url()), b(s.url());
    auto wa = a.join("alice");
    auto wb = b.join("bob");
    ASSERT_TRUE(wa && wb);
    EXPECT_NE(wa->snake_id, 0u);
    EXPECT_NE(wa->snake_id, wb->snake_id);
    EXPECT_GE(wa->world.snapshots_per_second, 20);
    EXPECT_LE(wa->world.snapshots_per_second, 30);

    // Snapshots keep coming as deltas the receiver rebuilds; each shows the player's own snake.
    ASSERT_TRUE(a.snapshots(10));
    const net::SnakeView* me = find(a.view(), wa->snake_id);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->name, "alice");

    auto board = b.next(MessageType::Leaderboard);
    ASSERT_TRUE(board);
    auto decoded = net::decodeLeaderboard(*board);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value->snakes, 2u);
    EXPECT_GE(decoded.value->rank, 1u);
    EXPECT_EQ(decoded.value->top.size(), 2u);
    EXPECT_TRUE(s.logged("joined as \"alice\""));
}

TEST(ArenaServer, WithSeveralEncodeWorkersEachClientGetsItsOwnSnapshots) {
    ServerConfig c = RunningServer::base();
    c.encode_threads = 4;
    c.arena.max_players = 40;
    c.joins_per_minute = 0;  // all from loopback
    RunningServer s(c);
    // More clients than one worker's chunk, so the group is shared out.
    constexpr int kClients = 24;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<TestClient>(s.url()));
        ASSERT_TRUE(clients.back()->join("p" + std::to_string(i))) << i;
    }
    // Each one's deltas apply against its own base (a snapshot meant for another would not), show
    // its own snake under its own name, and come in the order of the world's ticks.
    std::vector<uint32_t> lastTick(kClients, 0);
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < kClients; ++i) {
            TestClient& t = *clients[static_cast<size_t>(i)];
            ASSERT_TRUE(t.snapshots(3)) << i << ": " << t.error();
            const net::SnakeView* me = find(t.view(), t.welcome()->snake_id);
            ASSERT_NE(me, nullptr) << i;
            EXPECT_EQ(me->name, "p" + std::to_string(i));
            EXPECT_GT(t.view()->tick, t.previousView().tick) << i;
            EXPECT_GT(t.view()->tick, lastTick[static_cast<size_t>(i)]) << i;
            lastTick[static_cast<size_t>(i)] = t.view()->tick;
        }
    }
    // The boards are made by the workers too: every client sees every snake.
    for (int i = 0; i < kClients; ++i) {
        auto board = clients[static_cast<size_t>(i)]->next(MessageType::Leaderboard);
        ASSERT_TRUE(board) << i;
        auto decoded = net::decodeLeaderboard(*board);
        ASSERT_TRUE(decoded) << i;
        EXPECT_EQ(decoded.value->snakes, static_cast<uint32_t>(kClients));
        EXPECT_GE(decoded.value->rank, 1u);
    }
    EXPECT_EQ(s->stats().clients_dropped, 0u);
}

TEST(ArenaServer, RefusesAnotherVersionAndAFullServer) {
    ServerConfig c = RunningServer::base();
    c.arena.max_players = 1;
    RunningServer s(c);
    TestClient first(s.url());
    ASSERT_TRUE(first.join());

    struct Case {
        const char* what;
        uint16_t version;
        net::Reason reason;
    } cases[] = {
        {"full", net::kProtocolVersion, net::Reason::ServerFull},
        {"newer version", net::kProtocolVersion + 1, net::Reason::VersionMismatch},
        // A client from before the numbered inputs.
        {"version 1", 1, net::Reason::VersionMismatch},
    };
    for (const Case& k : cases) {
        TestClient late(s.url());
        EXPECT_FALSE(late.join("late", k.version)) << k.what;
        ASSERT_TRUE(late.firstAnswer()) << k.what;
        auto refusal = net::decodeRefusal(*late.firstAnswer());
        ASSERT_TRUE(refusal) << k.what;
        EXPECT_EQ(refusal.value->reason, k.reason) << k.what;
        auto closed = late.closed();
        ASSERT_TRUE(closed) << k.what;
        EXPECT_EQ(*closed, net::protocolClose(k.reason)) << k.what;
    }
    // The player who was in plays on.
    EXPECT_TRUE(first.snapshots(3));
}

TEST(ArenaServer, MisbehavingClientsAreClosedWithAReasonWhileOthersPlay) {
    RunningServer s;
    TestClient good(s.url());
    auto welcome = good.join("good");
    ASSERT_TRUE(welcome);

    const net::Bytes hello = net::encode(net::Hello{net::kProtocolVersion, "bad", 0});
    const net::Bytes input = net::encode(net::Input{100, false});
    struct Case {
        const char* what;
        std::vector<net::Bytes> messages;
        CloseInfo want;
    } cases[] = {
        {"garbage", {net::Bytes{0xEE, 1, 2, 3}}, net::protocolClose(net::Reason::BadMessage)},
        {"truncated hello",
         {net::Bytes(hello.begin(), hello.begin() + 4)},
         net::protocolClose(net::Reason::BadMessage)},
        {"oversized",
         {net::Bytes(net::kMaxClientMessageBytes + 1, 2)},
         {net::kCloseTooBig, net::kReasonTooBig, net::Cause::TooBig}},  // the transport's own close
        {"input before hello", {input}, net::protocolClose(net::Reason::OutOfOrder)},
        {"second hello", {hello, hello}, net::protocolClose(net::Reason::OutOfOrder)},
        {"ack of a snapshot never sent",
         {hello, net::encode(net::Ack{1000000})},
         net::protocolClose(net::Reason::OutOfOrder)},
        {"a flood of inputs", {hello}, net::protocolClose(net::Reason::TooFast)},  // the session's limit
    };
    // Past the session's burst, within the transport's (120 messages): the session is the one to say so.
    cases[6].messages.insert(cases[6].messages.end(), 100, input);

    for (const Case& k : cases) {
        TestClient bad(s.url());
        ASSERT_TRUE(bad.connected()) << k.what;
        for (const auto& m : k.messages) bad.raw().send(m);
        auto closed = bad.closed();
        ASSERT_TRUE(closed) << k.what;
        EXPECT_EQ(*closed, k.want) << k.what << ": " << net::causeName(closed->cause) << " "
                                   << closed->reason;
        EXPECT_TRUE(good.snapshots(2)) << "after " << k.what;
    }
    // The bad ones' snakes left the world; only the good player's is on the board.
    std::optional<net::Leaderboard> board;
    for (int i = 0; i < 10 && !(board && board->snakes == 1); ++i) {
        auto m = good.next(MessageType::Leaderboard);
        ASSERT_TRUE(m);
        board = net::decodeLeaderboard(*m).value;
    }
    ASSERT_TRUE(board);
    EXPECT_EQ(board->snakes, 1u);
    EXPECT_GE(s->stats().clients_dropped, std::size(cases));
    EXPECT_TRUE(s.logged("too many messages"));
}

TEST(ArenaServer, MoreMessagesThanTheWorldTakesInATickCloseTheSenderNotTheServer) {
    ServerConfig c = RunningServer::base();
    c.inbox_per_client = 8;  // the good player sends one acknowledgement a snapshot
    RunningServer s(c);
    TestClient good(s.url()), greedy(s.url());
    ASSERT_TRUE(good.join("good"));
    ASSERT_TRUE(greedy.join("greedy"));
    // Within the transport's and the session's limits, but more than the inbox holds for one client.
    for (int i = 0; i < 24; ++i) greedy.raw().send(net::encode(net::Input{static_cast<uint16_t>(i), false}));
    EXPECT_EQ(greedy.closed(), net::protocolClose(net::Reason::TooFast));
    EXPECT_TRUE(s.logged("more messages waiting than the world takes"));
    EXPECT_TRUE(good.snapshots(5));
}

TEST(ArenaServer, AReaderThatStopsReadingIsDroppedWhileTheWorldTicks) {
    ServerConfig c =
        RunningServer::fast(8);  // more snapshots a second fill the stalled client's queue sooner
    c.transport.max_queued_bytes = 32 * 1024;
    // Every snapshot goes, acknowledged or not: paced, a stalled client costs so little that its
    // queue would take minutes to fill, and this is about the queue.
    c.pacing.max_unacked = 0;
    c.pacing.bytes_per_second = 0;
    RunningServer s(c);
    TestClient good(s.url());
    ASSERT_TRUE(good.join("good"));

    // Joins, then reads nothing and acknowledges nothing: every snapshot is a whole view.
    net::testing::RawSocket stalled(s->port(), 4096);
    ASSERT_TRUE(stalled.upgrade());
    const net::Bytes hello = net::encode(net::Hello{net::kProtocolVersion, "stalled", 0});
    ASSERT_TRUE(stalled.sendFrame(std::string(hello.begin(), hello.end())));

    bool dropped = false;
    for (int i = 0; i < 4000 && !dropped; ++i) {
        ASSERT_TRUE(good.snapshots(1)) << "round " << i << ": " << good.error();
        // The good player circles, far from the border, at a quarter of the input limit.
        if (i % 8 == 0) {
            const net::Bytes turn = net::encode(net::Input{static_cast<uint16_t>(i * 300), false});
            good.raw().send(turn);
            ASSERT_TRUE(
                stalled.sendFrame(std::string(turn.begin(), turn.end())));  // it steers, but reads nothing
        }
        dropped = s.logged(net::transport::kReasonQueueFull);
    }
    ASSERT_TRUE(dropped) << s.dump();
    const uint64_t at = s->ticks();
    EXPECT_TRUE(s.ticksPass(at + 10));
    EXPECT_TRUE(good.snapshots(3));
    EXPECT_EQ(s->clients(), 1u);
    EXPECT_GE(s->stats().clients_dropped, 1u);
}

TEST(ArenaServer, EachSnapshotNamesTheLastInputTheWorldApplied) {
    RunningServer s;
    TestClient p(s.url());
    ASSERT_TRUE(p.join("counter"));
    ASSERT_TRUE(p.snapshots(1));
    EXPECT_EQ(p.view()->input, 0u);  // none yet
    // Numbers as a client's run, across the wrap.
    for (uint16_t seq : {uint16_t{65535}, uint16_t{1}}) {
        p.raw().send(net::encode(net::Input{static_cast<uint16_t>(seq * 300u), false, seq}));
        bool named = false;
        for (int i = 0; i < 60 && !named; ++i) {
            ASSERT_TRUE(p.snapshots(1));
            named = p.view()->input == seq;
        }
        EXPECT_TRUE(named) << "input " << seq;
    }
}

TEST(ArenaServer, APlayerSentIntoTheBorderGetsItsDeathWatchesWhereItDiedThenANormalClose) {
    ServerConfig c = RunningServer::fast(10);  // the border is far at a snake's speed
    c.watch_seconds = 5;                       // of the world's time: half a second here
    RunningServer s(c);
    TestClient p(s.url());
    auto welcome = p.join("runner");
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(p.snapshots(1));
    // A Ping is answered with its own stamp.
    p.raw().send(net::encode(net::Ping{0xC0FFEE}));
    auto pong = p.next(MessageType::Pong);
    ASSERT_TRUE(pong);
    EXPECT_EQ(net::decodePong(*pong).value->stamp, 0xC0FFEEu);
    const net::SnakeView* me = find(p.view(), welcome->snake_id);
    ASSERT_NE(me, nullptr);
    // Straight out from the centre, the shortest way to the border.
    const double cx = welcome->world.world_centre;
    const double heading = std::atan2(net::worldUnits(me->head.y) - cx, net::worldUnits(me->head.x) - cx);
    p.raw().send(net::encode(net::Input{net::quantiseHeading(heading), false}));

    auto death = p.next(MessageType::Death);
    ASSERT_TRUE(death);
    auto d = net::decodeDeath(*death);
    ASSERT_TRUE(d);
    EXPECT_EQ(d.value->killer, 0u);
    EXPECT_EQ(d.value->killer_name, "");
    EXPECT_EQ(d.value->kills, 0u);
    EXPECT_GT(d.value->length, 0u);
    EXPECT_GT(d.value->ticks, 60u);  // it ran for more than a second of the world's time

    // Just before the Death, the last picture of where it died, without the snake (a crossing's
    // remains are in it too: the arena's tests).
    ASSERT_TRUE(find(&p.previousView(), welcome->snake_id));
    ASSERT_TRUE(p.view());
    EXPECT_FALSE(find(p.view(), welcome->snake_id));
    EXPECT_GT(p.view()->tick, p.previousView().tick);

    // The line stays: the world goes on around where it died, then the normal close.
    const uint32_t deathTick = p.view()->tick;
    ASSERT_TRUE(p.snapshots(3));
    EXPECT_GT(p.view()->tick, deathTick);
    EXPECT_FALSE(find(p.view(), welcome->snake_id));
    EXPECT_EQ(p.closed(), (CloseInfo{net::kCloseNormal, "died", net::Cause::Closed}));
}

TEST(ArenaServer, SecureWebSocketWithACertificateMadeHere) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("zozi-server-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto cert = net::testing::makeTestCertificate(dir.string());
    ServerConfig c = RunningServer::base();
    c.transport.cert_file = cert.certFile;
    c.transport.key_file = cert.keyFile;
    {
        RunningServer s(c);
        ASSERT_TRUE(s->tls());
        TestClient p(s.url("wss"), cert.certFile);
        ASSERT_TRUE(p.join());
        EXPECT_TRUE(p.snapshots(3));
    }
    std::filesystem::remove_all(dir);
}

TEST(ArenaServer, HealthAnswersWhileTheWorldTicksAndShutdownTellsTheClients) {
    ServerConfig c = RunningServer::base();
    c.max_ticks = 120;
    RunningServer s(c);
    TestClient p(s.url());
    ASSERT_TRUE(p.join());
    EXPECT_EQ(net::testing::httpGet(s->port(), "/healthz").rfind("HTTP/1.1 200", 0), 0u);

    // The world stops after its ticks: the clients are told, and the health check fails.
    ASSERT_TRUE(s->waitFinished(kDeadline));
    EXPECT_EQ(s->ticks(), 120u);
    EXPECT_EQ(p.closed(), net::protocolClose(net::Reason::ShuttingDown));
    EXPECT_EQ(net::testing::httpGet(s->port(), "/healthz").rfind("HTTP/1.1 503", 0), 0u);
    const ServerStats st = s->stats();
    EXPECT_EQ(st.ticks, 120u);
    EXPECT_EQ(st.players_peak, 1u);
    EXPECT_GT(st.sent_bytes_per_client_per_s_median, 0);
}

// A player on a raw socket, from any loopback address: the upgrade and a Hello; its Welcome.
std::optional<net::Welcome> rawJoin(net::testing::RawSocket& s, const std::string& nick = "raw") {
    if (!s.upgrade()) return std::nullopt;
    const net::Bytes hello = net::encode(net::Hello{net::kProtocolVersion, nick, 1});
    if (!s.sendFrame(std::string(hello.begin(), hello.end()))) return std::nullopt;
    for (int i = 0; i < 100; ++i) {
        const net::testing::Frame f = s.readFrame();
        if (f.opcode == 2) return net::decodeWelcome(net::Bytes(f.payload.begin(), f.payload.end())).value;
        if (f.opcode != 9 && f.opcode != 10) return std::nullopt;
    }
    return std::nullopt;
}

TEST(ArenaServer, OneAddressAtItsCapLocksNobodyOutNorTheHealthCheck) {
    ServerConfig c = RunningServer::base();
    c.transport.max_connections = 6;
    c.transport.max_connections_per_address = 4;
    RunningServer s(c);
    using net::testing::RawSocket;
    // 127.0.0.1 tries to take every place: two players, then connections that never say Hello.
    TestClient a(s.url()), b(s.url());
    ASSERT_TRUE(a.join());
    ASSERT_TRUE(b.join());
    std::vector<std::unique_ptr<RawSocket>> held;
    int upgraded = 0;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawSocket>(s->port()));
        upgraded += held.back()->upgrade() ? 1 : 0;
    }
    EXPECT_EQ(upgraded, 2);  // its four, and no more

    RawSocket other(s->port(), 0, "127.0.0.2");
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(rawJoin(other, "other"));
    for (const char* from : {"127.0.0.2", "127.0.0.1"})
        EXPECT_EQ(net::testing::httpGet(s->port(), "/healthz", from).rfind("HTTP/1.1 200", 0), 0u) << from;
}

// Full at the door (the endpoint's connections) or full at the Hello (the arena's players): the
// client hears the same close either way, and both are counted as the one refusal.
TEST(ArenaServer, FullAtTheDoorOrAtTheHelloSaysServerFull) {
    ServerConfig c = RunningServer::base();
    c.arena.max_players = 1;
    c.transport.max_connections = 2;
    RunningServer s(c);
    const CloseInfo full = net::protocolClose(net::Reason::ServerFull);
    TestClient a(s.url());
    ASSERT_TRUE(a.join());
    int refusals = 0;
    {
        // The second connection, accepted before the next (in the order they connect): the endpoint
        // is full.
        net::testing::RawSocket silent(s->port());
        ASSERT_TRUE(silent.ok());
        TestClient atDoor(s.url());
        EXPECT_FALSE(atDoor.join());
        EXPECT_FALSE(atDoor.firstAnswer());  // nothing of the game's: the endpoint's own close
        EXPECT_EQ(atDoor.closed(), full);
        ++refusals;
    }
    // Once the silent one is gone (its place is given back as its end is read), a newcomer gets as
    // far as its Hello, where the arena refuses it.
    bool atHello = false;
    for (int i = 0; i < 100 && !atHello; ++i) {
        TestClient t(s.url());
        EXPECT_FALSE(t.join());
        EXPECT_EQ(t.closed(), full);
        ++refusals;
        if (t.firstAnswer()) {
            EXPECT_EQ(net::decodeRefusal(*t.firstAnswer()).value->reason, net::Reason::ServerFull);
            atHello = true;
        }
    }
    EXPECT_TRUE(atHello);
    const std::string counted = "wrenlow_refusals_total{reason=\"server full\"} " + std::to_string(refusals);
    EXPECT_NE(s->metricsText().find(counted), std::string::npos) << counted << "\n" << s->metricsText();
}

TEST(ArenaServer, JoinsFromOneAddressAreRateLimited) {
    ServerConfig c = RunningServer::base();
    c.joins_per_minute = 8;  // two at once
    RunningServer s(c);
    TestClient a(s.url()), b(s.url()), third(s.url());
    ASSERT_TRUE(a.join());
    ASSERT_TRUE(b.join());
    EXPECT_FALSE(third.join());
    ASSERT_TRUE(third.firstAnswer());
    auto refusal = net::decodeRefusal(*third.firstAnswer());
    ASSERT_TRUE(refusal) << refusal.error;
    EXPECT_EQ(refusal.value->reason, net::Reason::TooFast);
    EXPECT_EQ(third.closed(), net::protocolClose(net::Reason::TooFast));
    net::testing::RawSocket other(s->port(), 0, "127.0.0.2");  // another address has its own
    EXPECT_TRUE(rawJoin(other));
}

TEST(ArenaServer, ALateClientIsSkippedAndNoClientGetsMoreBytesThanTheBound) {
    ServerConfig c = RunningServer::fast(4);
    c.pacing.bytes_per_second = 4000;
    c.pacing.byte_burst = 2000;
    RunningServer s(c);
    TestClient prompt(s.url()), late(s.url());
    ASSERT_TRUE(prompt.join("prompt"));
    late.acknowledge(false);
    ASSERT_TRUE(late.join("late"));

    // Counted against the world's ticks as the snapshots name them: from each client's first
    // snapshot to its last, over ten seconds of the world.
    struct Count {
        uint32_t first = 0, last = 0;
        int snapshots = 0;
        size_t bytes = 0;
    };
    auto follow = [](TestClient& t, Count& n, uint32_t until) {
        if (!t.snapshots(1)) return false;
        n = {t.view()->tick, t.view()->tick, 0, t.bytes()};
        const int from = t.snapshotCount();
        while (t.view()->tick < until)
            if (!t.snapshots(1)) return false;
        n.last = t.view()->tick;
        n.snapshots = t.snapshotCount() - from;
        n.bytes = t.bytes() - n.bytes;
        return true;
    };
    Count p, l;
    ASSERT_TRUE(prompt.snapshots(1));
    const uint32_t until = prompt.view()->tick + 600;
    // Each read on a thread of its own, so the prompt one acknowledges as its snapshots come.
    bool lateOk = false;
    std::thread other([&] { lateOk = follow(late, l, until); });
    const bool promptOk = follow(prompt, p, until);
    other.join();
    ASSERT_TRUE(promptOk) << prompt.error();
    ASSERT_TRUE(lateOk) << late.error();

    // The late client: the window's worth at most, then one a second (60 ticks) to keep it going.
    const auto span = [](const Count& n) { return static_cast<double>(n.last - n.first); };
    EXPECT_LE(l.snapshots, static_cast<int>(c.pacing.max_unacked + span(l) / 60 + 1));
    EXPECT_GE(l.snapshots, 3);
    EXPECT_GT(p.snapshots, 2 * l.snapshots);
    // Neither above the bound: what the bucket held, what it took in, and one message over.
    for (const auto& [who, n, t] : {std::tuple{"prompt", p, &prompt}, std::tuple{"late", l, &late}})
        EXPECT_LE(static_cast<double>(n.bytes), c.pacing.byte_burst +
                                                    c.pacing.bytes_per_second * span(n) / 60 +
                                                    static_cast<double>(t->biggest()))
            << who << ": " << n.snapshots << " snapshots over " << span(n) << " ticks";
    EXPECT_GT(s->stats().snapshots_skipped, 0u);
}

}  // namespace
}  // namespace server
