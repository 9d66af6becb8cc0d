#pragma once
// How the process gives memory back. The start-up art makes and drops many bitmaps of a few hundred
// kilobytes to 16 MB on several threads; left to itself the C library keeps most of what they freed
// for the rest of the run.
namespace platform {

// Allocations of 256 KB and more are mapped on their own, so freeing one returns it to the system at
// once, and the free end of the heap is returned beyond 1 MB. The runtimes call it before the game
// starts. Nothing where the C library has no such settings.
void returnLargeBlocksWhenFreed();

// Hands every free page the allocator still holds back to the system (after a burst of drawing).
void releaseFreeMemory();

}  // namespace platform
