#pragma once
// GET requests to a web service (the lobby that hands out arenas and serves the day's board), as the
// game sees them: a backend makes one request per call (desktop: a network thread of its own;
// browser: the page's fetch). Nothing here waits for the network: get() starts the request and
// poll() returns at once.
//
// Every request ends with exactly one reply, within its time-out: the server's status and body, or
// status 0 and what went wrong (no connection, the time-out, a body longer than kMaxBodyBytes, a
// redirect, which is not followed). Dropping a request before its reply abandons it.
#include <memory>
#include <string>

namespace platform {

struct HttpReply {
    int status = 0;     // the HTTP status; 0 when there was no answer
    std::string body;   // the answer's body, at most kMaxBodyBytes
    std::string error;  // status 0: what went wrong
};

class HttpRequest {
  public:
    virtual ~HttpRequest() = default;
    virtual bool poll(HttpReply& out) = 0;  // the reply once it is there (true once), else false
};

class HttpRequests {
  public:
    static constexpr size_t kMaxBodyBytes = 64 * 1024;
    virtual ~HttpRequests() = default;
    // Starts a GET of http://... or https://... that gives up after `timeoutMs` of real time.
    virtual std::unique_ptr<HttpRequest> get(const std::string& url, double timeoutMs) = 0;
};

}  // namespace platform
