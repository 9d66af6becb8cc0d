#pragma once
// The ids a backend hands the stage for the touches of a touch screen. A device's finger ids may be
// any 64-bit number and may equal the mouse's id (kMouseTouchId); the game wants int32_t ids that
// stay the same from a touch's begin to its end and are never the mouse's. Ids from 0 up to below the
// mouse's pass as they are; any other gets one of ours above the mouse's while its touch lasts, a new
// one each time, so a touch never takes over an id that an earlier one had.
#include <cstdint>
#include <unordered_map>

#include "platform/runtime/Stage.h"

namespace platform {

class TouchIds {
  public:
    // The stage's id for the device's id `native`. `lifting` marks the touch's last event (end or
    // cancel): after it, an id of ours is forgotten.
    int32_t id(int64_t native, bool lifting);

  private:
    std::unordered_map<int64_t, int32_t> remapped_;  // device id -> ours, while the touch lasts
    int32_t next_ = kMouseTouchId + 1;               // the next id of ours
};

}  // namespace platform
