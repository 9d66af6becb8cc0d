#pragma once
// The load tool's lobby mode: `clients` connections at once, each asking GET /arena over and over on
// one kept-alive connection until `requests` have been answered in all (or 60 s have passed). One
// JSON line: requests, seconds, requests a second, the answers' time (median, p99) and statuses.
#include <string>

namespace loadtest {

// `url` is http://HOST:PORT[/PATH] (the path defaults to /arena). The exit status: 0 when every
// request had an answer.
int lobbyLoad(const std::string& url, int clients, int requests);

}  // namespace loadtest
