/*
 * Runs the lookup as a state machine that the caller drives: the constructor sends the first
 * request, poll() takes the reply or sends the next request once its wait is over, and takeArena()
 * hands over the address found. If that arena then turns the player away, refused() can put the
 * lookup back to Asking. Lobby 503s and arena refusals draw on the same count of asks. Failures
 * end in fail(), which keeps the ending and its words.
 */
#include "MainData/online/LobbyJoin.h"

#include "net/Json.h"
#include "net/Url.h"

namespace zozi {
namespace {

// The lobby's address without its query, with no slash at its end, and the query ("" none).
void splitLobby(const std::string& lobby, std::string& base, std::string& query) {
    const size_t q = lobby.find('?');
    // With no '?', q is npos and this takes the whole address.
    base = lobby.substr(0, q);
    query = q == std::string::npos ? "" : lobby.substr(q + 1);
    // Not the slashes of the scheme: "http://" keeps them.
    const size_t scheme = base.find("://");
    const size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    while (base.size() > host && base.back() == '/') base.pop_back();
}

}  // namespace

bool LobbyJoin::isLobbyAddress(const std::string& server) {
    // Searching backwards from position 0 can match only there, so this is a prefix test; it is
    // case-sensitive.
    return server.rfind("http://", 0) == 0 || server.rfind("https://", 0) == 0;
}

std::string LobbyJoin::arenaRequest(const std::string& lobby) {
    std::string base, query;
    splitLobby(lobby, base, query);
    return base + "/arena" + (query.empty() ? "" : "?" + query);
}

std::string LobbyJoin::dayBoardRequest(const std::string& lobby) {
    std::string base, query;
    splitLobby(lobby, base, query);
    return base + "/leaderboard?period=day";
}

std::string LobbyJoin::arenaOf(const std::string& body) {
    const auto answer = net::json::parse(body);
    const net::json::Value* url = answer ? answer->find("url") : nullptr;
    if (!url || !url->isString()) return "";
    const std::string& text = url->text;
    if (text.size() > kMaxUrlBytes || !net::parseUrl(text)) return "";
    return text;
}

LobbyJoin::LobbyJoin(platform::HttpRequests& http, std::string lobby, net::Hello hello, double wallMs)
    : http_(http), lobby_(std::move(lobby)), hello_(std::move(hello)) {
    if (!net::parseHttpUrl(lobby_)) {
        fail(OnlineMatch::Ending::Unreachable, "not an http:// or https:// address: " + lobby_);
        return;
    }
    ask(wallMs);
}

void LobbyJoin::ask(double wallMs) {
    // Counted before the request is made, so one that cannot be made uses up an ask too.
    ++asks_;
    request_ = http_.get(arenaRequest(lobby_), kRequestTimeoutMs);
    if (!request_) fail(OnlineMatch::Ending::Unreachable, "the request could not be made");
    next_ms_ = wallMs;
}

void LobbyJoin::poll(double wallMs) {
    if (state_ != State::Asking) return;
    if (!request_) {
        if (wallMs >= next_ms_) ask(wallMs);
        return;
    }
    platform::HttpReply reply;
    if (!request_->poll(reply)) return;
    // Let go before the status is read: after again() the state is Asking, and a null request_
    // makes poll() wait for next_ms_.
    request_.reset();
    if (reply.status == 200) {
        arena_ = arenaOf(reply.body);
        if (arena_.empty())
            return fail(OnlineMatch::Ending::Unreachable, "the lobby's answer names no arena");
        state_ = State::Found;
        return;
    }
    if (reply.status == 503) return again(OnlineMatch::Ending::ServerFull, wallMs);  // no arena with room
    if (reply.status == 0) return fail(OnlineMatch::Ending::Unreachable, "the lobby: " + reply.error);
    fail(OnlineMatch::Ending::Unreachable, "the lobby answered " + std::to_string(reply.status));
}

bool LobbyJoin::takeArena(std::string& url) {
    if (state_ != State::Found) return false;
    url = arena_;
    state_ = State::Joining;
    return true;
}

bool LobbyJoin::refused(OnlineMatch::Ending why, double wallMs) {
    if (state_ != State::Joining) return false;
    if (why != OnlineMatch::Ending::ServerFull && why != OnlineMatch::Ending::ShuttingDown) {
        fail(why, "the arena ended the connection", false);
        return false;
    }
    // Checked here although again() checks too, because its failure would raise news and the
    // player would be told twice.
    if (asks_ >= kAsks) {
        // The match's own ending tells the player.
        fail(why, why == OnlineMatch::Ending::ShuttingDown ? "the arena is restarting" : "the arena is full",
             false);
        return false;
    }
    again(why, wallMs);
    return state_ == State::Asking;
}

void LobbyJoin::again(OnlineMatch::Ending why, double wallMs) {
    if (asks_ >= kAsks) {
        fail(why, why == OnlineMatch::Ending::ShuttingDown ? "the arena is restarting" : "no arena has room");
        return;
    }
    state_ = State::Asking;
    // The wait grows with the asks made: 250 ms after the first, 500 ms after the second; the
    // third is the last.
    next_ms_ = wallMs + kAgainMs * asks_;
}

void LobbyJoin::fail(OnlineMatch::Ending why, std::string words, bool news) {
    state_ = State::Failed;
    failure_news_ = news;
    failure_ = why;
    why_ = std::move(words);
    request_.reset();
}

}  // namespace zozi
