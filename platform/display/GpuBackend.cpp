/*
 * Counts up handles, sharing the counter with createBuffer(); pixels are ignored.
 */
#include "platform/display/GpuBackend.h"

namespace display {

GpuHandle GpuBackend::createTexture(const draw::Bitmap&, bool) {
    return ++next_;
}

}  // namespace display
