#pragma once
// The addresses the client dials: an arena's ws:// or wss:// and a lobby's http:// or https://. One
// rule for every place an address comes from (the command line, the shipped settings, the page, a
// lobby's answer), so an address taken anywhere is one the client can dial and nothing else: no
// other scheme, no user part, no fragment, and no space or control character anywhere (it would end
// up in the request's first line).
#include <cstdint>
#include <optional>
#include <string>

namespace net {

struct Url {
    bool tls = false;  // wss:// or https://
    std::string host;  // without the brackets of an IPv6 literal
    uint16_t port = 0;
    std::string target = "/";  // the path and the query
};

// ws://HOST[:PORT][/PATH] or wss://...; nothing for anything else.
std::optional<Url> parseUrl(const std::string& text);
// http://HOST[:PORT][/PATH] or https://...; nothing for anything else.
std::optional<Url> parseHttpUrl(const std::string& text);

}  // namespace net
