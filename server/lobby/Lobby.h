#pragma once
// The lobby's answers, without the HTTP server around them (main.cpp runs it on the transport's):
//
//   GET /arena[?region=R]           200 {"id":"...","url":"ws://..."}: an arena with a seat kept for
//                                   the caller; 503 {"error":"no arena has room"} or
//                                   {"error":"registry unreachable"}
//   GET /leaderboard[?period=day|all]  200 {"period":"day","top":[{"name":"...","score":N},...]}, the
//                                   top ten across every arena (period: day by default)
//   GET /healthz                    200 while Redis answers, else 503
//
// Pages from the allowed origins may read the answers (CORS); each address has a bound on its
// requests a second. Nothing is kept between requests but those buckets, so lobbies run side by side.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/RateLimiter.h"
#include "net/transport/HttpServer.h"
#include "server/registry/LobbyStore.h"

namespace lobby {

struct LobbyOptions {
    std::vector<std::string> allowed_origins;  // "*": any
    double requests_per_second = 10;           // per address, with twice as many at once
    size_t board_rows = 10;
    std::function<long long()> unix_seconds;  // the day of the board; the system clock when unset
};

// The figures of a run, for --stats.
struct LobbyStats {
    uint64_t requests = 0;
    uint64_t arena_requests = 0, arenas_given = 0, no_room = 0, registry_down = 0, rate_limited = 0;
    double arena_ms_median = 0, arena_ms_p99 = 0;  // /arena's time in the lobby, Redis' answer included
};
std::string statsJson(const LobbyStats& s);

class Lobby {
  public:
    Lobby(registry::LobbyStore& store, LobbyOptions options);
    // From the server's threads, several at once.
    net::transport::HttpResponse handle(const net::transport::HttpRequest& request);
    LobbyStats stats() const;

  private:
    net::transport::HttpResponse route(const net::transport::HttpRequest& request, const std::string& path,
                                       const std::string& query);
    bool allow(const std::string& address);

    registry::LobbyStore& store_;
    LobbyOptions options_;

    std::mutex ratesMutex_;
    struct Rate {
        net::RateLimiter bucket;
        double lastMs = 0;
    };
    std::unordered_map<std::string, Rate> rates_;
    double sweptMs_ = 0;

    mutable std::mutex statsMutex_;
    LobbyStats counts_;
    std::vector<uint32_t> arenaBuckets_;  // /arena's time in 10 µs buckets
};

// A query's value by name, percent-decoded; "" when it is not there.
std::string queryValue(const std::string& query, const std::string& name);
// A JSON string literal of `text`.
std::string jsonString(const std::string& text);

}  // namespace lobby
