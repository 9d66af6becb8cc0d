#include <charconv>

#include "net/Limits.h"

namespace net {

std::optional<Url> parseUrl(const std::string& text) {
    Url u;
    std::string rest;
    if (text.rfind("ws://", 0) == 0) {
        rest = text.substr(5);
    } else if (text.rfind("wss://", 0) == 0) {
        u.tls = true;
        rest = text.substr(6);
    } else {
        return std::nullopt;
    }
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) u.target = rest.substr(slash);
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        // The brackets come off, so "[::1]:9000" gives host "::1" and port "9000"; without them
        // the colons inside the host would be taken for the port's.
        u.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        const size_t colon = authority.find(':');
        u.host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    if (u.host.empty() || u.host.find_first_of("@ ") != std::string::npos) return std::nullopt;
    if (port.empty()) {
        u.port = u.tls ? kDefaultWssPort : kDefaultWsPort;
    } else {
        unsigned value = 0;
        const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first non-digit, so p must reach the end: "80x" is refused. The
        // range is checked before the cast, which would turn 65537 into 1.
        if (ec != std::errc() || p != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        u.port = static_cast<uint16_t>(value);
    }
    return u;
}

}  // namespace net
