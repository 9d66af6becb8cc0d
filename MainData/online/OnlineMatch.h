#pragma once
// One online match's conversation with an arena server: the socket, the handshake, the snapshots
// with their acknowledgements, the board, the death and every way the connection can end. It holds
// no game records: the controller (MainData/online/OnlineWorld.cpp) turns what it holds into the
// world it draws.
//
// The drawn moment runs about 100 ms of server time behind the newest snapshot, so that there is
// nearly always a snapshot on each side of it to interpolate between. Its clock is the platform's:
// each frame it moves on by the frame's time, a little faster or slower (at most a fifth) to keep the
// buffer at its size, and it never passes the newest snapshot: a starved buffer makes the snakes
// wait, never jump. When snapshots come back after a stall, the drawn moment runs through what
// came within kCatchUpMs, then goes on at the usual pace.
//
// The player's own inputs are numbered and kept until a snapshot says the server applied them, so
// that the game can predict its own snake ahead of the snapshots (MainData/online/Prediction.h).
// The prediction runs at the server tick an input sent now would first be stepped at: the newest
// snapshot's clock plus a round trip, the round trip measured from the inputs' acknowledgements.
//
// Nothing here waits for the network: the socket queues what is sent and poll() takes what came.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/Protocol.h"
#include "net/RateLimiter.h"
#include "net/Snapshot.h"
#include "platform/runtime/ArenaSocket.h"

namespace zozi {

class OnlineMatch {
  public:
    enum class Phase {
        Connecting,  // the socket is opening, or the Hello waits for its Welcome
        Playing,     // welcomed: snapshots come
        Watching,    // died: the socket stays open and the snapshots follow the killer until close()
        Ended,       // died, refused, unreachable or dropped; the socket is closed or closing
    };
    // OriginRefused: the server does not take players from this page (browsers only).
    enum class Ending {
        None,
        Died,
        Unreachable,
        VersionMismatch,
        ServerFull,
        ShuttingDown,
        Dropped,
        OriginRefused
    };

    static constexpr double kBufferMs = 100;         // the drawn moment behind the newest snapshot
    static constexpr double kJoinTimeoutMs = 10000;  // from opening to the Welcome
    static constexpr double kSilenceMs = 10000;      // a welcomed connection quiet this long is dropped
    static constexpr double kStallMs = 500;          // no snapshot this long: the player is told
    static constexpr double kCatchUpMs = 450;        // the drawn moment reaches the buffer within this
    static constexpr double kPingMs = 1000;          // a Ping this often, for the round trip

    // A snapshot and the server time of its tick.
    struct Timed {
        double ms = 0;
        net::Snapshot snap;
        bool passed = false;  // the drawn moment has reached it (its pellets are in the drawn world)
    };

    // The snapshots held, oldest first, in a ring of kMaxBuffered + 1 slots: a slot let go keeps its
    // snapshot's storage, and the next snapshot is read into it.
    class Buffer {
      public:
        static constexpr size_t kMaxBuffered = 64;  // a drawn moment this far behind lets the oldest go
        Buffer() : slots_(kMaxBuffered + 1) {}
        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Timed& operator[](size_t i) { return slots_[(first_ + i) % slots_.size()]; }
        const Timed& operator[](size_t i) const { return slots_[(first_ + i) % slots_.size()]; }
        Timed& front() { return (*this)[0]; }
        const Timed& front() const { return (*this)[0]; }
        Timed& back() { return (*this)[size_ - 1]; }
        const Timed& back() const { return (*this)[size_ - 1]; }
        // The slot after the newest, for the next snapshot; push() then holds it.
        Timed& spare() { return (*this)[size_]; }
        void push() {
            if (size_ == kMaxBuffered) pop_front();
            ++size_;
        }
        void pop_front() {
            first_ = (first_ + 1) % slots_.size();
            --size_;
        }

        template <typename B, typename T>
        struct Iter {
            B* b;
            size_t i;
            T& operator*() const { return (*b)[i]; }
            T* operator->() const { return &(*b)[i]; }
            Iter& operator++() { return ++i, *this; }
            bool operator==(const Iter& o) const { return i == o.i; }
        };
        Iter<Buffer, Timed> begin() { return {this, 0}; }
        Iter<Buffer, Timed> end() { return {this, size_}; }
        Iter<const Buffer, const Timed> begin() const { return {this, 0}; }
        Iter<const Buffer, const Timed> end() const { return {this, size_}; }

      private:
        std::vector<Timed> slots_;
        size_t first_ = 0, size_ = 0;
    };

    // Opens the socket at once and says Hello as soon as it is connected. `sockets` must outlive this.
    // Times come in twice: `nowMs` the platform clock the game runs on (which a fixed step moves by the
    // step each frame), `wallMs` the machine's real time, which the network's limits and time-outs
    // are counted in.
    OnlineMatch(platform::ArenaSockets& sockets, const std::string& url, net::Hello hello, double nowMs,
                double wallMs);
    ~OnlineMatch();
    OnlineMatch(const OnlineMatch&) = delete;
    OnlineMatch& operator=(const OnlineMatch&) = delete;

    // Takes every event the socket has for this frame, never waiting: the Welcome, snapshots (each
    // acknowledged), the board, the death, a refusal, the close; then the time-outs.
    void poll(double nowMs, double wallMs);
    // Moves the drawn moment on by the frame's `frameMs` of the platform clock.
    void advance(double frameMs);
    // The player's wanted heading (radians) and boost, sent when either changed; call once a frame.
    // On a display faster than the server's input rate a change may wait a frame or two.
    void steer(double heading, bool boost);
    // A normal close (the match is left): the phase becomes Ended.
    void close();

    Phase phase() const { return phase_; }
    Ending ending() const { return ending_; }
    bool welcomed() const { return welcomed_; }
    const net::Welcome& welcome() const { return welcome_; }
    bool hasBoard() const { return has_board_; }
    const net::Leaderboard& board() const { return board_; }
    // The player's score: the final one after a death, else the last board's.
    uint32_t score() const { return ending_ == Ending::Died ? death_.score : board_.score; }
    // The Death (valid once the ending is Died) and the best rank of the boards before it (0: none).
    const net::Death& death() const { return death_; }
    uint32_t bestRank() const { return best_rank_; }
    // The last round trip of a Ping, ms; negative before the first Pong.
    double pingMs() const { return ping_rtt_ms_; }
    // The whole seconds left before a draining arena closes, as the server last said them; -1 while
    // it is not draining.
    int drainingSeconds() const { return draining_seconds_; }
    // Platform time since the last snapshot came (or since the Welcome, before the first); 0 when
    // not playing. Past kStallMs the line is stalled.
    double stalledMs() const;
    // Flags raised by poll() for the controller, each cleared by its taker.
    bool takeWelcome() { return take(welcome_news_); }
    bool takeBoard() { return take(board_news_); }
    bool takeEnding() { return take(ending_news_); }

    // Snapshots held, oldest first: those the drawn moment has passed that still serve as the
    // earlier end of the interpolation, and the ones ahead of it.
    Buffer& buffer() { return buffer_; }
    const Buffer& buffer() const { return buffer_; }
    double renderMs() const { return render_ms_; }
    // The snapshots around the drawn moment and the fraction of the way from `a` to `b`; `b` is null
    // while `a` is the newest (or only) snapshot. Both null before the first snapshot.
    struct Span {
        const Timed* a = nullptr;
        const Timed* b = nullptr;
        double f = 0;
    };
    Span span() const;
    // Forgets the snapshots before the earlier end of the interpolation (call after the passed ones
    // have been taken into the drawn world).
    void dropPassed();

    // ---- the player's inputs, for the prediction of its own snake ----
    struct SentInput {
        uint16_t seq = 0;
        uint16_t heading = 0;
        bool boost = false;
        double sent_ms = 0;  // platform time it was sent
    };
    static constexpr size_t kMaxPendingInputs = 64;  // older unapplied inputs are forgotten
    // The inputs sent that no snapshot has said applied yet, oldest first.
    size_t pendingInputs() const { return pending_count_; }
    const SentInput& pendingInput(size_t i) const {
        return pending_[(pending_first_ + i) % kMaxPendingInputs];
    }
    // The last input the server applied; seq 0 before the first.
    const SentInput& appliedInput() const { return applied_; }
    // The round trip of an input to its first snapshot, the least delayed of recent ones (ms).
    double roundTripMs() const { return rtt_ms_; }
    // The server time (ms) an input sent now would reach the world at, by the estimates so far.
    double presentMs() const { return now_ms_ + offset_ms_ + rtt_ms_; }
    double tickLengthMs() const { return 1000.0 / std::max<uint16_t>(1, welcome_.world.ticks_per_second); }

  private:
    static bool take(bool& flag) {
        const bool was = flag;
        flag = false;
        return was;
    }
    void onMessage(const std::vector<uint8_t>& data, double nowMs);
    void onMessage(net::Welcome& m, double nowMs);
    void onMessage(net::Refusal& m, double nowMs);
    void onMessage(net::SnapshotBytes& m, double nowMs);
    void onMessage(net::Leaderboard& m, double nowMs);
    void onMessage(net::Death& m, double nowMs);
    void onMessage(net::Pong& m, double nowMs);
    void onMessage(net::Draining& m, double nowMs);
    void onSnapshot(std::span<const uint8_t> data, double nowMs);
    void end(Ending why);
    double tickMs(uint32_t tick) const;
    void inputsApplied(uint16_t applied, double nowMs);
    void roundTrip(double sample);
    // Encodes `m` into the kept buffer and hands it to the socket, which copies it.
    template <typename M>
    void send(const M& m) {
        net::encodeInto(m, out_);
        socket_->send(out_);
    }

    std::unique_ptr<platform::ArenaSocket> socket_;
    net::Bytes out_;  // the message being sent: its capacity serves every message after it
    net::Hello hello_;
    Phase phase_ = Phase::Connecting;
    Ending ending_ = Ending::None;
    bool welcomed_ = false;
    net::Welcome welcome_;
    net::SnapshotReceiver receiver_;
    Buffer buffer_;
    net::Leaderboard board_;
    bool has_board_ = false;
    net::Death death_;
    uint32_t best_rank_ = 0;
    int draining_seconds_ = -1;
    bool welcome_news_ = false, board_news_ = false, ending_news_ = false;

    double opened_ms_ = 0;      // when the socket was opened (wall)
    double last_heard_ms_ = 0;  // when the last message came (wall)
    bool have_clock_ = false;   // offset_ms_ has its first sample
    double offset_ms_ = 0;      // server time minus platform time, smoothed over the arrivals
    double render_ms_ = 0;      // the drawn moment, server time
    double now_ms_ = 0;         // the platform time of the last poll
    double snapshot_ms_ = 0;    // the platform time the last snapshot came (or the Welcome)
    double catch_up_left_ = 0;  // platform ms left of a catch-up after a stall; 0 for none
    double ping_ms_ = -1;       // the wall time of the last Ping sent
    double ping_rtt_ms_ = -1;
    double wall_ms_ = 0;  // the wall time of the last poll

    bool closing_ = false;  // close() was asked of the socket
    // Inputs stay below the server's limit (the game's frame rate) on any display, by the wall.
    net::RateLimiter input_limit_{50, 10};
    bool sent_any_input_ = false;
    uint16_t sent_heading_ = 0;
    bool sent_boost_ = false;

    uint16_t next_input_ = 1;  // the number of the next input; 0 is "none yet" on the wire
    std::array<SentInput, kMaxPendingInputs> pending_{};
    size_t pending_first_ = 0, pending_count_ = 0;
    SentInput applied_;
    double hello_ms_ = -1;   // platform time the Hello went out
    bool have_rtt_ = false;  // rtt_ms_ has its first sample
    double rtt_ms_ = 0;      // the round trip estimate
};

}  // namespace zozi
