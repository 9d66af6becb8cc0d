/*
 * Turns address text into a Url or nothing. The public functions choose a pair of schemes,
 * parseWith strips the one that matches and sets tls, and parseAfterScheme splits the rest into
 * host, port and target.
 */
#include "net/Url.h"

#include <charconv>

namespace net {
namespace {

// `rest` is what follows the scheme's "//".
std::optional<Url> parseAfterScheme(const std::string& rest, bool tls) {
    for (char c : rest)
        if (static_cast<unsigned char>(c) <= 32 || c == 127 || c == '#') return std::nullopt;
    Url u;
    u.tls = tls;
    const size_t end = rest.find_first_of("/?");
    std::string authority = rest.substr(0, end);
    // A query straight after the host gets a slash: "h?x=1" gives the target "/?x=1".
    if (end != std::string::npos) u.target = rest[end] == '/' ? rest.substr(end) : "/" + rest.substr(end);
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        u.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        // The first colon splits, so a bare "::1" has an empty host and is refused; IPv6 needs
        // brackets.
        const size_t colon = authority.find(':');
        u.host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    if (u.host.empty() || u.host.find_first_of("@[]") != std::string::npos) return std::nullopt;
    // "host:" also lands here and takes the scheme's default port.
    if (port.empty()) {
        u.port = tls ? 443 : 80;
    } else {
        unsigned value = 0;
        const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // Parsing must reach the end, so "80x" fails; the range check makes the narrowing below
        // lossless.
        if (ec != std::errc() || p != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        u.port = static_cast<uint16_t>(value);
    }
    return u;
}

std::optional<Url> parseWith(const std::string& text, const char* plain, const char* secure) {
    const std::string a = plain, b = secure;
    if (text.rfind(a, 0) == 0) return parseAfterScheme(text.substr(a.size()), false);
    if (text.rfind(b, 0) == 0) return parseAfterScheme(text.substr(b.size()), true);
    return std::nullopt;
}

}  // namespace

std::optional<Url> parseUrl(const std::string& text) {
    return parseWith(text, "ws://", "wss://");
}

std::optional<Url> parseHttpUrl(const std::string& text) {
    return parseWith(text, "http://", "https://");
}

}  // namespace net
