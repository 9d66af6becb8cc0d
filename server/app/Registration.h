#pragma once
// The arena's figures and its players' scores, handed to its entry in the registry: the tick thread
// posts a copy after every tick and each score at its death; the registry's own thread writes them.
#ifdef ZOZI_HAVE_REGISTRY
#include <algorithm>

#include "server/app/ArenaServer.h"
#include "server/registry/Registry.h"

namespace server {

inline void reportTo(registry::Registry& entry, ServerConfig& config) {
    const size_t capacity = static_cast<size_t>(std::max(0, config.arena.max_players));
    config.on_load = [&entry, capacity](size_t players, bool draining) {
        entry.post({.players = players, .capacity = capacity, .draining = draining});
    };
    config.on_score = [&entry](const std::string& nickname, uint32_t score) {
        entry.recordScore(nickname, score);
    };
    entry.post({.players = 0, .capacity = capacity});
}

}  // namespace server
#endif
