// The arena with its entry in the registry, and its drain: in-process servers on loopback, a real
// redis-server beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <mutex>

#include "server/app/ArenaServer.h"
#include "server/app/tests/test_client.h"

#ifdef ZOZI_HAVE_REGISTRY
#include "server/app/Registration.h"
#include "server/registry/Keys.h"
#include "server/registry/tests/RedisProcess.h"
#endif

namespace server {
namespace {

using namespace server::testing;
using net::MessageType;

// Drives an arena through real client connections and checks two things: how a drain ends, and
// what the registry writes to Redis about the arena. The drain tests build a server from the quiet
// config, join clients, call drain and then read what each client is told until its close. The
// Redis tests share a fixture that hooks the registry entry into the server's config before the
// server exists, then compare Redis hashes and sorted sets with what the clients saw. Ticks,
// heartbeats and writes run on their own time, so most checks poll up to a deadline.
ServerConfig quietArena() {
    ServerConfig c;
    c.transport.io_threads = net::testing::testIoThreads();
    c.arena.bots = 0;
    c.arena.seed = 7;
    c.log = [](const std::string&) {};
    return c;
}

// Asks the server for its port, so call it only after start has succeeded.
std::string urlOf(const ArenaServer& s) {
    return "ws://127.0.0.1:" + std::to_string(s.port()) + "/";
}

// Polls every 10 ms and asks once more after the loop, so a condition that comes true during the
// last sleep still counts. done therefore runs at least twice, even on success, and must bear
// repeated calls.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    return done();
}

// Gives nothing when no answer came, when the first answer is of another type (a Welcome, say) or
// when it does not decode, so a comparison with a reason fails in all three cases.
std::optional<net::Reason> refusalOf(const TestClient& c) {
    if (!c.firstAnswer() || net::messageType(*c.firstAnswer()) != MessageType::Refusal) return std::nullopt;
    auto r = net::decodeRefusal(*c.firstAnswer());
    if (!r) return std::nullopt;
    return r.value->reason;
}

TEST(ArenaDrain, NewJoinsAreRefusedAndThePlayersPlayOnUntilTheLastLeaves) {
    ArenaServer s(quietArena());
    std::string error;
    ASSERT_TRUE(s.start(error)) << error;
    auto player = std::make_unique<TestClient>(urlOf(s));
    ASSERT_TRUE(player->join("stayer"));
    ASSERT_TRUE(player->snapshots(1));

    // Ten minutes, so that the end seen below comes from the last player leaving and not from the
    // time running out.
    s.drain(std::chrono::seconds(600));
    EXPECT_TRUE(s.draining());
    auto told = player->next(MessageType::Draining);
    ASSERT_TRUE(told);
    EXPECT_EQ(net::decodeDraining(*told).value->seconds, 600);
    TestClient late(urlOf(s));
    EXPECT_FALSE(late.join("late"));
    EXPECT_EQ(refusalOf(late), net::Reason::ShuttingDown) << "a draining arena takes nobody new";
    ASSERT_TRUE(player->snapshots(10)) << "the player plays on";
    EXPECT_FALSE(s.finished());

    player.reset();  // the last player leaves: the arena is done long before its drain time
    EXPECT_TRUE(s.waitFinished(kDeadline));
}

// The seconds of the drain, as one player is told them, until the arena closes its connection.
std::vector<uint16_t> drainCount(TestClient& c) {
    std::vector<uint16_t> told;
    // Ends when next has no further Draining to give, or at one that does not decode; the counts
    // read so far are kept.
    while (auto m = c.next(MessageType::Draining)) {
        auto d = net::decodeDraining(*m);
        if (!d) break;
        told.push_back(d.value->seconds);
    }
    return told;
}

TEST(ArenaDrain, EveryPlayerIsToldTheSecondsLeftAsTheyGoDown) {
    ArenaServer s(quietArena());
    std::string error;
    ASSERT_TRUE(s.start(error)) << error;
    TestClient a(urlOf(s)), b(urlOf(s));
    ASSERT_TRUE(a.join("a"));
    ASSERT_TRUE(b.join("b"));
    ASSERT_TRUE(a.snapshots(1) && b.snapshots(1));
    // Both players are in and have a snapshot by now, so both are there for the first notice. With
    // 3 s the counts may run 3, 2, 1; 3, 1 would pass too, but 3, 3 or a final 0 would not.
    s.drain(3s);
    for (TestClient* c : {&a, &b}) {
        const std::vector<uint16_t> told = drainCount(*c);
        ASSERT_FALSE(told.empty()) << "a player is told the arena drains";
        EXPECT_EQ(told.front(), 3) << "at once, the whole time";
        EXPECT_GE(told.size(), 2u) << "and again as it goes down";
        for (size_t i = 1; i < told.size(); ++i) EXPECT_LT(told[i], told[i - 1]) << "never up, never twice";
        EXPECT_GE(told.back(), 1) << "the close says the end, not a count of 0";
        auto closed = c->closed();
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->reason, net::reasonText(net::Reason::ShuttingDown));
    }
    EXPECT_TRUE(s.waitFinished(kDeadline));
}

TEST(ArenaDrain, EndsAtItsTimeWithPlayersStillIn) {
    ArenaServer s(quietArena());
    std::string error;
    ASSERT_TRUE(s.start(error)) << error;
    TestClient player(urlOf(s));
    ASSERT_TRUE(player.join("stayer"));
    ASSERT_TRUE(player.snapshots(1));
    // The player stays connected, so only the time limit can end this drain.
    s.drain(200ms);
    ASSERT_TRUE(s.waitFinished(kDeadline));
    s.stop();
    auto closed = player.closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->reason, net::reasonText(net::Reason::ShuttingDown));
}

#ifdef ZOZI_HAVE_REGISTRY

class RegisteredArena : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // with the pointers null.
        if (!registry::testing::redisInstalled())
            GTEST_SKIP() << "redis-server is not installed (scripts/deps.sh)";
        redis_ = std::make_unique<registry::testing::RedisProcess>();
        ASSERT_TRUE(redis_->ping());
    }
    // A server whose world runs `rate` times the clock, registered as "a1".
    void start(double rate = 1) {
        std::string error;
        registry::RegistryConfig rc;
        rc.redis = *registry::parseRedisUrl(redis_->url(), error);
        rc.arena_id = "a1";
        rc.url = "ws://127.0.0.1:1";
        rc.heartbeat = 200ms;
        rc.timeout = 200ms;
        rc.log = [this](const std::string& l) {
            std::lock_guard lock(m_);
            lines_ += l + "\n";
        };
        // The order matters: reportTo needs the entry and must fill the config before the server
        // is built from it, and the entry starts only once the server is up.
        entry_ = std::make_unique<registry::Registry>(rc);
        ServerConfig c = quietArena();
        c.clock_rate = rate;
        // A faster world draws more messages from its clients per real second, so their allowance
        // grows by the same factor: tenfold for start(10), unchanged by default.
        c.transport.messages_per_second *= rate;
        c.transport.message_burst *= rate;
        reportTo(*entry_, c);
        server_ = std::make_unique<ArenaServer>(c);
        ASSERT_TRUE(server_->start(error)) << error;
        entry_->start();
    }
    void TearDown() override {
        // The server goes first because its config was wired to the entry. The entry must go here
        // too: its log callback uses m_ and lines_, which are declared after it and so would be
        // destroyed before it.
        server_.reset();
        entry_.reset();
    }
    std::string players() { return redis_->call({"HGET", registry::kArenaKeyPrefix + "a1", "players"}).text; }

    std::unique_ptr<registry::testing::RedisProcess> redis_;
    std::unique_ptr<registry::Registry> entry_;
    std::unique_ptr<ArenaServer> server_;
    std::mutex m_;
    std::string lines_;
};

TEST_F(RegisteredArena, TheEntryCountsThePlayersAndSaysWhenItDrains) {
    start();
    // Seeing 0 first proves the entry is written, so the later 1 comes from the join.
    ASSERT_TRUE(waitUntil([&] { return players() == "0"; }));
    TestClient p(urlOf(*server_));
    ASSERT_TRUE(p.join("one"));
    ASSERT_TRUE(waitUntil([&] { return players() == "1"; }));
    server_->drain(std::chrono::seconds(600));
    ASSERT_TRUE(waitUntil([&] {
        return redis_->call({"HGET", registry::kArenaKeyPrefix + "a1", "state"}).text == "draining";
    }));
}

TEST_F(RegisteredArena, ADeathsScoreReachesBothBoards) {
    start(10);  // the border is far at a snake's speed
    TestClient p(urlOf(*server_));
    auto welcome = p.join("Runner");
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(p.snapshots(1));
    const net::SnakeView* me = nullptr;
    for (const auto& s : p.view()->snakes)
        if (s.id == welcome->snake_id) me = &s;
    ASSERT_NE(me, nullptr);
    const double cx = welcome->world.world_centre;
    // The heading runs from the centre through the head, the shortest way out: a head 300 units
    // along x from the centre and level with it gives atan2(0, 300) = 0, straight along x. me
    // points into the client's current view, so it is used before further messages are read.
    p.raw().send(net::encode(net::Input{
        net::quantiseHeading(std::atan2(net::worldUnits(me->head.y) - cx, net::worldUnits(me->head.x) - cx)),
        false}));
    auto death = p.next(MessageType::Death);
    ASSERT_TRUE(death);
    const auto score = std::to_string(net::decodeDeath(*death).value->score);
    // The score reaches Redis some time after the Death reaches the client, hence the polling.
    // Redis prints a whole score without decimals, so it can be compared as text.
    ASSERT_TRUE(waitUntil([&] {
        return redis_->call({"ZSCORE", registry::kBoardAllKey, "Runner"}).text == score;
    }));
    // Read once, without polling: this relies on the day's board being written by the time the
    // all-time board shows the score.
    EXPECT_EQ(redis_->call({"ZSCORE", registry::dayBoardKey(time(nullptr)), "Runner"}).text, score);
}

TEST_F(RegisteredArena, TheWorldKeepsTickingWhileRedisStopsAnswering) {
    start();
    TestClient p(urlOf(*server_));
    ASSERT_TRUE(p.join("one"));
    // Contact has to be made first, or the unreachable state below could simply be the one before
    // the first connection.
    ASSERT_TRUE(waitUntil([&] { return entry_->reachable(); }));
    redis_->pause();
    ASSERT_TRUE(waitUntil([&] { return !entry_->reachable(); })) << "calls to the stopped Redis time out";
    // Two seconds of the world while the registry's thread sits in its timeouts: a tick that waited
    // for Redis would make one tick per timeout, not sixty a second.
    const uint64_t t0 = server_->ticks();
    // 120 ticks take about two seconds at sixty a second. One tick per 200 ms timeout would give
    // only about 50 in the ten seconds allowed, so a world held up by Redis fails here.
    ASSERT_TRUE(waitUntil([&] { return server_->ticks() > t0 + 120; }, 10s));
    EXPECT_TRUE(p.snapshots(30)) << "and the player still gets its snapshots";
    EXPECT_TRUE(server_->healthy());
    redis_->resume();
    ASSERT_TRUE(waitUntil([&] { return entry_->reachable() && players() == "1"; }));
    // The registry's thread is still running and may add lines. The lock is taken only after the
    // waits, which need that thread to get on, and is released before TearDown stops it.
    std::lock_guard lock(m_);
    EXPECT_NE(lines_.find("Redis unreachable"), std::string::npos) << lines_;
    EXPECT_NE(lines_.find("reachable again"), std::string::npos) << lines_;
}

#endif

}  // namespace
}  // namespace server
