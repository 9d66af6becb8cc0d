#pragma once
// The wall clock the game reads its frame time from. Desktop: a monotonic clock in milliseconds since
// start-up; headless and --fixed-step: a manual clock advanced by the run loop.
namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double nowMs() const = 0;
};

// A clock that moves only when told to; tests and fixed-step runs use it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double startMs = 0) : now_(startMs) {}
    double nowMs() const override { return now_; }
    void set(double ms) { now_ = ms; }
    void advance(double ms) { now_ += ms; }

private:
    double now_;
};

}  // namespace platform
