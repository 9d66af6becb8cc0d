/*
 * Reads JSON by recursive descent: one cursor moves forward over the text, and each method
 * consumes the piece of grammar it stands at. The first character of a value picks the method, and
 * objects and arrays call back into value() for their contents. A false from any method ends the
 * whole read, so a half-filled tree is dropped in parse() and the cursor need not be restored.
 */
#include "net/Json.h"

#include <cmath>
#include <cstdlib>

namespace net::json {
namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : t_(text) {}

    // White space is skipped on both sides of the value, and the cursor must then stand at the
    // very end: "1 2" is refused, "1 " is taken.
    bool document(Value& out) {
        space();
        if (!value(out, 0)) return false;
        space();
        return at_ == t_.size();
    }

  private:
    bool more() const { return at_ < t_.size(); }
    // The end of the text reads as '\0', which no branch of the grammar accepts, so callers can
    // compare without a bounds check of their own.
    char peek() const { return more() ? t_[at_] : '\0'; }
    void space() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }
    // substr clamps at the end of the text, so a cut-off "tru" compares unequal. The cursor moves
    // only on a match.
    bool word(std::string_view w) {
        if (t_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    // Expects white space already skipped and a fresh Value, since the null and false branches
    // rely on the defaults. An empty text or a stray character falls to number(), which refuses
    // it.
    bool value(Value& out, int depth) {
        switch (peek()) {
            case '{':
                return object(out, depth + 1);
            case '[':
                return array(out, depth + 1);
            case '"':
                out.kind = Value::Kind::String;
                return string(out.text);
            case 't':
                out.kind = Value::Kind::Boolean;
                out.boolean = true;
                return word("true");
            case 'f':
                out.kind = Value::Kind::Boolean;
                return word("false");
            case 'n':
                return word("null");
            default:
                return number(out);
        }
    }

    bool object(Value& out, int depth) {
        // The root is read at depth 0 and its own bracket counts as 1, so 32 nested arrays pass
        // and the 33rd is refused. This bounds the recursion, and with it the stack.
        if (depth > kMaxDepth) return false;
        out.kind = Value::Kind::Object;
        ++at_;  // {
        space();
        if (peek() == '}') return ++at_, true;
        for (;;) {
            space();
            std::string name;
            if (peek() != '"' || !string(name)) return false;
            space();
            if (peek() != ':') return false;
            ++at_;
            space();
            Value v;
            if (!value(v, depth)) return false;
            // A repeated name is kept as a second member.
            out.members.emplace_back(std::move(name), std::move(v));
            space();
            if (peek() == '}') return ++at_, true;
            if (peek() != ',') return false;
            // After a comma the loop demands another name, so a trailing comma as in {"a":1,}
            // fails.
            ++at_;
        }
    }

    bool array(Value& out, int depth) {
        if (depth > kMaxDepth) return false;
        out.kind = Value::Kind::Array;
        ++at_;  // [
        space();
        if (peek() == ']') return ++at_, true;
        for (;;) {
            space();
            Value v;
            if (!value(v, depth)) return false;
            out.items.push_back(std::move(v));
            space();
            if (peek() == ']') return ++at_, true;
            if (peek() != ',') return false;
            ++at_;
        }
    }

    // Takes exactly four digits of either case, most significant first: "00e9" gives 0xE9.
    bool hex4(unsigned& out) {
        if (at_ + 4 > t_.size()) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = t_[at_++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Writes one to four bytes by the size of the code: 0xE9 becomes C3 A9, and 0x20AC becomes E2
    // 82 AC. Halves of surrogate pairs must be handled before the call, as nothing here refuses
    // them.
    static void utf8(unsigned code, std::string& out) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // Called with the cursor on the opening quote. It appends to out, so out must come in empty.
    // Bytes from 0x80 up are copied as they stand, without a check that they form UTF-8.
    bool string(std::string& out) {
        ++at_;  // "
        while (more()) {
            const char c = t_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;  // a raw control character
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (!more()) return false;
            switch (t_[at_++]) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00) {  // the first half of a pair
                        unsigned low = 0;
                        if (!word("\\u") || !hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200
                        // = 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        return false;  // a second half alone
                    }
                    utf8(code, out);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;  // no closing quote
    }

    bool number(Value& out) {
        // JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        const size_t from = at_;
        auto digits = [&] {
            const size_t d = at_;
            while (more() && peek() >= '0' && peek() <= '9') ++at_;
            return at_ > d;
        };
        if (peek() == '-') ++at_;
        // A leading zero stands alone: in "01" the number ends after the 0, and the caller then
        // refuses the 1.
        if (peek() == '0') {
            ++at_;
        } else if (!digits()) {
            return false;
        }
        if (peek() == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (!digits()) return false;
        }
        // strtod needs a terminated string, which a view does not promise, hence the copy. It sees
        // only text that passed the grammar, so its hexadecimal and "inf" forms cannot get in.
        const std::string text(t_.substr(from, at_ - from));
        out.kind = Value::Kind::Number;
        out.number = std::strtod(text.c_str(), nullptr);
        // A number too large for a double, such as 1e999, comes back infinite and fails the read.
        return std::isfinite(out.number);
    }

    std::string_view t_;
    size_t at_ = 0;
};

}  // namespace

// The pointer leads into this Value's own members, so it lasts only while they are neither changed
// nor destroyed. Values of other kinds that parse() made have no members and give null.
const Value* Value::find(std::string_view name) const {
    for (const auto& [n, v] : members)
        if (n == name) return &v;
    return nullptr;
}

std::optional<Value> parse(std::string_view text) {
    Value v;
    if (!Reader(text).document(v)) return std::nullopt;
    return v;
}

}  // namespace net::json
