#pragma once
// This test binary's allocations, counted on the thread that asks (net/ cannot use the game's
// counter): the binary's operator new counts while a Counter lives on the calling thread.
#include <cstdint>

namespace counting_new {

uint64_t allocations();  // on the calling thread, since it started
void setCounting(bool on);

class Counter {
  public:
    Counter() : start_(allocations()) { setCounting(true); }
    ~Counter() { setCounting(false); }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;
    uint64_t count() const { return allocations() - start_; }  // since this counter began

  private:
    uint64_t start_;
};

}  // namespace counting_new
