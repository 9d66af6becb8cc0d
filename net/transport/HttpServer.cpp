/*
 * Serves short HTTP requests by handing each to one handler and writing back its answer. start()
 * opens the listener, arms the first accept and starts the threads that run a shared io_context.
 * Accepted sockets become sessions that loop from read to handler to write on a strand of their
 * own, kept alive by the callback they wait for. The accept chain and the sessions share the
 * connection count and the stopping flag, and stop() joins the threads before it closes the
 * listener.
 */
#include "net/transport/HttpServer.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>
#include <thread>

namespace net::transport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// The sessions and handlers waiting in the io_context hold a plain pointer to it: they are destroyed
// with the io_context, before the fields declared above it.
struct HttpServer::Impl {
    HttpServerOptions options;
    Handler handler;
    std::atomic<size_t> open{0};
    std::atomic<bool> stopping{false};
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    asio::steady_timer retry{ioc};
    std::vector<std::thread> threads;
    bool running = false;

    Impl(HttpServerOptions o, Handler h) : options(std::move(o)), handler(std::move(h)) {}
    void accept();
};

namespace {

// One connection: read a request, answer it, again while the client keeps it alive.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(HttpServer::Impl* server, tcp::socket socket, std::string address)
        : server_(server), stream_(std::move(socket)), address_(std::move(address)) {}
    // Runs when the last callback holding the session is gone, so a connection counts until then,
    // not just until its socket closes.
    ~HttpSession() { --server_->open; }

    void read() {
        // A parser takes one message only, so each request gets a new one. buffer_ stays: it may
        // already hold the start of the next request.
        request_.emplace();
        request_->header_limit(8 * 1024);
        request_->body_limit(1024);  // the lobby's requests carry no body
        // One deadline for the whole read, the idle wait before a kept-alive request included.
        // When it passes, the read fails and answer() closes.
        stream_.expires_after(server_->options.timeout);
        http::async_read(stream_, buffer_, *request_,
                         [self = shared_from_this()](error_code ec, size_t) { self->answer(ec); });
    }

  private:
    void answer(error_code ec) {
        if (ec) return close();
        const auto& in = request_->get();
        HttpRequest req;
        req.method = std::string(in.method_string());
        req.target = std::string(in.target());
        if (auto o = in.find(http::field::origin); o != in.end()) req.origin = std::string(o->value());
        req.address = address_;
        HttpResponse out;
        try {
            // Runs on this connection's strand and keeps one of the server's threads busy until it
            // returns.
            out = server_->handler(req);
        } catch (const std::exception&) {
            out = HttpResponse{500, "application/json", "{\"error\":\"internal error\"}", {}};
        }
        response_ = {};
        // Set before keep_alive() below, which picks the Connection header by version: 1.1
        // persists by default, 1.0 has to say so.
        response_.version(in.version());
        response_.result(static_cast<http::status>(out.status));
        response_.set(http::field::server, "wrenlow");
        response_.set(http::field::content_type, out.content_type);
        response_.set(http::field::cache_control, "no-store");
        // set() replaces: a handler's header wins over the same one above, and of a repeated name
        // only the last value stays.
        for (auto& [name, value] : out.headers) response_.set(name, value);
        response_.body() = std::move(out.body);
        response_.keep_alive(in.keep_alive() && !server_->stopping);
        response_.prepare_payload();
        stream_.expires_after(server_->options.timeout);
        http::async_write(stream_, response_, [self = shared_from_this()](error_code e, size_t) {
            if (e || !self->response_.keep_alive()) return self->close();
            self->read();
        });
    }
    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    HttpServer::Impl* server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> request_;
    http::response<http::string_body> response_;
    std::string address_;
};

}  // namespace

void HttpServer::Impl::accept() {
    // The strand keeps one session's callbacks from running at once on several threads.
    acceptor.async_accept(asio::make_strand(ioc), [self = this](error_code ec, tcp::socket socket) {
        if (self->stopping || !self->acceptor.is_open()) return;
        if (ec) {
            // Out of files, say: try again in a moment, never give the listener up.
            self->retry.expires_after(std::chrono::milliseconds(100));
            self->retry.async_wait([self](error_code e) {
                if (!e && !self->stopping) self->accept();
            });
            return;
        }
        error_code ignored;
        // Only this chain raises the count, and one accept is pending at a time, so the check
        // cannot be overtaken: with a limit of 4096 and 4096 open, the next is closed.
        if (self->open.load() >= self->options.max_connections) {
            socket.close(ignored);
        } else {
            socket.set_option(tcp::no_delay(true), ignored);
            std::string address;
            const auto remote = socket.remote_endpoint(ignored);
            if (!ignored) {
                const auto a = remote.address();
                // On a dual-stack socket an IPv4 peer shows as ::ffff:a.b.c.d; the handler gets
                // plain a.b.c.d. If the peer is already gone, the address stays empty.
                address = a.is_v6() && a.to_v6().is_v4_mapped()
                              ? asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string()
                              : a.to_string();
            }
            // Counted before the session exists, since its destructor counts down.
            ++self->open;
            std::make_shared<HttpSession>(self, std::move(socket), std::move(address))->read();
        }
        self->accept();
    });
}

HttpServer::HttpServer(HttpServerOptions options, Handler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start(std::string& error) {
    Impl& s = *impl_;
    if (s.running) return true;
    try {
        // Takes a numeric address; a host name throws and is reported through `error`.
        const tcp::endpoint at(asio::ip::make_address(s.options.bind_address), s.options.port);
        s.acceptor.open(at.protocol());
        s.acceptor.set_option(asio::socket_base::reuse_address(true));
        s.acceptor.bind(at);
        s.acceptor.listen(asio::socket_base::max_listen_connections);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    s.running = true;
    // Armed before the threads start: run() returns at once when the io_context has no work.
    s.accept();
    for (unsigned i = 0; i < std::max(1u, s.options.threads); ++i)
        s.threads.emplace_back([impl = impl_.get()] { impl->ioc.run(); });
    return true;
}

// Must not be called from the handler: it would join the thread it runs on.
void HttpServer::stop() {
    Impl& s = *impl_;
    if (!s.running) return;
    s.running = false;
    s.stopping = true;
    // A request being answered finishes its handler; nothing more is read or written.
    s.ioc.stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
    error_code ignored;
    // With the threads joined, nothing else touches the acceptor.
    s.acceptor.close(ignored);
}

// The port actually bound, also when the options asked for 0; 0 while no listener is open.
uint16_t HttpServer::port() const {
    error_code ec;
    const auto at = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : at.port();
}

// Sessions cut off by stop() still count until the server is destroyed, as their callbacks stay in
// the io_context.
size_t HttpServer::connections() const {
    return impl_->open.load();
}

}  // namespace net::transport
