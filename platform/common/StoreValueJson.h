#pragma once
// How a store value is written in JSON, the same on every backend (a desktop store file, a browser's
// localStorage item): text, number and Boolean as themselves, a date as {"$date": ms since the epoch}.
// A number that is not finite is written as null, which reads back as absent; a JSON value of any
// other shape reads as absent too.
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/runtime/KeyValueStore.h"

namespace platform::store_json {

inline constexpr const char* kDateKey = "$date";

inline std::optional<StoreValue> decode(const nlohmann::json& v) {
    using nlohmann::json;
    switch (v.type()) {
        case json::value_t::string:
            return StoreValue(v.get<std::string>());
        case json::value_t::boolean:
            return StoreValue(v.get<bool>());
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return StoreValue(v.get<double>());
        case json::value_t::object: {
            const auto it = v.find(kDateKey);
            if (v.size() == 1 && it != v.end() && it->is_number()) return StoreValue(Date{it->get<double>()});
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

inline nlohmann::json finiteOrNull(double d) {
    return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
}

inline nlohmann::json encode(const StoreValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* d = std::get_if<double>(&value)) return finiteOrNull(*d);
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    return nlohmann::json{{kDateKey, finiteOrNull(std::get<Date>(value).epochMs)}};
}

}  // namespace platform::store_json
