#include "server/registry/LobbyStore.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "server/registry/Keys.h"

namespace registry {

namespace {

// KEYS[1]: the arenas by load. ARGV[1]: the prefix of an arena's hash, ARGV[2]: the region ("": any).
// The arenas in order of load, fullest first; the first ready one of the region with room gets one
// more reserved seat. An id whose hash has expired (its arena stopped heartbeating) leaves the set
// here, so a dead arena is never handed out. One script, so two lobbies at once cannot both give
// away an arena's last seat.
constexpr const char* kAllocateScript = R"lua(
local ids = redis.call('ZREVRANGE', KEYS[1], 0, -1)
for _, id in ipairs(ids) do
  local key = ARGV[1] .. id
  local a = redis.call('HMGET', key, 'url', 'region', 'players', 'capacity', 'state', 'reserved')
  if not a[1] then
    redis.call('ZREM', KEYS[1], id)
  elseif a[5] == 'ready' and (ARGV[2] == '' or a[2] == ARGV[2]) then
    local load = (tonumber(a[3]) or 0) + (tonumber(a[6]) or 0)
    if load < (tonumber(a[4]) or 0) then
      redis.call('HINCRBY', key, 'reserved', 1)
      redis.call('ZINCRBY', KEYS[1], 1, id)
      return {id, a[1]}
    end
  end
end
return false
)lua";

}  // namespace

LobbyStore::LobbyStore(RedisAddress redis, std::chrono::milliseconds timeout, size_t links)
    : redis_(std::move(redis)), timeout_(timeout) {
    for (size_t i = 0; i < std::max<size_t>(1, links); ++i)
        idle_.push_back(std::make_unique<RedisLink>(redis_, timeout_));
}

LobbyStore::~LobbyStore() = default;

std::unique_ptr<RedisLink> LobbyStore::borrow() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !idle_.empty(); });
    auto link = std::move(idle_.back());
    idle_.pop_back();
    return link;
}

void LobbyStore::giveBack(std::unique_ptr<RedisLink> link) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(link));
    }
    cv_.notify_one();
}

bool LobbyStore::prepare(std::string& error) {
    auto link = borrow();
    auto r = link->call({"SCRIPT", "LOAD", kAllocateScript}, error);
    giveBack(std::move(link));
    if (!r) return false;
    if (r->isError()) {
        error = "the allocation script was refused: " + r->text;
        return false;
    }
    std::lock_guard lock(mutex_);
    sha_ = r->text;
    return true;
}

// EVALSHA, and on a server that does not know the script (a new primary after a fail-over, a
// restarted Redis) EVAL, which also caches it there.
std::optional<Reply> LobbyStore::runScript(RedisLink& link, const Command& keysAndArgs, std::string& error) {
    std::string sha;
    {
        std::lock_guard lock(mutex_);
        sha = sha_;
    }
    if (!sha.empty()) {
        Command c{"EVALSHA", sha};
        c.insert(c.end(), keysAndArgs.begin(), keysAndArgs.end());
        auto r = link.call(c, error);
        if (!r || !(r->isError() && r->text.rfind("NOSCRIPT", 0) == 0)) return r;
    }
    Command c{"EVAL", kAllocateScript};
    c.insert(c.end(), keysAndArgs.begin(), keysAndArgs.end());
    return link.call(c, error);
}

Allocation LobbyStore::allocate(const std::string& region) {
    auto link = borrow();
    std::string error;
    auto r = runScript(*link, {"1", kArenasKey, kArenaKeyPrefix, region}, error);
    giveBack(std::move(link));
    Allocation a;
    if (!r || r->isError()) return a;
    if (r->type == Reply::Type::Array && r->items.size() == 2) {
        a.outcome = Allocation::Outcome::Arena;
        a.id = r->items[0].text;
        a.url = r->items[1].text;
    } else {
        a.outcome = Allocation::Outcome::NoRoom;
    }
    return a;
}

std::optional<std::vector<BoardRow>> LobbyStore::board(bool day, size_t count, long long unixSeconds) {
    auto link = borrow();
    std::string error;
    const std::string key = day ? dayBoardKey(unixSeconds) : kBoardAllKey;
    auto r =
        link->call({"ZREVRANGE", key, "0", std::to_string(count == 0 ? 0 : count - 1), "WITHSCORES"}, error);
    giveBack(std::move(link));
    if (!r || r->type != Reply::Type::Array) return std::nullopt;
    std::vector<BoardRow> rows;
    for (size_t i = 0; i + 1 < r->items.size(); i += 2)
        rows.push_back({r->items[i].text, std::atoll(r->items[i + 1].text.c_str())});
    return rows;
}

bool LobbyStore::reachable() {
    auto link = borrow();
    std::string error;
    auto r = link->call({"PING"}, error);
    giveBack(std::move(link));
    return r && !r->isError();
}

}  // namespace registry
