#pragma once
// The day's board across arenas, as a lobby serves it (GET /leaderboard?period=day): the best
// scores of the day under the players' nicknames, best first. After an online death the game fetches
// it for the game-over card, which shows the day's best and, when the player made the day's top ten,
// the player's place.
//
// The arena records the death's score on its own time, so the board fetched may not hold it yet:
// the player's place is worked out from the board with the player's own score in it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/HttpRequests.h"

namespace zozi {

struct DayBoard {
    struct Entry {
        std::string name;
        uint32_t score = 0;
    };
    static constexpr size_t kTop = 10;
    std::vector<Entry> top;  // best first, at most kTop

    // A lobby's answer; nothing when it is not the day's board.
    static std::optional<DayBoard> parse(const std::string& body);

    // The day's best with the player's own `score` counted.
    uint32_t best(uint32_t score) const;
    // The player's place (1 to kTop) with its `score` under its nickname `nick`, or 0 outside the top
    // ten. The board keeps one score a nickname, its best: an earlier better score of the same
    // nickname today is the place. A tie goes after the scores already there.
    int place(const std::string& nick, uint32_t score) const;
};

// One fetch of the day's board; nothing here waits for the network.
class DayBoardFetch {
  public:
    static constexpr double kTimeoutMs = 5000;
    // `http` must outlive this. `lobby` is the lobby's address as the game was given it.
    DayBoardFetch(platform::HttpRequests& http, const std::string& lobby);
    // True once, when the fetch has ended: with the board, or without it (no answer, not a board).
    bool poll(std::optional<DayBoard>& out);

  private:
    std::unique_ptr<platform::HttpRequest> request_;
    bool done_ = false;  // the end was reported
};

// The card's line for the day: "Best today: 1234", and " - you are #3 today" in the top ten.
std::string dayBoardLine(uint32_t best, int place);

}  // namespace zozi
