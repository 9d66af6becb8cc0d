/*
 * Takes one reading of the process's memory in megabytes; the build decides which allocator is
 * asked for the heap figure.
 */
#include "tests/soak/MemoryGauge.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "platform/common/Sanitizers.h"

#ifdef ZOZI_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace soak {

bool sanitizedBuild() {
#ifdef ZOZI_ASAN
    return true;
#else
    return false;
#endif
}

MemorySample sampleMemory() {
    MemorySample m;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        long size = 0, resident = 0;
        // Both fields count pages: 256 resident pages of 4096 bytes give 1 MB. Unless both are
        // read, rssMb stays 0.
        if (std::fscanf(f, "%ld %ld", &size, &resident) == 2)
            m.rssMb = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                      (1024.0 * 1024.0);
        std::fclose(f);
    }
#ifdef ZOZI_ASAN
    m.heapMb = static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#else
    // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks, so the sum
    // needs both.
    const struct mallinfo2 info = mallinfo2();
    m.heapMb = static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#endif
    return m;
}

}  // namespace soak
