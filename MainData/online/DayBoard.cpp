#include "MainData/online/DayBoard.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "MainData/online/LobbyJoin.h"
#include "net/Nickname.h"

namespace zozi {

std::optional<DayBoard> DayBoard::parse(const std::string& body) {
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    const auto period = answer.find("period");
    const auto top = answer.find("top");
    if (period == answer.end() || *period != "day" || top == answer.end() || !top->is_array())
        return std::nullopt;
    DayBoard b;
    for (const nlohmann::json& e : *top) {
        if (b.top.size() == kTop) break;
        if (!e.is_object()) return std::nullopt;
        const auto name = e.find("name");
        const auto score = e.find("score");
        if (name == e.end() || !name->is_string() || score == e.end() || !score->is_number())
            return std::nullopt;
        const double s = score->get<double>();
        // The names went through the nickname rule at the arena; a board from elsewhere is held to it.
        b.top.push_back({net::filterNickname(name->get<std::string>()),
                         static_cast<uint32_t>(std::clamp(s, 0.0, 4294967295.0))});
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
