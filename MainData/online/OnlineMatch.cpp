#include "MainData/online/OnlineMatch.h"

#include <algorithm>
#include <cstring>
#include <variant>

namespace zozi {
namespace {

// At most this many socket events are taken in one frame, so a flood cannot hold the frame up; the
// rest wait for the next frame.
constexpr int kEventsPerFrame = 512;
// The drawn moment catches up (or falls back) by its error over this time, within the rate limits.
constexpr double kSteerMs = 400;
constexpr double kMinRate = 0.5, kMaxRate = 1.2;
// Further behind than this with the snapshots there to show (they came back after a stall), the
// drawn moment runs through them over OnlineMatch::kCatchUpMs instead.
constexpr double kBehindMs = 100;
// Further off than this (a long stall), the drawn moment starts again where the buffer is.
constexpr double kLostMs = 2000;
// A later arrival than the clock's estimate moves it back this much of the way; an earlier one at once.
constexpr double kClockDecay = 0.02;
// A longer round trip than the estimate moves it this much of the way; a shorter one at once.
constexpr double kRoundTripDecay = 0.05;

// What the game says of a connection that closed: the server's reason, where it gives one; otherwise
// a connection that never got its Welcome was not reachable, and one that had it was dropped.
OnlineMatch::Ending closedEnding(const net::CloseInfo& close, bool welcomed) {
    using Ending = OnlineMatch::Ending;
    if (close.cause == net::Cause::OriginRefused) return Ending::OriginRefused;
    if (close.cause == net::Cause::Protocol) {
        switch (close.protocol) {
            case net::Reason::ShuttingDown:
                return Ending::ShuttingDown;
            case net::Reason::ServerFull:
                return Ending::ServerFull;
            case net::Reason::VersionMismatch:
                return Ending::VersionMismatch;
            default:
                break;
        }
    }
    return welcomed ? Ending::Dropped : Ending::Unreachable;
}

}  // namespace

OnlineMatch::OnlineMatch(platform::ArenaSockets& sockets, const std::string& url, net::Hello hello,
                         double nowMs, double wallMs)
    : hello_(std::move(hello)), opened_ms_(wallMs), last_heard_ms_(wallMs), now_ms_(nowMs), wall_ms_(wallMs) {
    socket_ = sockets.open(url);
    if (!socket_) end(Ending::Unreachable);
}

OnlineMatch::~OnlineMatch() {
    if (socket_ && !closing_) socket_->close();
}

double OnlineMatch::tickMs(uint32_t tick) const {
    return tick * 1000.0 / welcome_.world.ticks_per_second;
}

void OnlineMatch::poll(double nowMs, double wallMs) {
    now_ms_ = nowMs;
    wall_ms_ = wallMs;
    platform::SocketEvent ev;
    for (int n = 0; socket_ && n < kEventsPerFrame && socket_->poll(ev); ++n) {
        switch (ev.kind) {
            case platform::SocketEvent::Kind::Connected:
                if (phase_ == Phase::Connecting) {
                    send(hello_);
                    hello_ms_ = nowMs;
                }
                break;
            case platform::SocketEvent::Kind::Message:
                last_heard_ms_ = wallMs;
                if (phase_ != Phase::Ended) onMessage(ev.data, nowMs);
                break;
            case platform::SocketEvent::Kind::Closed:
                socket_.reset();  // nothing follows a close
                if (phase_ == Phase::Watching) {
                    // The server's watch is over: the death said everything already.
                    phase_ = Phase::Ended;
                    closing_ = true;
                }
                if (phase_ == Phase::Ended) break;
                end(closedEnding(ev.close, welcomed_));
                break;
        }
    }
    if (phase_ == Phase::Connecting && wallMs - opened_ms_ > kJoinTimeoutMs) end(Ending::Unreachable);
    if (phase_ == Phase::Playing && wallMs - last_heard_ms_ > kSilenceMs) end(Ending::Dropped);
    if (phase_ == Phase::Watching && wallMs - last_heard_ms_ > kSilenceMs) close();
    // The round trip, asked now and then; the answer comes with the snapshots.
    if (phase_ == Phase::Playing && socket_ && (ping_ms_ < 0 || wallMs - ping_ms_ >= kPingMs)) {
        ping_ms_ = wallMs;
        send(net::Ping{static_cast<uint32_t>(static_cast<uint64_t>(wallMs))});
    }
}

double OnlineMatch::stalledMs() const {
    return phase_ == Phase::Playing ? std::max(0.0, now_ms_ - snapshot_ms_) : 0;
}

void OnlineMatch::onMessage(const std::vector<uint8_t>& data, double nowMs) {
    // Anything we cannot read, or a client's message from the server, is not a server we can talk to.
    auto m = net::decodeServerMessage(data);
    if (!m) return end(welcomed_ ? Ending::Dropped : Ending::Unreachable);
    std::visit([&](auto& msg) { onMessage(msg, nowMs); }, *m.value);
}

void OnlineMatch::onMessage(net::Welcome& m, double nowMs) {
    if (welcomed_) return end(Ending::Dropped);
    if (m.version != net::kProtocolVersion) return end(Ending::VersionMismatch);
    welcome_ = m;
    welcomed_ = true;
    // The handshake is the first round trip, until the inputs give better ones.
    if (hello_ms_ >= 0) roundTrip(nowMs - hello_ms_);
    welcome_news_ = true;
    phase_ = Phase::Playing;
    snapshot_ms_ = nowMs;
}

void OnlineMatch::onMessage(net::Refusal& m, double) {
    switch (m.reason) {
        case net::Reason::VersionMismatch:
            return end(Ending::VersionMismatch);
        case net::Reason::ServerFull:
            return end(Ending::ServerFull);
        case net::Reason::ShuttingDown:
            return end(Ending::ShuttingDown);
        default:
            return end(welcomed_ ? Ending::Dropped : Ending::Unreachable);
    }
}

void OnlineMatch::onMessage(net::SnapshotBytes& m, double nowMs) {
    if (!welcomed_) return end(Ending::Unreachable);
    onSnapshot(m.bytes, nowMs);
}

void OnlineMatch::onMessage(net::Leaderboard& m, double) {
    board_ = std::move(m);
    if (phase_ == Phase::Playing && board_.rank != 0 && (best_rank_ == 0 || board_.rank < best_rank_))
        best_rank_ = board_.rank;
    has_board_ = true;
    board_news_ = true;
}

void OnlineMatch::onMessage(net::Death& m, double) {
    if (phase_ != Phase::Playing) return;
    death_ = std::move(m);
    // The line stays open: the snapshots now follow the killer, for the game-over card.
    phase_ = Phase::Watching;
    ending_ = Ending::Died;
    ending_news_ = true;
}

void OnlineMatch::onMessage(net::Pong& m, double) {
    const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(wall_ms_));
    ping_rtt_ms_ = static_cast<double>(static_cast<uint32_t>(now - m.stamp));
}

void OnlineMatch::onMessage(net::Draining& m, double) {
    if (welcomed_) draining_seconds_ = m.seconds;
}

void OnlineMatch::onSnapshot(std::span<const uint8_t> data, double nowMs) {
    // Read into the slot after the newest, which keeps the storage of the snapshot it last held.
    Timed& t = buffer_.spare();
    if (!receiver_.applyInto(data, t.snap).empty()) return end(Ending::Dropped);
    send(net::Ack{t.snap.seq});

    t.ms = tickMs(t.snap.view.tick);
    t.passed = false;
    if (!buffer_.empty() && t.ms < buffer_.back().ms) t.ms = buffer_.back().ms;  // ticks never go back

    // The clock: server time minus platform time at the arrival. The least delayed arrival is the
    // best estimate; later ones pull it back only slowly, so jitter hardly moves it.
    const double sample = t.ms - nowMs;
    if (!have_clock_ || sample > offset_ms_) {
        offset_ms_ = sample;
    } else {
        offset_ms_ += (sample - offset_ms_) * kClockDecay;
    }
    if (!have_clock_) render_ms_ = t.ms;  // the first snapshot is drawn as it is
    have_clock_ = true;

    snapshot_ms_ = nowMs;
    inputsApplied(t.snap.view.input, nowMs);
    buffer_.push();
    if (render_ms_ < buffer_.front().ms) render_ms_ = buffer_.front().ms;
}

void OnlineMatch::advance(double frameMs) {
    if (buffer_.empty()) return;
    const double newest = buffer_.back().ms, oldest = buffer_.front().ms;
    const double target = now_ms_ + offset_ms_ - kBufferMs;
    const double error = target - render_ms_;
    if (error > kLostMs || error < -kLostMs) {
        render_ms_ = std::clamp(target, oldest, newest);
        catch_up_left_ = 0;
        return;
    }
    // Far behind with the snapshots to show: a catch-up that closes the whole gap in kCatchUpMs,
    // evenly, so the snakes run fast for that time and no longer. While nothing comes (the drawn
    // moment stands at the newest) none starts: it would be spent waiting.
    if (catch_up_left_ <= 0 && std::min(error, newest - render_ms_) > kBehindMs) catch_up_left_ = kCatchUpMs;
    double step;
    if (catch_up_left_ > 0 && error > 0) {
        const double share = std::min(1.0, frameMs / catch_up_left_);
        step = frameMs + (error - frameMs) * share;
        catch_up_left_ = std::max(0.0, catch_up_left_ - frameMs);
    } else {
        catch_up_left_ = 0;
        step = frameMs * std::clamp(1 + error / kSteerMs, kMinRate, kMaxRate);
    }
    render_ms_ = std::clamp(render_ms_ + step, oldest, newest);
}

OnlineMatch::Span OnlineMatch::span() const {
    Span s;
    if (buffer_.empty()) return s;
    size_t i = 0;
    while (i + 1 < buffer_.size() && buffer_[i + 1].ms <= render_ms_) ++i;
    s.a = &buffer_[i];
    if (i + 1 < buffer_.size()) {
        s.b = &buffer_[i + 1];
        const double len = s.b->ms - s.a->ms;
        s.f = len > 0 ? std::clamp((render_ms_ - s.a->ms) / len, 0.0, 1.0) : 0;
    }
    return s;
}

void OnlineMatch::dropPassed() {
    while (buffer_.size() >= 2 && buffer_[0].passed && buffer_[1].passed && buffer_[1].ms <= render_ms_)
        buffer_.pop_front();
}

void OnlineMatch::steer(double heading, bool boost) {
    if (phase_ != Phase::Playing || !socket_) return;
    const uint16_t q = net::quantiseHeading(heading);
    if (sent_any_input_ && q == sent_heading_ && boost == sent_boost_) return;
    // The server meters the inputs as they arrive, by its clock: the limit here follows the wall's,
    // whatever the game's step.
    if (!input_limit_.allow(wall_ms_)) return;  // the change goes out at a later frame
    const net::Input in{q, boost, next_input_++};
    if (next_input_ == 0) next_input_ = 1;
    send(in);
    sent_any_input_ = true;
    sent_heading_ = q;
    sent_boost_ = boost;
    if (pending_count_ == kMaxPendingInputs) {
        pending_first_ = (pending_first_ + 1) % kMaxPendingInputs;
        --pending_count_;
    }
    pending_[(pending_first_ + pending_count_++) % kMaxPendingInputs] = SentInput{in.seq, q, boost, now_ms_};
}

void OnlineMatch::inputsApplied(uint16_t applied, double nowMs) {
    while (pending_count_ > 0) {
        const SentInput& in = pending_[pending_first_];
        if (net::newerInput(in.seq, applied)) break;
        // The first snapshot that has an input is a round trip after it, and at most a tick and a
        // snapshot's interval more: the least of them is the link's.
        if (in.seq == applied) roundTrip(nowMs - in.sent_ms);
        applied_ = in;
        pending_first_ = (pending_first_ + 1) % kMaxPendingInputs;
        --pending_count_;
    }
}

void OnlineMatch::roundTrip(double sample) {
    if (sample < 0) return;
    if (!have_rtt_ || sample < rtt_ms_) {
        rtt_ms_ = sample;
    } else {
        rtt_ms_ += (sample - rtt_ms_) * kRoundTripDecay;
    }
    have_rtt_ = true;
}

void OnlineMatch::close() {
    end(Ending::None);
}

void OnlineMatch::end(Ending why) {
    if (phase_ == Phase::Ended) return;
    phase_ = Phase::Ended;
    ending_ = why;
    ending_news_ = why != Ending::None;
    if (socket_ && !closing_) socket_->close();
    closing_ = true;
}

}  // namespace zozi
