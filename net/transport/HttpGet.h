#pragma once
// One GET over HTTP or HTTPS on a network thread of its own: the lobby's client. The caller starts it
// and takes the one result with poll(), which never waits. The whole request (name, TCP, TLS, the
// request and the answer) has one deadline; a redirect is an answer like any other (not followed),
// and a body past the limit ends the request with an error.
#include <chrono>
#include <memory>
#include <string>

namespace net::transport {

struct HttpGetOptions {
    std::string url{};      // http://host:port/path?query or https://...
    std::string ca_file{};  // https://: trust this PEM certificate (else the system's authorities)
    std::chrono::milliseconds timeout{5000};
    size_t max_body_bytes = 64 * 1024;
};

struct HttpResult {
    int status = 0;  // 0: no answer
    std::string body;
    std::string error;  // status 0: what went wrong
};

class HttpGet {
  public:
    explicit HttpGet(HttpGetOptions options);
    ~HttpGet();  // abandons the request and ends the network thread
    HttpGet(const HttpGet&) = delete;
    HttpGet& operator=(const HttpGet&) = delete;

    void start();
    bool poll(HttpResult& out);  // the result once it is there (true once), at once
    // Waits up to `timeout` for the result: for tools and tests, never the game thread.
    bool wait(HttpResult& out, std::chrono::milliseconds timeout);

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net::transport
