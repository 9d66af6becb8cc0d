#pragma once
// Where the arenas and the board live in Redis, for the arenas that write them and the lobbies
// that read them.
//
//   wrenlow:arena:ID        hash: url, region, players, capacity, state (ready|draining), version,
//                           reserved (seats the lobbies handed out since the last heartbeat);
//                           expires 3 s after the arena's last heartbeat
//   wrenlow:arenas          sorted set: arena id by its load (players and reserved seats)
//   wrenlow:board:all       sorted set: nickname by its best score
//   wrenlow:board:day:DATE  the same for one UTC day (DATE as 2027-01-04), gone two days later
#include <string>

namespace registry {

inline const std::string kArenaKeyPrefix = "wrenlow:arena:";
inline const std::string kArenasKey = "wrenlow:arenas";
inline const std::string kBoardAllKey = "wrenlow:board:all";
inline const std::string kBoardDayPrefix = "wrenlow:board:day:";

inline constexpr int kArenaExpiryMs = 3000;
inline constexpr int kDayBoardExpirySeconds = 2 * 24 * 3600;

// The day's board key for a time in seconds since the epoch (UTC).
std::string dayBoardKey(long long unixSeconds);

}  // namespace registry
