#pragma once
// The nickname rule of the menu's name field, the one definition the protocol applies to a name that
// arrives from the network: only the characters from the space to the tilde can be typed, and the
// name is cut to its first 24 characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace net {

inline constexpr int kNicknameFirstCode = 32;     // the space
inline constexpr int kNicknameLastCode = 126;     // the tilde
inline constexpr size_t kNicknameMaxLength = 24;  // characters (one byte each)

inline bool isNicknameCode(unsigned char c) {
    return c >= kNicknameFirstCode && c <= kNicknameLastCode;
}

// The characters of `raw` the rule keeps, in order, f(c) for each: every byte outside the typeable
// range is dropped (so a multi-byte UTF-8 character is dropped whole, as the field drops it), and
// what is kept is cut to the length.
template <typename F>
void forEachNicknameCode(std::string_view raw, F&& f) {
    size_t n = 0;
    for (unsigned char c : raw) {
        if (n == kNicknameMaxLength) break;
        if (isNicknameCode(c)) {
            f(c);
            ++n;
        }
    }
}

inline size_t filteredNicknameLength(std::string_view raw) {
    size_t n = 0;
    forEachNicknameCode(raw, [&](unsigned char) { ++n; });
    return n;
}

inline std::string filterNickname(std::string_view raw) {
    std::string out;
    forEachNicknameCode(raw, [&](unsigned char c) { out.push_back(static_cast<char>(c)); });
    return out;
}

// Whether `filtered` is what filterNickname(raw) makes, without making it.
inline bool filtersTo(std::string_view raw, std::string_view filtered) {
    size_t n = 0;
    bool same = true;
    forEachNicknameCode(raw, [&](unsigned char c) {
        same = same && n < filtered.size() && static_cast<unsigned char>(filtered[n]) == c;
        ++n;
    });
    return same && n == filtered.size();
}

}  // namespace net
