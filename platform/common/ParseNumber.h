#pragma once
// Whole texts as numbers, for the command line and the input script: the whole text must be the
// number, with nothing before or after it.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

template <typename Int>
bool parseWhole(const std::string& s, Int& out) {
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, out);
    return !s.empty() && ec == std::errc() && p == end;
}

// A finite decimal number (strtod's forms, so "1e3" and "0x10" too; not "inf" or "nan").
inline bool parseFinite(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

}  // namespace platform
