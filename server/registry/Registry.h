#pragma once
// The arena's entry in the registry: a thread of its own that, every second, writes the arena's hash
// and load in one transaction (see Keys.h) and sends the scores of the deaths since. Whoever holds
// the world only posts a copy of its figures and the scores (post(), recordScore(): a lock held for
// a copy, never a wait on Redis). A Redis that is away or stops answering costs the arena nothing
// but its entry: the thread says so once in the log, tries again with a growing pause (at most a
// second) and says once when Redis is reachable again. Scores wait meanwhile, a bounded number.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "server/registry/RedisLink.h"

namespace registry {

struct RegistryConfig {
    RedisAddress redis;
    std::string arena_id;  // the hash's name
    std::string url;       // what the lobby hands to clients
    std::string region;
    std::string version;
    std::chrono::milliseconds heartbeat{1000};
    std::chrono::milliseconds timeout{500};   // each connect and each call
    size_t scores_waiting = 4096;             // scores kept while Redis is away; the oldest go first
    std::function<long long()> unix_seconds;  // the day of a score; the system clock when unset
    std::function<void(const std::string&)> log;
};

struct ArenaLoad {
    size_t players = 0;
    size_t capacity = 0;
    bool draining = false;
};

class Registry {
  public:
    explicit Registry(RegistryConfig config);
    ~Registry();  // stop()
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // The arena's name and the address handed out, once the port is known; before start().
    void setIdentity(std::string arenaId, std::string url) {
        config_.arena_id = std::move(arenaId);
        config_.url = std::move(url);
    }
    void start();
    // Takes the entry out of the registry (a clean exit is gone at once, not after its expiry),
    // sends the scores still waiting if Redis answers, and ends the thread.
    void stop();

    // Any thread, cheap.
    void post(const ArenaLoad& load);
    void recordScore(const std::string& nickname, uint32_t score);

    // For the tests and the log.
    bool reachable() const { return reachable_.load(); }
    uint64_t heartbeats() const { return heartbeats_.load(); }  // transactions Redis confirmed
    uint64_t scoresSent() const { return scoresSent_.load(); }

  private:
    struct Score {
        std::string nickname;
        uint32_t score;
    };
    void run();
    bool heartbeat(const ArenaLoad& load, std::string& error);
    bool sendScores(std::deque<Score>& scores, std::string& error);
    void unreachable(const std::string& why);
    void log(const std::string& line);

    RegistryConfig config_;
    RedisLink link_;  // the thread's only

    std::mutex mutex_;
    std::condition_variable cv_;
    ArenaLoad load_;
    std::deque<Score> scores_;
    uint64_t scoresDropped_ = 0;
    bool stopping_ = false;

    std::atomic<bool> reachable_{false};
    std::atomic<uint64_t> heartbeats_{0};
    std::atomic<uint64_t> scoresSent_{0};
    bool saidUnreachable_ = false;
    std::thread thread_;
};

}  // namespace registry
