#include "MainData/online/DayBoard.h"

#include <algorithm>

#include "MainData/online/LobbyJoin.h"
#include "net/Json.h"
#include "net/Nickname.h"

namespace zozi {

std::optional<DayBoard> DayBoard::parse(const std::string& body) {
    const auto answer = net::json::parse(body);
    if (!answer) return std::nullopt;
    const net::json::Value* period = answer->find("period");
    const net::json::Value* top = answer->find("top");
    if (!period || !period->isString() || period->text != "day" || !top || !top->isArray())
        return std::nullopt;
    DayBoard b;
    for (const net::json::Value& e : top->items) {
        if (b.top.size() == kTop) break;
        const net::json::Value* name = e.find("name");
        const net::json::Value* score = e.find("score");
        if (!name || !name->isString() || !score || !score->isNumber()) return std::nullopt;
        // The names went through the nickname rule at the arena; a board from elsewhere is held to it.
        b.top.push_back({net::filterNickname(name->text),
                         static_cast<uint32_t>(std::clamp(score->number, 0.0, 4294967295.0))});
    }
    // Best first, whatever order the answer had.
    std::stable_sort(b.top.begin(), b.top.end(),
                     [](const Entry& a, const Entry& c) { return a.score > c.score; });
    return b;
}

uint32_t DayBoard::best(uint32_t score) const {
    return top.empty() ? score : std::max(top.front().score, score);
}

int DayBoard::place(const std::string& nick, uint32_t score) const {
    // The nickname's score on the board is its best of the day if that is higher.
    for (const Entry& e : top)
        if (e.name == nick && e.score > score) score = e.score;
    int ahead = 0;
    for (const Entry& e : top)
        if (e.name != nick && e.score >= score) ++ahead;
    return ahead < static_cast<int>(kTop) ? ahead + 1 : 0;
}

DayBoardFetch::DayBoardFetch(platform::HttpRequests& http, const std::string& lobby)
    : request_(http.get(LobbyJoin::dayBoardRequest(lobby), kTimeoutMs)) {}

bool DayBoardFetch::poll(std::optional<DayBoard>& out) {
    if (done_) return false;
    platform::HttpReply reply;  // no request: no answer
    if (request_ && !request_->poll(reply)) return false;
    done_ = true;
    request_.reset();
    out = reply.status == 200 ? DayBoard::parse(reply.body) : std::nullopt;
    return true;
}

std::string dayBoardLine(uint32_t best, int place) {
    std::string line = "Best today: " + std::to_string(best);
    if (place > 0) line += " - you are #" + std::to_string(place) + " today";
    return line;
}

}  // namespace zozi
