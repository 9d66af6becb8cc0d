#include "MainData/online/Prediction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "world/Angles.h"

namespace zozi {
namespace {

// The drawn moment of the prediction follows the match's estimate of the present at most this much
// faster or slower than the clock, so a better estimate never makes the head jump; further off than
// kPresentLostMs (the first frames, a long stall) it starts again there.
constexpr double kPresentRate = 0.1;
constexpr double kPresentLostMs = 250;
// The head runs at most a round trip and this much ahead of the newest snapshot: when snapshots stop,
// it waits for them rather than running on alone.
constexpr double kMostLeadMs = 200;

// The world's frame units stand for the world's time for one step.
class FrameUnits {
  public:
    FrameUnits(World& w, Number units) : w_(w), saved_(w.vfr) { w.vfr = units; }
    ~FrameUnits() { w_.vfr = saved_; }
    FrameUnits(const FrameUnits&) = delete;
    FrameUnits& operator=(const FrameUnits&) = delete;

  private:
    World& w_;
    Number saved_;
};

}  // namespace

void Prediction::reset() {
    active_ = false;
    head_ = Head{};
    at_ = 0;
    present_ms_ = 0;
    head_seq_ = 0;
    seen_seq_ = 0;
    stamped_seq_ = 0;
    trail_count_ = 0;
    corr_x_ = corr_y_ = corr_ang_ = 0;
    corrections_ = 0;
    correction_sum_ = correction_max_ = 0;
    for (Ramp& r : ramps_) r = Ramp{};
}

void Prediction::apply(Head& h, const OnlineMatch::SentInput& in, const MyZozi& shape) {
    // As the arena takes a player's input: the wish at once, a press or release of the boost.
    probe_.ang = h.ang;
    probe_.wang = h.wang;
    probe_.dir = h.dir;
    World::aimHead(probe_, net::headingRadians(in.heading));
    h.wang = probe_.wang;
    h.dir = probe_.dir;
    if (in.boost != h.boost_wish) {
        h.boost_wish = in.boost;
        h.accelerating = in.boost && rules_.canPayBoost(shape);
    }
}

void Prediction::step(Head& h, const MyZozi& shape, Number units, bool lay) {
    probe_.sc = shape.sc;
    probe_.scang = shape.scang;
    probe_.normal_speed = shape.normal_speed;
    probe_.msl = shape.msl;
    probe_.xx = h.x;
    probe_.yy = h.y;
    probe_.ang = h.ang;
    probe_.wang = h.wang;
    probe_.dir = h.dir;
    probe_.sp = h.sp;
    probe_.spang = h.spang;
    probe_.acceleration_amount = h.acceleration_amount;
    probe_.accelerating = h.accelerating;
    {
        // A world step's order for one snake: the boost ramp (phase 17), then its turn and move.
        FrameUnits frame(rules_, units);
        rules_.rampSpeed(probe_);
        rules_.turnHead(probe_);
        rules_.moveHead(probe_);
    }
    h.x = probe_.xx;
    h.y = probe_.yy;
    h.ang = probe_.ang;
    h.dir = probe_.dir;
    h.sp = probe_.sp;
    h.spang = probe_.spang;
    h.acceleration_amount = probe_.acceleration_amount;
    if (!lay) return;
    // A point is laid where the head is once it is a spacing from the newest one.
    const Number dx = h.x - last_point_.x, dy = h.y - last_point_.y;
    if (std::sqrt(dx * dx + dy * dy) >= shape.msl) {
        last_point_ = {h.x, h.y};
        if (trail_count_ < kMaxTrail) trail_[trail_count_++] = last_point_;
    }
}

void Prediction::applyDue(Head& h, uint16_t& seq, const OnlineMatch& om, uint32_t t, const MyZozi& shape) {
    for (size_t i = 0; i < om.pendingInputs(); ++i) {
        const OnlineMatch::SentInput& in = om.pendingInput(i);
        if (!net::newerInput(in.seq, seq)) continue;
        if (due_[in.seq % due_.size()] > t) break;  // the rest are later still
        apply(h, in, shape);
        seq = in.seq;
    }
}

void Prediction::stepTick(Head& h, uint16_t& seq, const OnlineMatch& om, uint32_t t, const MyZozi& shape) {
    applyDue(h, seq, om, t, shape);
    step(h, shape, om.welcome().world.frames_per_tick, true);
    ramps_[t % kRampTicks] = Ramp{t, h.sp, h.spang, h.acceleration_amount};
}

void Prediction::present(const OnlineMatch& om, const MyZozi& shape, Number& x, Number& y, Number& ang) {
    // The part of the next tick begun: a copy of the head stepped that far with every input sent, so
    // that the newest wish shows at once.
    const double ticks = present_ms_ / om.tickLengthMs() - at_;
    Head h = head_;
    if (ticks > 0) {
        uint16_t seq = head_seq_;
        applyDue(h, seq, om, UINT32_MAX, shape);
        step(h, shape, om.welcome().world.frames_per_tick * std::min(1.0, ticks), false);
    }
    x = h.x;
    y = h.y;
    ang = h.ang;
}

void Prediction::reconcile(const OnlineMatch& om, const net::SnakeView& own, uint32_t tick,
                           const MyZozi& shape) {
    // The server's head at its tick, with the last input it applied as its wish.
    Head h;
    h.x = net::worldUnits(own.head.x);
    h.y = net::worldUnits(own.head.y);
    h.ang = h.wang = net::headingRadians(own.heading);
    h.accelerating = own.boost;
    const OnlineMatch::SentInput& applied = om.appliedInput();
    if (applied.seq != 0) {
        probe_.ang = h.ang;
        probe_.wang = h.ang;
        probe_.dir = 0;
        World::aimHead(probe_, net::headingRadians(applied.heading));
        h.wang = probe_.wang;
        h.dir = probe_.dir;
        h.boost_wish = applied.boost;
    }
    // The ramp is not in the snapshot: the one this prediction had at that tick, or one at rest.
    const Ramp& r = ramps_[tick % kRampTicks];
    if (r.tick == tick && active_) {
        h.sp = r.sp;
        h.spang = r.spang;
        h.acceleration_amount = r.acceleration_amount;
    } else {
        h.acceleration_amount = own.boost ? 1 : 0;
        h.sp = own.boost ? rules_.nsp3 : shape.normal_speed;
        h.spang = std::min<Number>(1, h.sp / rules_.spangdv);
    }
    trail_count_ = 0;
    last_point_ = own.body.empty()
                      ? Point{h.x, h.y}
                      : Point{net::worldUnits(own.body.back().x), net::worldUnits(own.body.back().y)};
    uint16_t seq = applied.seq;
    if (!active_ || tick >= at_) {
        at_ = tick;  // nothing predicted past the server yet
    } else {
        uint32_t from = tick;
        if (at_ - from > kRampTicks) from = at_ - kRampTicks;
        for (uint32_t t = from + 1; t <= at_; ++t) stepTick(h, seq, om, t, shape);
    }
    head_ = h;
    head_seq_ = seq;
}

void Prediction::update(const OnlineMatch& om, const net::SnakeView* own, uint32_t snapshotSeq, uint32_t tick,
                        const MyZozi& shape, double frameMs) {
    const double tick_ms = om.tickLengthMs();
    // The inputs sent since the last frame take the tick after the present: the prediction's, or
    // before it has started (an input in the frame of the first snapshot) the match's estimate.
    const uint32_t next =
        active_ ? at_ + 1 : static_cast<uint32_t>(std::max(0.0, om.presentMs() / tick_ms)) + 1;
    for (size_t i = 0; i < om.pendingInputs(); ++i) {
        const OnlineMatch::SentInput& in = om.pendingInput(i);
        if (!net::newerInput(in.seq, stamped_seq_)) continue;
        due_[in.seq % due_.size()] = next;
        stamped_seq_ = in.seq;
    }
    if (active_) {
        // The present moves on by the frame, nudged toward the match's estimate.
        present_ms_ += frameMs;
        const double error = om.presentMs() - present_ms_;
        if (std::abs(error) > kPresentLostMs) {
            present_ms_ = om.presentMs();
        } else {
            present_ms_ += std::clamp(error, -kPresentRate * frameMs, kPresentRate * frameMs);
        }
        present_ms_ = std::min(present_ms_, tick * tick_ms + om.roundTripMs() + kMostLeadMs);
        const uint32_t target = static_cast<uint32_t>(std::max(0.0, present_ms_ / tick_ms));
        if (target > at_ + kMostTicksAFrame) at_ = target - kMostTicksAFrame;
        for (; at_ < target; ++at_) stepTick(head_, head_seq_, om, at_ + 1, shape);
    }

    if (own && snapshotSeq != seen_seq_) {
        seen_seq_ = snapshotSeq;
        Number ox = 0, oy = 0, oa = 0;
        const bool was = active_;
        if (was) present(om, shape, ox, oy, oa);
        if (!was) {
            present_ms_ =
                std::clamp(om.presentMs(), tick * tick_ms, tick * tick_ms + om.roundTripMs() + kMostLeadMs);
            at_ = tick;
        }
        reconcile(om, *own, tick, shape);
        // Never drawn behind the server's own moment.
        present_ms_ = std::max(present_ms_, tick * tick_ms);
        active_ = true;
        if (!was) {
            // The first snapshot: the present is ahead of it by the round trip.
            const uint32_t target = static_cast<uint32_t>(std::max(0.0, present_ms_ / tick_ms));
            for (; at_ < target && at_ < tick + kRampTicks; ++at_)
                stepTick(head_, head_seq_, om, at_ + 1, shape);
        } else {
            Number nx = 0, ny = 0, na = 0;
            present(om, shape, nx, ny, na);
            const Number jx = ox - nx, jy = oy - ny;
            const Number jump = std::sqrt(jx * jx + jy * jy);
            ++corrections_;
            correction_sum_ += jump;
            correction_max_ = std::max(correction_max_, jump);
            corr_x_ += jx;
            corr_y_ += jy;
            corr_ang_ = angleDiff(normAngle(oa + corr_ang_), na);
            if (std::sqrt(corr_x_ * corr_x_ + corr_y_ * corr_y_) > kSnapDistance)
                corr_x_ = corr_y_ = corr_ang_ = 0;
        }
    }
    if (!active_) return;

    // What is left of the correction: a share of it each frame, never more than half the head's own
    // step of the frame.
    const Number left = std::exp(-frameMs / kBlendMs);
    const Number dist = std::sqrt(corr_x_ * corr_x_ + corr_y_ * corr_y_);
    if (dist > 0) {
        const Number units = frameMs / tick_ms * om.welcome().world.frames_per_tick;
        const Number most = kMaxBlendSpeed * head_.sp * units / 4;
        const Number removed = std::min(dist * (1 - left), most);
        const Number keep = dist > removed ? (dist - removed) / dist : 0;
        corr_x_ *= keep;
        corr_y_ *= keep;
    }
    corr_ang_ *= left;
    Number x = 0, y = 0, a = 0;
    present(om, shape, x, y, a);
    draw_x_ = x + corr_x_;
    draw_y_ = y + corr_y_;
    draw_ang_ = normAngle(a + corr_ang_);
}

}  // namespace zozi
