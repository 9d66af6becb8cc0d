#pragma once
// FNV-1a over the bytes of the state a determinism test cares about.
#include <cstddef>
#include <cstdint>
#include <string>

#include "world/Records.h"

namespace testing_support {

struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void num(zozi::Number x) { bytes(&x, sizeof x); }
    void i32(zozi::Int x) { bytes(&x, sizeof x); }
    void text(const std::string& s) { bytes(s.data(), s.size()); }
};

}  // namespace testing_support
