/*
 * Passes in-range ids through and maps the others by counting up; a lift still returns its id
 * before the entry goes.
 */
#include "platform/common/TouchIds.h"

namespace platform {

int32_t TouchIds::id(int64_t native, bool lifting) {
    if (native >= 0 && native < kMouseTouchId) return static_cast<int32_t>(native);
    auto it = remapped_.find(native);
    if (it == remapped_.end()) it = remapped_.emplace(native, next_++).first;
    const int32_t id = it->second;
    if (lifting) remapped_.erase(it);
    return id;
}

}  // namespace platform
