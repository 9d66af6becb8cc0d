#include "platform/runtime/Memory.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's version

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    // Fixed values: they also stop glibc from raising the thresholds itself after the first large free,
    // which is what kept the art's scratch memory resident.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

void releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform
