#pragma once
// A small reader of JSON text, for the lobby's answers (the arena to join, the day's board): the
// whole text into a tree of values, or nothing when it is not one JSON value. Like every decoder of
// ours it trusts nothing it reads: nesting is bounded, a string's escapes are checked (a \u escape
// becomes UTF-8), and nothing past the value but white space is taken.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net::json {

struct Value {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;                                    // String
    std::vector<Value> items;                            // Array
    std::vector<std::pair<std::string, Value>> members;  // Object, in the text's order

    bool isString() const { return kind == Kind::String; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }
    // An object's member by its name (the first of that name), else null.
    const Value* find(std::string_view name) const;
};

inline constexpr int kMaxDepth = 32;  // arrays and objects inside each other

std::optional<Value> parse(std::string_view text);

}  // namespace net::json
