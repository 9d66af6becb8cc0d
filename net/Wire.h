#pragma once
// Little-endian byte writing and checked reading for the protocol's messages. A reader never reads
// past its span: a short read sets the failed flag and yields zero, so a decoder reads a whole record
// and checks once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
  public:
    explicit ByteWriter(Bytes& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void i16(int16_t v) { put(static_cast<uint16_t>(v), 2); }
    void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put(bits, 8);
    }
    // A text of at most 255 bytes behind its one-byte length; longer texts are cut (callers cut first).
    void str8(std::string_view s) {
        const size_t n = s.size() < 255 ? s.size() : 255;
        u8(static_cast<uint8_t>(n));
        out_.insert(out_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }

  private:
    void put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    Bytes& out_;
};

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> in) : in_(in) {}
    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint16_t u16() { return static_cast<uint16_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    int16_t i16() { return static_cast<int16_t>(static_cast<uint16_t>(get(2))); }
    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(get(4))); }
    double f64() {
        const uint64_t bits = get(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::string str8() {
        std::string s;
        str8(s);
        return s;
    }
    // The same into `s`, in the capacity it has.
    void str8(std::string& s) {
        const size_t n = u8();
        if (!have(n)) return s.clear();
        s.assign(reinterpret_cast<const char*>(in_.data() + pos_), n);
        pos_ += n;
    }
    // True if n more bytes are there; marks the reader failed otherwise. Used before a count of
    // records is reserved, so a forged count cannot make a decoder allocate more than the message holds.
    bool have(size_t n) {
        if (failed_ || in_.size() - pos_ < n) {
            failed_ = true;
            return false;
        }
        return true;
    }
    bool failed() const { return failed_; }
    size_t remaining() const { return failed_ ? 0 : in_.size() - pos_; }

  private:
    uint64_t get(int n) {
        if (!have(static_cast<size_t>(n))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(in_[pos_ + static_cast<size_t>(i)]) << (8 * i);
        pos_ += static_cast<size_t>(n);
        return v;
    }
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace net
