#pragma once
// The streams every message is described over. A message's layout is one function,
//
//     template <typename S> bool serialize(S& s, Streamed<S, Message>& m);
//
// that writes the message to a WriteStream, reads it from a ReadStream or counts its bytes on a
// MeasureStream, so the writer and the reader of a layout cannot disagree. Every operation answers
// false once the stream has failed, so a layout is a chain of `&&`. Only reading fails: on a short
// message, on a value outside the range the operation is given (the error names the field), on a
// check of several fields, and at the end on bytes left over.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "net/Nickname.h"
#include "net/Wire.h"

namespace net {

// A message as a stream sees it: filled in by a reader, only looked at by a writer or a measurer.
template <typename S, typename T>
using Streamed = std::conditional_t<S::kReading, T, const T>;

// How a reader takes a nickname: filtered by the nickname rule (a player's own Hello), or refused
// when it breaks the rule (the server's names, which the server filtered before sending them).
enum class NameRule : uint8_t { Filter, Strict };

// A name the nickname rule leaves as it is.
inline bool validNickname(std::string_view s) {
    if (s.size() > kNicknameMaxLength) return false;
    for (unsigned char c : s)
        if (!isNicknameCode(c)) return false;
    return true;
}

class WriteStream {
  public:
    static constexpr bool kReading = false;
    explicit WriteStream(Bytes& out) : w_(out) {}

    bool u8(uint8_t v) { return w_.u8(v), true; }
    bool u16(uint16_t v) { return w_.u16(v), true; }
    bool u32(uint32_t v) { return w_.u32(v), true; }
    bool i16(int16_t v) { return w_.i16(v), true; }
    bool i32(int32_t v) { return w_.i32(v), true; }
    bool f64(double v) { return w_.f64(v), true; }
    template <typename T>
    bool u8(T v, T, T, const char*) {
        return u8(static_cast<uint8_t>(v));
    }
    bool u16(uint16_t v, uint16_t, uint16_t, const char*) { return u16(v); }
    bool u32(uint32_t v, uint32_t, uint32_t, const char*) { return u32(v); }
    bool i32(int32_t v, int32_t, int32_t, const char*) { return i32(v); }
    bool f64(double v, double, double, const char*) { return f64(v); }
    bool boolean(bool v, const char*) { return u8(v ? 1 : 0); }
    // A count of records behind it, in one byte or two. The writer writes the count it is given; the
    // layout cuts a list to its largest count first.
    bool count8(size_t n, size_t, size_t, const char*) { return u8(static_cast<uint8_t>(n)); }
    bool count16(size_t n, size_t, size_t, const char*) { return u16(static_cast<uint16_t>(n)); }
    // Written as the nickname rule makes it, so a name that reaches the wire always passes it.
    bool nickname(const std::string& v, NameRule) {
        // The count, then the codes kept: no copy of the name.
        w_.u8(static_cast<uint8_t>(filteredNicknameLength(v)));
        forEachNicknameCode(v, [&](unsigned char c) { w_.u8(c); });
        return true;
    }
    bool check(bool, const char*) { return true; }

  private:
    ByteWriter w_;
};

// Counts the bytes a WriteStream would write, for sizing a buffer or refusing a message before it is
// written.
class MeasureStream {
  public:
    static constexpr bool kReading = false;

    bool u8(uint8_t) { return add(1); }
    bool u16(uint16_t) { return add(2); }
    bool u32(uint32_t) { return add(4); }
    bool i16(int16_t) { return add(2); }
    bool i32(int32_t) { return add(4); }
    bool f64(double) { return add(8); }
    template <typename T>
    bool u8(T, T, T, const char*) {
        return add(1);
    }
    bool u16(uint16_t, uint16_t, uint16_t, const char*) { return add(2); }
    bool u32(uint32_t, uint32_t, uint32_t, const char*) { return add(4); }
    bool i32(int32_t, int32_t, int32_t, const char*) { return add(4); }
    bool f64(double, double, double, const char*) { return add(8); }
    bool boolean(bool, const char*) { return add(1); }
    bool count8(size_t, size_t, size_t, const char*) { return add(1); }
    bool count16(size_t, size_t, size_t, const char*) { return add(2); }
    bool nickname(const std::string& v, NameRule) { return add(1 + filteredNicknameLength(v)); }
    bool check(bool, const char*) { return true; }
    size_t bytes() const { return bytes_; }

  private:
    bool add(size_t n) { return bytes_ += n, true; }
    size_t bytes_ = 0;
};

class ReadStream {
  public:
    static constexpr bool kReading = true;
    explicit ReadStream(std::span<const uint8_t> in) : r_(in) {}

    bool u8(uint8_t& v) { return v = r_.u8(), ok(); }
    bool u16(uint16_t& v) { return v = r_.u16(), ok(); }
    bool u32(uint32_t& v) { return v = r_.u32(), ok(); }
    bool i16(int16_t& v) { return v = r_.i16(), ok(); }
    bool i32(int32_t& v) { return v = r_.i32(), ok(); }
    bool f64(double& v) { return v = r_.f64(), ok(); }
    // A byte in [lo, hi], read into an integer or an enumeration.
    template <typename T>
    bool u8(T& v, T lo, T hi, const char* what) {
        uint8_t b = 0;
        if (!u8(b)) return false;
        v = static_cast<T>(b);
        return inRange(v, lo, hi, what);
    }
    bool u16(uint16_t& v, uint16_t lo, uint16_t hi, const char* what) {
        return u16(v) && inRange(v, lo, hi, what);
    }
    bool u32(uint32_t& v, uint32_t lo, uint32_t hi, const char* what) {
        return u32(v) && inRange(v, lo, hi, what);
    }
    bool i32(int32_t& v, int32_t lo, int32_t hi, const char* what) {
        return i32(v) && inRange(v, lo, hi, what);
    }
    // A finite number in [lo, hi].
    bool f64(double& v, double lo, double hi, const char* what) {
        return f64(v) && check(std::isfinite(v) && v >= lo && v <= hi, what, " out of range");
    }
    bool boolean(bool& v, const char* what) {
        uint8_t b = 0;
        if (!u8(b, uint8_t{0}, uint8_t{1}, what)) return false;
        v = b == 1;
        return true;
    }
    // A count of at most `max` records of at least `recordBytes` bytes each, all of which the message
    // must still hold: a forged count cannot make the reader reserve more than the message carries.
    bool count8(size_t& n, size_t max, size_t recordBytes, const char* what) {
        return counted(r_.u8(), n, max, recordBytes, what);
    }
    bool count16(size_t& n, size_t max, size_t recordBytes, const char* what) {
        return counted(r_.u16(), n, max, recordBytes, what);
    }
    bool nickname(std::string& v, NameRule rule) {
        if (rule == NameRule::Filter) {
            const std::string raw = r_.str8();
            if (!ok()) return false;
            v = filterNickname(raw);
            return true;
        }
        r_.str8(v);  // into the name's own capacity: a snapshot's names are read often
        if (!ok()) return false;
        return check(validNickname(v), "bad name");
    }
    // A rule over fields already read (a rank within the count, a radius within the world).
    bool check(bool holds, const char* what, const char* more = "") {
        if (failed_) return false;
        if (!holds) return fail(what, more);
        return true;
    }
    // The rest of the message is not ours to read (a Hello of another version).
    void skipRest() { skipped_ = true; }
    // The end of a message: everything read, and nothing after it.
    bool finish() {
        if (failed_) return false;
        if (!skipped_ && r_.remaining() != 0) return fail("trailing bytes");
        return true;
    }

    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    size_t remaining() const { return r_.remaining(); }
    bool fail(const char* what, const char* more = "") {
        if (!failed_) error_ = std::string(what) + more;
        failed_ = true;
        return false;
    }

  private:
    bool ok() {
        if (failed_) return false;
        if (r_.failed()) return fail("truncated");
        return true;
    }
    bool counted(size_t read, size_t& n, size_t max, size_t recordBytes, const char* what) {
        if (!ok()) return false;
        n = read;
        if (!check(n <= max, "too many ", what)) return false;
        return r_.have(n * recordBytes) || fail("truncated");
    }
    template <typename T>
    bool inRange(T v, T lo, T hi, const char* what) {
        return check(!(v < lo) && !(hi < v), what, " out of range");
    }
    ByteReader r_;
    std::string error_;
    bool failed_ = false;
    bool skipped_ = false;
};

}  // namespace net
