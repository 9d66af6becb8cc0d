/*
 * Paces one client's snapshots by refilling a token bucket from tick differences: due() asks
 * without spending, and sent() charges what went out, possibly into debt.
 */
#include "net/SnapshotPacer.h"

#include <algorithm>

namespace net {

SnapshotPacer::SnapshotPacer(PacingLimits limits, double ticksPerSecond)
    : limits_(limits),
      bytesPerTick_(limits.bytes_per_second / std::max(1.0, ticksPerSecond)),
      tokens_(limits.byte_burst) {}

void SnapshotPacer::refill(uint64_t tick) {
    // An equal or older tick adds nothing, and the unsigned subtraction cannot wrap.
    if (tick > tick_) {
        tokens_ = std::min(limits_.byte_burst, tokens_ + static_cast<double>(tick - tick_) * bytesPerTick_);
        tick_ = tick;
    }
}

bool SnapshotPacer::due(uint64_t tick, uint32_t unacked, bool wholeUnacked) {
    refill(tick);
    // Over its bytes: nothing until the bucket has refilled, whatever its acknowledgements say.
    if (limits_.bytes_per_second > 0 && tokens_ < 0) {
        ++skipped_;
        return false;
    }
    const bool late = limits_.max_unacked > 0 && (unacked >= limits_.max_unacked || wholeUnacked);
    // Only lateness counts towards this limit; waits for bytes leave inARow_ alone.
    if (late && inARow_ < limits_.max_skipped) {
        ++inARow_;
        ++skipped_;
        return false;
    }
    inARow_ = 0;
    return true;
}

void SnapshotPacer::sent(uint64_t tick, size_t bytes) {
    refill(tick);
    // No floor: by default, 20000 bytes from a full 16384 leave -3616, about seven ticks of
    // waiting.
    if (limits_.bytes_per_second > 0) tokens_ -= static_cast<double>(bytes);
}

}  // namespace net
