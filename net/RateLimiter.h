#pragma once
// A token bucket: `burst` events at once, refilled at `perSecond`. Time comes from the caller in
// milliseconds; a clock that steps backwards refills nothing.
namespace net {

class RateLimiter {
  public:
    RateLimiter(double perSecond, double burst) : rate_(perSecond / 1000), burst_(burst), tokens_(burst) {}

    // Takes `cost` tokens if they are there.
    bool allow(double nowMs, double cost = 1) {
        if (!started_) {
            started_ = true;
            lastMs_ = nowMs;
        } else if (nowMs > lastMs_) {
            tokens_ += (nowMs - lastMs_) * rate_;
            if (tokens_ > burst_) tokens_ = burst_;
            lastMs_ = nowMs;
        }
        if (tokens_ < cost) return false;
        tokens_ -= cost;
        return true;
    }

  private:
    double rate_;  // tokens per millisecond
    double burst_;
    double tokens_;
    double lastMs_ = 0;
    bool started_ = false;
};

}  // namespace net
