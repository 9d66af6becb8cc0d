// The arena's registry client against a real redis-server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "server/registry/Keys.h"
#include "server/registry/Registry.h"
#include "server/registry/tests/RedisProcess.h"

namespace registry {
namespace {

using namespace std::chrono_literals;
using testing::RedisProcess;
using testing::waitFor;

TEST(RedisUrl, ParsesBothFormsAndRefusesTheRest) {
    struct Case {
        const char* url;
        bool ok;
        bool sentinel;
        size_t hosts;
        const char* master;
        int db;
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6379", true, false, 1, "", 0},
        {"redis://cache.example:7000/3", true, false, 1, "", 3},
        {"redis://[::1]:6380", true, false, 1, "", 0},
        {"redis-sentinel://10.0.0.1:26379,10.0.0.2:26379,10.0.0.3:26379/wrenlow", true, true, 3, "wrenlow",
         0},
        {"redis-sentinel://h1:26379/wrenlow/2", true, true, 1, "wrenlow", 2},
        {"redis://127.0.0.1", false, false, 0, "", 0},          // no port
        {"redis://a:1,b:2", false, false, 0, "", 0},            // one host only
        {"redis-sentinel://h1:26379", false, false, 0, "", 0},  // no primary's name
        {"redis://h:0", false, false, 0, "", 0},                // port out of range
        {"redis://h:6379/x", false, false, 0, "", 0},           // database not a number
        {"redis://h;rm -rf:6379", false, false, 0, "", 0},      // not a host name
        {"http://127.0.0.1:6379", false, false, 0, "", 0},
    };
    for (const Case& c : cases) {
        std::string error;
        auto a = parseRedisUrl(c.url, error);
        ASSERT_EQ(a.has_value(), c.ok) << c.url << ": " << error;
        if (!a) {
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(a->sentinel, c.sentinel) << c.url;
        EXPECT_EQ(a->hosts.size(), c.hosts) << c.url;
        EXPECT_EQ(a->master, c.master) << c.url;
        EXPECT_EQ(a->db, c.db) << c.url;
    }
}

// The lines a registry logs, for the tests that count them.
struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& l) {
            std::lock_guard lock(mutex);
            lines.push_back(l);
        };
    }
    size_t containing(const std::string& text) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (const auto& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }
};

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/deps.sh)";
        redis_ = std::make_unique<RedisProcess>();
        ASSERT_TRUE(redis_->ping()) << "redis-server did not answer on port " << redis_->port();
    }
    RegistryConfig config() {
        std::string error;
        RegistryConfig c;
        c.redis = *parseRedisUrl(redis_->url(), error);
        c.arena_id = "a1";
        c.url = "ws://10.0.0.5:8420";
        c.region = "eu";
        c.version = "1";
        c.heartbeat = 200ms;  // the rule is the same at the program's one second, the test is quicker
        c.timeout = 200ms;
        c.log = lines_.sink();
        return c;
    }
    std::string field(const std::string& name) {
        return redis_->call({"HGET", kArenaKeyPrefix + "a1", name}).text;
    }
    std::unique_ptr<RedisProcess> redis_;
    Lines lines_;
};

TEST_F(RegistryTest, HeartbeatWritesTheEntryWithItsExpiryAndTheLoad) {
    Registry r(config());
    r.post({.players = 7, .capacity = 100, .draining = false});
    r.start();
    ASSERT_TRUE(waitFor([&] { return field("players") == "7"; }, 5s));
    EXPECT_EQ(field("url"), "ws://10.0.0.5:8420");
    EXPECT_EQ(field("region"), "eu");
    EXPECT_EQ(field("capacity"), "100");
    EXPECT_EQ(field("state"), "ready");
    EXPECT_EQ(field("version"), "1");
    const long long ttl = redis_->call({"PTTL", kArenaKeyPrefix + "a1"}).integer;
    EXPECT_GT(ttl, 0);
    EXPECT_LE(ttl, kArenaExpiryMs);
    EXPECT_EQ(redis_->call({"ZSCORE", kArenasKey, "a1"}).text, "7");

    // The next heartbeats carry what was posted since, and renew the expiry.
    r.post({.players = 9, .capacity = 100, .draining = true});
    ASSERT_TRUE(waitFor([&] { return field("state") == "draining"; }, 5s));
    EXPECT_EQ(field("players"), "9");
    EXPECT_EQ(redis_->call({"ZSCORE", kArenasKey, "a1"}).text, "9");

    // A clean stop takes the entry out at once.
    r.stop();
    EXPECT_EQ(redis_->call({"EXISTS", kArenaKeyPrefix + "a1"}).integer, 0);
    EXPECT_EQ(redis_->call({"ZSCORE", kArenasKey, "a1"}).type, Reply::Type::Nil);
}

TEST_F(RegistryTest, AnEntryNotRenewedExpires) {
    // What the heartbeat leaves behind lasts its expiry and no longer: the same transaction written
    // once, with nobody to renew it.
    Registry r(config());
    r.start();
    ASSERT_TRUE(waitFor([&] { return r.heartbeats() > 0; }, 5s));
    // Another arena's entry, written as an arena that was then killed would have left it.
    redis_->call({"HSET", kArenaKeyPrefix + "dead", "url", "ws://x:1", "state", "ready"});
    redis_->call({"PEXPIRE", kArenaKeyPrefix + "dead", std::to_string(kArenaExpiryMs)});
    ASSERT_TRUE(waitFor(
        [&] {
            return redis_->call({"EXISTS", kArenaKeyPrefix + "dead"}).integer == 0;
        },
        std::chrono::milliseconds(kArenaExpiryMs + 2000)));
    // Ours is renewed all that time.
    EXPECT_EQ(redis_->call({"EXISTS", kArenaKeyPrefix + "a1"}).integer, 1);
}

TEST_F(RegistryTest, ComesBackAfterRedisRestartsAndSaysSoOnce) {
    Registry r(config());
    r.post({.players = 3, .capacity = 50});
    r.start();
    ASSERT_TRUE(waitFor([&] { return r.reachable() && field("players") == "3"; }, 5s));

    const uint16_t port = redis_->port();
    redis_->kill();
    ASSERT_TRUE(waitFor([&] { return !r.reachable(); }, 5s));
    // Scores of deaths while Redis is away wait for it.
    r.recordScore("Wren", 120);
    const uint64_t beats = r.heartbeats();
    redis_ = std::make_unique<RedisProcess>(port);
    ASSERT_TRUE(redis_->ping());
    ASSERT_TRUE(waitFor([&] { return field("players") == "3"; }, 5s))
        << "the entry is back after the restart";
    EXPECT_GT(r.heartbeats(), beats);
    ASSERT_TRUE(waitFor([&] { return redis_->call({"ZSCORE", kBoardAllKey, "Wren"}).text == "120"; }, 5s));
    // Several failed tries, one line each way.
    EXPECT_EQ(lines_.containing("Redis unreachable"), 1u);
    EXPECT_EQ(lines_.containing("reachable again"), 1u);
}

TEST_F(RegistryTest, ScoresKeepTheBestOnBothBoardsAndTheDayExpires) {
    RegistryConfig c = config();
    c.unix_seconds = [] { return 1799020800LL; };  // 2027-01-04 00:00 UTC
    Registry r(c);
    r.start();
    r.recordScore("Wren", 300);
    r.recordScore("Kite", 120);
    r.recordScore("Wren", 90);  // worse than before: the board keeps 300
    const std::string day = dayBoardKey(1799020800LL);
    EXPECT_EQ(day, kBoardDayPrefix + "2027-01-04");
    ASSERT_TRUE(waitFor([&] { return r.scoresSent() == 3; }, 5s));
    for (const std::string& key : {kBoardAllKey, day}) {
        EXPECT_EQ(redis_->call({"ZSCORE", key, "Wren"}).text, "300") << key;
        EXPECT_EQ(redis_->call({"ZSCORE", key, "Kite"}).text, "120") << key;
    }
    const long long ttl = redis_->call({"TTL", day}).integer;
    EXPECT_GT(ttl, kDayBoardExpirySeconds - 60);
    EXPECT_LE(ttl, kDayBoardExpirySeconds);
    EXPECT_EQ(redis_->call({"TTL", kBoardAllKey}).integer, -1) << "the all-time board never expires";
}

TEST_F(RegistryTest, PostingNeverWaitsForARedisThatStoppedAnswering) {
    Registry r(config());
    r.start();
    ASSERT_TRUE(waitFor([&] { return r.reachable(); }, 5s));
    redis_->pause();
    ASSERT_TRUE(waitFor([&] { return !r.reachable(); }, 5s)) << "a call to a stopped Redis times out";
    // The registry's thread is in its calls to the stopped Redis meanwhile; the poster goes on.
    for (int i = 0; i < 5000; ++i) {
        r.post({.players = static_cast<size_t>(i), .capacity = 100});
        r.recordScore("p", static_cast<uint32_t>(i));
    }
    redis_->resume();
    ASSERT_TRUE(waitFor([&] { return field("players") == "4999"; }, 5s));
    EXPECT_EQ(lines_.containing("Redis unreachable"), 1u);
}

}  // namespace
}  // namespace registry
