#pragma once
// The memory this process holds, read cheaply enough to sample during a long run: the resident set
// from the kernel, and the bytes live on the heap from the allocator (AddressSanitizer's when it is in
// the build, glibc's otherwise).
#include <cstddef>

namespace soak {

struct MemorySample {
    double rssMb = 0;   // resident set
    double heapMb = 0;  // bytes handed out by the allocator and not yet freed
};

MemorySample sampleMemory();
// True in a build with AddressSanitizer, whose quarantine and shadow memory make the resident set
// grow for a while whatever the program does.
bool sanitizedBuild();

}  // namespace soak
