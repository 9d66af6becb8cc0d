#pragma once
// The player's own snake online, ahead of the server: its head is stepped by the world's own motion
// (World::aimHead, rampSpeed, turnHead, moveHead, at the server's frame units a tick) from the inputs
// the player sent, at the server tick those inputs reach the world (OnlineMatch::presentMs). Each new
// snapshot of the snake starts the head again from the server's, steps the inputs the server has not
// applied yet once more, and the difference between the head drawn before and after is blended away
// over a few frames, never faster than half the snake's own speed: no snap in normal play. The head
// waits for snapshots that stop rather than running on alone. Its length, growth and death stay the
// server's; only the head and the points it laid since the
// snapshot are the prediction's.
//
// Once warm it allocates nothing: every list has its room from the start.
#include <array>
#include <cstddef>
#include <cstdint>

#include "MainData/online/OnlineMatch.h"
#include "net/Snapshot.h"
#include "world/World.h"

namespace zozi {

class Prediction {
  public:
    // `rules`: the world whose tables and constants (the arena's, from its Welcome) the steps use; it
    // must outlive this.
    explicit Prediction(World& rules) : rules_(rules) {}

    // A new match: nothing predicted.
    void reset();
    bool active() const { return active_; }

    // One frame, after the match's poll: the newest snapshot of the own snake (`own`, at the server
    // tick `tick`; null when the snapshot has none) if it is new, then the steps up to the present.
    // `shape` is the own snake's drawn record: its size sets the turn rate, speed and point spacing.
    void update(const OnlineMatch& om, const net::SnakeView* own, uint32_t snapshotSeq, uint32_t tick,
                const MyZozi& shape, double frameMs);

    // The head to draw: the prediction and what is left of its blended correction.
    Number x() const { return draw_x_; }
    Number y() const { return draw_y_; }
    Number ang() const { return draw_ang_; }
    bool boosting() const { return head_.accelerating; }
    Number speed() const { return head_.sp; }  // world units per 4 frame units
    // Points the predicted head laid since the snapshot it started from, oldest first.
    size_t trailPoints() const { return trail_count_; }
    Number trailX(size_t i) const { return trail_[i].x; }
    Number trailY(size_t i) const { return trail_[i].y; }

    // Figures of the run: how far the drawn head would have jumped at each snapshot without the blend.
    uint64_t corrections() const { return corrections_; }
    Number meanCorrection() const { return corrections_ ? correction_sum_ / corrections_ : 0; }
    Number largestCorrection() const { return correction_max_; }

    // The blend: what is left of a correction after t ms is exp(-t / kBlendMs) of it, and no frame
    // takes away more than kMaxBlendSpeed of the snake's own step; further off than kSnapDistance
    // (a place the server chose, not a misprediction) the head is drawn there at once.
    static constexpr double kBlendMs = 60;
    static constexpr double kMaxBlendSpeed = 0.5;
    static constexpr Number kSnapDistance = 400;

  private:
    // What a step of the head changes.
    struct Head {
        Number x = 0, y = 0, ang = 0, wang = 0;
        Int dir = 0;
        Number sp = 0, spang = 0, acceleration_amount = 0;
        bool accelerating = false;
        bool boost_wish = false;  // the last boost input, whose change presses or lets go
    };
    struct Point {
        Number x = 0, y = 0;
    };
    // The speed ramp of each tick stepped, to start a snapshot's head with the ramp it had then.
    struct Ramp {
        uint32_t tick = 0;
        Number sp = 0, spang = 0, acceleration_amount = 0;
    };
    static constexpr size_t kRampTicks = 128;
    static constexpr size_t kMaxTrail = 64;
    static constexpr uint32_t kMostTicksAFrame = 30;

    void apply(Head& h, const OnlineMatch::SentInput& in, const MyZozi& shape);
    // One step of `units` frame units; with `lay`, the head lays trail points as a body would.
    void step(Head& h, const MyZozi& shape, Number units, bool lay);
    // Tick t stepped into h: its inputs, the step, its ramp kept.
    void stepTick(Head& h, uint16_t& seq, const OnlineMatch& om, uint32_t t, const MyZozi& shape);
    // The pending inputs after `seq` that are due by tick t, applied to h; seq follows them.
    void applyDue(Head& h, uint16_t& seq, const OnlineMatch& om, uint32_t t, const MyZozi& shape);
    void reconcile(const OnlineMatch& om, const net::SnakeView& own, uint32_t tick, const MyZozi& shape);
    // The head at the present: the whole ticks' head and the part of the next tick already begun.
    void present(const OnlineMatch& om, const MyZozi& shape, Number& x, Number& y, Number& ang);

    World& rules_;
    MyZozi probe_;  // the record the world's steps work on, its size copied from the drawn snake
    bool active_ = false;
    Head head_;
    uint32_t at_ = 0;        // the server tick head_ has been stepped to
    double present_ms_ = 0;  // the server time the prediction is drawn at
    uint16_t head_seq_ = 0;  // the last input head_ has taken (0: none)
    // The tick each input is first stepped at, by its number: the one after the present it was sent
    // in (the match keeps at most kMaxPendingInputs of them).
    std::array<uint32_t, OnlineMatch::kMaxPendingInputs> due_{};
    uint16_t stamped_seq_ = 0;  // the newest input given its tick
    uint32_t seen_seq_ = 0;     // the last snapshot reconciled with
    std::array<Ramp, kRampTicks> ramps_{};
    std::array<Point, kMaxTrail> trail_{};
    size_t trail_count_ = 0;
    Point last_point_;  // the newest body point: the snapshot's, then the trail's

    Number draw_x_ = 0, draw_y_ = 0, draw_ang_ = 0;
    Number corr_x_ = 0, corr_y_ = 0, corr_ang_ = 0;
    uint64_t corrections_ = 0;
    Number correction_sum_ = 0, correction_max_ = 0;
};

}  // namespace zozi
