#pragma once
// A small HTTP/1.1 server for services that answer short requests (the lobby): one address and port,
// keep-alive, TCP_NODELAY, a bound on connections at once and on each one's request size and time.
// The handler is called on the server's threads, several at once (one per connection at a time), and
// may take a moment (a lobby asks Redis): give the server as many threads as requests it should
// serve at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace net::transport {

struct HttpRequest {
    std::string method;   // "GET", "OPTIONS", ...
    std::string target;   // path and query, as sent: "/arena?region=eu"
    std::string origin;   // the Origin header, "" when there is none
    std::string address;  // the peer's address, without its port
};

struct HttpResponse {
    unsigned status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // more headers, as given
};

struct HttpServerOptions {
    std::string bind_address = "127.0.0.1";
    uint16_t port = 0;  // 0: a free port, see HttpServer::port()
    unsigned threads = 4;
    size_t max_connections = 4096;             // more are closed as they arrive
    std::chrono::milliseconds timeout{10000};  // a request read, its answer written, idle keep-alive
};

class HttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    HttpServer(HttpServerOptions options, Handler handler);
    ~HttpServer();  // stop()
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool start(std::string& error);
    void stop();
    uint16_t port() const;
    size_t connections() const;

    struct Impl;  // public for the sessions in the source file

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace net::transport
