#pragma once
// Asking a lobby for an arena: "MultiPlayer Game" with an http:// or https:// address set asks the
// lobby's GET /arena for one, then the game joins the ws:// or wss:// address it answers. An arena
// that refuses the player because it is full or restarting (or a lobby with no room, its 503) is
// asked about again, at most kAsks times in all, a short wait apart; then the player reads the
// usual message. A lobby cannot make the game dial anything but an arena: an answer that is not a
// ws:// or wss:// address by the client's own rule (net/Url.h) ends the lookup.
//
// Like OnlineMatch it holds no socket of its own: the runtime's requests (HttpRequests.h) carry it,
// and nothing here waits for the network. Times are the machine's real time (the wall clock).
#include <memory>
#include <string>

#include "MainData/online/OnlineMatch.h"
#include "platform/runtime/HttpRequests.h"

namespace zozi {

class LobbyJoin {
  public:
    static constexpr int kAsks = 3;  // requests to the lobby in all
    static constexpr double kRequestTimeoutMs = 5000;
    static constexpr double kAgainMs = 250;       // the wait before asking again, times the asks so far
    static constexpr size_t kMaxUrlBytes = 2048;  // an arena's address, at most

    enum class State {
        Asking,   // a request is out, or the next waits its turn
        Found,    // an arena's address is there for the taking
        Joining,  // the game has taken it and joins
        Failed,   // no arena: failure() says what the player reads
    };

    // An http:// or https:// address: one of a lobby, not of an arena.
    static bool isLobbyAddress(const std::string& server);
    // The lobby's request for an arena: its address with /arena after its path, the query kept
    // (http://lobby/?region=eu asks http://lobby/arena?region=eu).
    static std::string arenaRequest(const std::string& lobby);
    // The day's board of the same lobby: /leaderboard?period=day after its path.
    static std::string dayBoardRequest(const std::string& lobby);
    // The arena's address in a lobby's answer to /arena, or "" when it has none the game may dial.
    static std::string arenaOf(const std::string& body);

    // Sends the first request at once. `http` must outlive this. `hello` is what the player says to
    // each arena it is sent to.
    LobbyJoin(platform::HttpRequests& http, std::string lobby, net::Hello hello, double wallMs);

    // Takes the reply of the request out, or sends the next one when its turn has come.
    void poll(double wallMs);
    // The address to join (true once, in Found); the state becomes Joining.
    bool takeArena(std::string& url);
    // The arena joined refused the player before its Welcome (full or restarting: ServerFull or
    // ShuttingDown). True when the lobby will be asked again; false when the asks are used up, or
    // for any other ending: then the state is Failed with that ending.
    bool refused(OnlineMatch::Ending why, double wallMs);

    // True once when the lookup failed on the lobby's side (no arena given): the player is told.
    bool takeFailure() {
        const bool was = failure_news_;
        failure_news_ = false;
        return was;
    }

    State state() const { return state_; }
    const net::Hello& hello() const { return hello_; }
    OnlineMatch::Ending failure() const { return failure_; }
    int asks() const { return asks_; }               // requests sent so far
    const std::string& why() const { return why_; }  // the last failure in words, for the log

  private:
    void ask(double wallMs);
    void again(OnlineMatch::Ending why, double wallMs);
    void fail(OnlineMatch::Ending why, std::string words, bool news = true);

    platform::HttpRequests& http_;
    std::string lobby_;
    net::Hello hello_;
    State state_ = State::Asking;
    OnlineMatch::Ending failure_ = OnlineMatch::Ending::None;
    std::unique_ptr<platform::HttpRequest> request_;  // the one out; null between asks
    double next_ms_ = 0;                              // when the next ask goes out
    int asks_ = 0;
    std::string arena_;
    std::string why_;
    bool failure_news_ = false;
};

}  // namespace zozi
