/*
 * Publishes one arena in Redis from a background thread and passes its scores on to the
 * leaderboards. Callers only leave data under mutex_: the newest load replaces the last, and
 * scores queue up. Each round the thread copies both out, releases the lock, and only then talks
 * to Redis, heartbeat first and scores after it. A failed round keeps its scores in the thread's
 * own queue and shortens the wait before the next. Stopping wakes the thread, which makes one last
 * attempt to send scores and remove the entry before it is joined.
 */
#include "server/registry/Registry.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "server/registry/Keys.h"

namespace registry {

// The day is counted in UTC, so arenas in different time zones share one board: 1799020800 gives
// the prefix followed by 2027-01-04.
std::string dayBoardKey(long long unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    tm day{};
    gmtime_r(&t, &day);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return kBoardDayPrefix + date;
}

// link_ reads config_, not the moved-from parameter; this relies on config_ being declared before
// link_ in the class.
Registry::Registry(RegistryConfig config)
    : config_(std::move(config)), link_(config_.redis, config_.timeout) {}

Registry::~Registry() {
    stop();
}

void Registry::start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
}

void Registry::stop() {
    {
        std::lock_guard lock(mutex_);
        // Makes a second call, or one without start(), do nothing. stopping_ is not reset
        // afterwards, so a stopped Registry cannot be started again.
        if (stopping_ || !thread_.joinable()) return;
        stopping_ = true;
    }
    cv_.notify_all();
    // Joined with mutex_ released, because run() takes it again to see stopping_ and to collect
    // the last scores.
    thread_.join();
}

void Registry::post(const ArenaLoad& load) {
    std::lock_guard lock(mutex_);
    load_ = load;
}

void Registry::recordScore(const std::string& nickname, uint32_t score) {
    {
        std::lock_guard lock(mutex_);
        if (scores_.size() >= config_.scores_waiting) {
            scores_.pop_front();
            ++scoresDropped_;
        }
        scores_.push_back({nickname, score});
    }
    cv_.notify_all();
}

void Registry::log(const std::string& line) {
    if (config_.log) {
        config_.log(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Called on each failed round, but logs only the first of an outage; run() clears saidUnreachable_
// on recovery, so the next outage is logged again.
void Registry::unreachable(const std::string& why) {
    reachable_ = false;
    if (saidUnreachable_) return;
    saidUnreachable_ = true;
    log("registry: Redis unreachable (" + why + "); the arena plays on and tries again");
}

bool Registry::heartbeat(const ArenaLoad& load, std::string& error) {
    const std::string key = kArenaKeyPrefix + config_.arena_id;
    const std::string players = std::to_string(load.players);
    // The seats lobbies reserved since the last heartbeat are confirmed by now (their players are
    // among `players`) or were never taken: either way the count starts again.
    auto replies = link_.pipeline(
        {
            {"MULTI"},
            {"HSET", key, "url", config_.url, "region", config_.region, "players", players, "capacity",
             std::to_string(load.capacity), "state", load.draining ? "draining" : "ready", "version",
             config_.version, "reserved", "0"},
            {"PEXPIRE", key, std::to_string(kArenaExpiryMs)},
            {"ZADD", kArenasKey, players, config_.arena_id},
            {"EXEC"},
        },
        error);
    if (!replies) return false;
    // The last reply is EXEC's: an array when the transaction ran. The earlier ones only say that
    // the commands were queued, so they cannot confirm the heartbeat.
    const Reply& exec = replies->back();
    if (exec.type != Reply::Type::Array) {
        error =
            "heartbeat not applied: " + (exec.text.empty() ? std::string("transaction aborted") : exec.text);
        for (const Reply& r : *replies)
            if (r.isError()) error = "heartbeat refused: " + r.text;
        return false;
    }
    ++heartbeats_;
    return true;
}

bool Registry::sendScores(std::deque<Score>& scores, std::string& error) {
    if (scores.empty()) return true;
    const long long now =
        config_.unix_seconds ? config_.unix_seconds() : static_cast<long long>(time(nullptr));
    // One key for the whole batch, from the time of sending: scores that waited past midnight UTC
    // go on the new day's board.
    const std::string day = dayBoardKey(now);
    std::vector<Command> commands;
    for (const Score& s : scores) {
        // GT: a nickname keeps its best score; a worse one later does not lower it.
        commands.push_back({"ZADD", kBoardAllKey, "GT", std::to_string(s.score), s.nickname});
        commands.push_back({"ZADD", day, "GT", std::to_string(s.score), s.nickname});
    }
    commands.push_back({"EXPIRE", day, std::to_string(kDayBoardExpirySeconds)});
    auto replies = link_.pipeline(commands, error);
    // The scores stay in the queue for the next round. Sending one twice does no harm, since GT
    // ignores a score that is not higher.
    if (!replies) return false;
    for (const Reply& r : *replies) {
        if (r.isError()) {
            // Not a link fault: a later try would be refused the same, so these scores go.
            log("registry: a score was refused: " + r.text);
            break;
        }
    }
    scoresSent_ += scores.size();
    scores.clear();
    return true;
}

void Registry::run() {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kFirstPause{100}, kLongestPause{1000};
    std::chrono::milliseconds pause{0};
    auto next = Clock::now();
    std::deque<Score> scores;
    for (;;) {
        ArenaLoad load;
        {
            std::unique_lock lock(mutex_);
            // Only stopping_ ends this wait early. A new score wakes the thread, but the predicate
            // sends it back to sleep, so scores leave in one batch per round.
            cv_.wait_until(lock, next, [this] { return stopping_; });
            if (stopping_) break;
            load = load_;
            for (Score& s : scores_) scores.push_back(std::move(s));
            scores_.clear();
            if (scoresDropped_ > 0) {
                lock.unlock();
                log("registry: " + std::to_string(std::exchange(scoresDropped_, 0)) +
                    " scores dropped while Redis was away");
            }
        }
        // Old scores that failed wait at the front; the bound holds for them too.
        while (scores.size() > config_.scores_waiting) scores.pop_front();
        std::string error;
        if (heartbeat(load, error) && sendScores(scores, error)) {
            if (saidUnreachable_) {
                saidUnreachable_ = false;
                log("registry: Redis reachable again at " + link_.peer());
            }
            reachable_ = true;
            pause = std::chrono::milliseconds{0};
            // Counted from the planned time, not from now, so the time spent on Redis does not
            // stretch the period. After a round that overran it, the schedule restarts from now
            // instead of firing the missed beats in a burst.
            next += config_.heartbeat;
            if (next < Clock::now()) next = Clock::now() + config_.heartbeat;
        } else {
            unreachable(error);
            // With the default heartbeat the pauses run 100, 200, 400, 800, then 1000 ms; a
            // shorter heartbeat lowers the ceiling.
            pause = std::clamp(pause * 2, kFirstPause, std::min(kLongestPause, config_.heartbeat));
            next = Clock::now() + pause;
        }
    }

    // Gone at once on a clean exit; the scores still waiting go out if Redis answers.
    std::string error;
    {
        std::lock_guard lock(mutex_);
        for (Score& s : scores_) scores.push_back(std::move(s));
        scores_.clear();
    }
    sendScores(scores, error);
    // Sent even if the scores failed. Both the set member and the hash go, so lobbies stop finding
    // the arena without waiting for the expiry.
    link_.pipeline({{"ZREM", kArenasKey, config_.arena_id}, {"DEL", kArenaKeyPrefix + config_.arena_id}},
                   error);
}

}  // namespace registry
