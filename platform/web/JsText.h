#pragma once
// Text between the C++ side and the page. JS hands text over as a malloc'd UTF-8 string
// (Module.zozi.newText); takeText copies it and frees it. Null is the empty text.
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::web {

inline std::string takeText(char* owned) {
    if (!owned) return {};
    std::string s(owned);
    std::free(owned);
    return s;
}

// A JSON array of strings, for passing a list to the page in one argument.
inline std::string jsonStringArray(const std::vector<std::string>& items) {
    return nlohmann::json(items).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform::web
