#pragma once
// The wall clock the game reads its frame time from. Desktop: a monotonic clock in milliseconds since
// start-up; headless and --fixed-step: a manual clock advanced by the run loop.
#include <chrono>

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

// The machine's monotonic clock, in milliseconds since this object was made. It never runs backwards.
class SteadyClock final : public Clock {
  public:
    double nowMs() const override {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin_).count();
    }

  private:
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

}  // namespace platform
