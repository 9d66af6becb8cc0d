#pragma once
// What a lobby asks the registry: an arena with room, and the board. Safe from several threads at
// once: each call borrows one of a few links and gives it back, so a lobby answers as many requests
// at once as it has links. Nothing is kept between calls but the links, which is why lobbies can run
// side by side.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/registry/RedisLink.h"

namespace registry {

struct Allocation {
    enum class Outcome { Arena, NoRoom, RegistryDown };
    Outcome outcome = Outcome::RegistryDown;
    std::string id, url;
};

struct BoardRow {
    std::string name;
    long long score = 0;
};

class LobbyStore {
  public:
    LobbyStore(RedisAddress redis, std::chrono::milliseconds timeout, size_t links);
    ~LobbyStore();

    // Loads the allocation script on one link (the others load it when they first need it); false
    // with the reason when Redis cannot be reached. A lobby may start without it and answer 503.
    bool prepare(std::string& error);

    // The fullest ready arena of `region` ("" for any) that has room, with one seat reserved in it
    // until the arena's next heartbeat.
    Allocation allocate(const std::string& region);
    // The top `count` of the day's board (or the all-time one), best first; empty when Redis is away.
    std::optional<std::vector<BoardRow>> board(bool day, size_t count, long long unixSeconds);
    // True when Redis answers.
    bool reachable();

  private:
    std::unique_ptr<RedisLink> borrow();
    void giveBack(std::unique_ptr<RedisLink> link);
    std::optional<Reply> runScript(RedisLink& link, const Command& keysAndArgs, std::string& error);

    RedisAddress redis_;
    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<RedisLink>> idle_;
    std::string sha_;  // of the script, once loaded
};

}  // namespace registry
