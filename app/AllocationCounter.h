#pragma once
// Counts the heap allocations (every form of operator new) that one thread makes, for --stats. The
// game binary replaces the global operator new with one that counts, on the thread that asked for
// counting only, and otherwise allocates as usual through malloc. Nothing is counted until start().
#include <cstdint>

namespace alloc_counter {

// Counts from now on the calling thread (the game's one thread).
void start();
// Allocations the counting thread has made since start().
uint64_t count();

}  // namespace alloc_counter
