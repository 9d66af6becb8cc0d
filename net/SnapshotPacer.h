#pragma once
// The server's pace of snapshots to one client, counted in world ticks (no clock: the tick thread
// drives it, and tests drive it tick by tick).
//
// A client whose acknowledgements fall behind is skipped: while `max_unacked` snapshots wait for its
// acknowledgement it gets none, so a late client gets fewer snapshots rather than bigger ones (its
// deltas would be against ever older bases). A whole view (its base was too old) is followed by
// nothing until it is acknowledged: the deltas after it need it as their base, and a client too late
// for deltas costs one whole view per round trip, not one per snapshot. After `max_skipped` groups
// skipped in a row it gets one anyway, so a client that never acknowledges still sees the world now
// and then. And every client's bytes are bounded per world second by a token bucket: what it
// is sent spends tokens (snapshots, boards, everything), a snapshot waits while the bucket is empty.
#include <cstddef>
#include <cstdint>

namespace net {

struct PacingLimits {
    uint32_t max_unacked = 6;             // about 200 ms of snapshots: a prompt client is never skipped
    uint32_t max_skipped = 30;            // at most a second without a snapshot while connected
    double bytes_per_second = 32 * 1024;  // per client; 0: no bound
    double byte_burst = 16 * 1024;        // what the bucket holds
};

class SnapshotPacer {
  public:
    SnapshotPacer() : SnapshotPacer(PacingLimits{}, 60) {}
    SnapshotPacer(PacingLimits limits, double ticksPerSecond);

    // Whether this client gets the snapshot of world tick `tick`, with `unacked` snapshots it was
    // sent and has not acknowledged, `wholeUnacked` if the last of them was a whole view. A false
    // counts as skipped.
    bool due(uint64_t tick, uint32_t unacked, bool wholeUnacked);
    // `bytes` went to this client at `tick` (any message).
    void sent(uint64_t tick, size_t bytes);

    uint64_t skipped() const { return skipped_; }
    double tokens() const { return tokens_; }

  private:
    void refill(uint64_t tick);

    PacingLimits limits_;
    double bytesPerTick_;
    double tokens_;
    uint64_t tick_ = 0;    // of the last refill
    uint32_t inARow_ = 0;  // groups skipped for lateness since the last snapshot
    uint64_t skipped_ = 0;
};

}  // namespace net
