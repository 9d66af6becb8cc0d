/*
 * Replaces the global allocation operators with versions over malloc and free, so a thread can
 * count its own heap requests. setCounting switches counting for the calling thread alone.
 * allocations returns that thread's total, which is never reset, so a caller compares two
 * readings.
 */
#include <cstdlib>
#include <new>

#include "net/tests/CountingNew.h"

namespace {
thread_local bool counting = false;
thread_local uint64_t counted = 0;
}  // namespace

namespace counting_new {
uint64_t allocations() {
    return counted;
}
void setCounting(bool on) {
    counting = on;
}
}  // namespace counting_new

void* operator new(std::size_t size) {
    if (counting) ++counted;
    // malloc may return null for zero bytes, which would look like exhaustion here.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++counted;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
    return operator new(size, t);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
