/*
 * Replaces the program's global operator new and delete with versions built on malloc and free
 * that can count allocations. start() zeroes the tally and turns counting on for the calling
 * thread, and count() reads the calling thread's tally, so both belong on the thread being
 * measured. Frees are not counted, and nothing here turns counting off again.
 */
#include "app/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Thread-local, so the driver's and SDL's own threads neither count nor race with the game's.
thread_local bool counting = false;
thread_local uint64_t allocations = 0;

void* allocate(std::size_t size) {
    // Counted once per request, before the loop, so retries add nothing and a request that ends in
    // bad_alloc still counts.
    if (counting) ++allocations;
    // operator new must not return null for size 0, but malloc(0) may, and the loop would take
    // that for a failure.
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        // The handler may release memory and return, which leads to another try, or leave by
        // throwing.
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (counting) ++allocations;
    const std::size_t a = static_cast<std::size_t>(align);
    if (size == 0) size = 1;
    for (;;) {
        void* p = nullptr;
        // posix_memalign needs a multiple of the pointer size, so smaller alignments are raised:
        // with 8-byte pointers, 4 becomes 8 and 64 stays 64. Its blocks may be passed to free, as
        // the aligned deletes do.
        if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size) == 0) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

namespace alloc_counter {

void start() {
    counting = true;
    allocations = 0;
}

uint64_t count() {
    return allocations;
}

}  // namespace alloc_counter

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // An exception leaving a noexcept function would end the program, so bad_alloc, or whatever
    // the handler throws, becomes a null result.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
