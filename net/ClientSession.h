#pragma once
// The server's view of one client's conversation: a Hello first and only once, then inputs and pings
// (together no faster than the frame rate) and acknowledgements of snapshots that were sent, in order.
// Anything else ends the conversation with a reason; the caller closes the connection with
// reasonText(reason).
#include <cstdint>
#include <optional>
#include <span>

#include "net/Protocol.h"
#include "net/RateLimiter.h"
#include "net/Snapshot.h"

namespace net {

struct SessionLimits {
    double inputs_per_second = 60;  // the game's frame rate
    double input_burst = 30;        // a client's frames can bunch up after a stall
};

class ClientSession {
  public:
    enum class Verdict {
        Joined,      // a good Hello: the server answers Welcome (or a Refusal of its own, e.g. ServerFull)
        Input,       // a new heading and boost, in input()
        Acked,       // a snapshot acknowledged
        Pinged,      // answer with pong() at once
        Refuse,      // answer with refusal(reason), then close
        Disconnect,  // close with reason
    };
    struct Outcome {
        Verdict verdict;
        Reason reason = Reason::BadMessage;  // for Refuse and Disconnect
        std::string detail;                  // what was wrong, for the server's log
    };

    explicit ClientSession(SessionLimits limits = {});

    Outcome receive(std::span<const uint8_t> bytes, double nowMs);

    // The next snapshot for this client, once it has joined; nothing before that or after the end.
    std::optional<Bytes> snapshot(const View& now, std::span<const PelletEaten> eaten = {});

    bool joined() const { return state_ == State::Joined; }
    bool ended() const { return state_ == State::Ended; }
    const Hello& hello() const { return hello_; }
    const Input& input() const { return input_; }
    Pong pong() const { return Pong{ping_stamp_}; }  // the answer to the last Ping
    const SnapshotHistory& history() const { return history_; }

  private:
    enum class State { AwaitingHello, Joined, Ended };
    Outcome end(Verdict v, Reason r, std::string detail);

    State state_ = State::AwaitingHello;
    RateLimiter inputs_;
    Hello hello_;
    Input input_;
    uint32_t ping_stamp_ = 0;
    SnapshotHistory history_;
};

inline Bytes refusal(Reason r) {
    return encode(Refusal{r, kProtocolVersion});
}

}  // namespace net
