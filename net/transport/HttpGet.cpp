/*
 * Runs one GET as a chain of asynchronous steps: resolve, connect, the TLS handshake for https,
 * write, read the header, read the body. start() sets up the first step on the caller's thread and
 * then launches the network thread, where each handler begins the next step. Success and failure
 * both end in Impl::finish(), which stores the result under the mutex, and poll() or wait() moves
 * it out on the caller's side. The mutex guards only that handover; the conversation itself stays
 * on the network thread.
 */
#include "net/transport/HttpGet.h"

// Before Asio: its awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "net/transport/Transport.h"

namespace net::transport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

struct HttpGet::Impl {
    HttpGetOptions options;
    std::optional<ssl::context> tls;  // before the io context: a request it still holds may use it
    asio::io_context ioc{1};
    std::thread thread;
    std::shared_ptr<void> request;  // the conversation, kept for the thread's life
    bool started = false;

    std::mutex mutex;  // guards the result
    std::condition_variable arrived;
    std::optional<HttpResult> result;
    bool done = false;  // the result is there or was taken: a later one is dropped

    // Called from the network thread, and from start() on the caller's thread when the request
    // can't begin. The first result wins.
    void finish(HttpResult r) {
        std::lock_guard lock(mutex);
        if (done) return;
        done = true;
        result = std::move(r);
        arrived.notify_all();
    }

    // The caller must hold the mutex. The result is moved out and reset while done stays true, so
    // a second take gives false and nothing can fill the place again.
    bool take(HttpResult& out) {
        if (!result) return false;
        out = std::move(*result);
        result.reset();
        return true;
    }
};

namespace {

HttpResult failure(std::string what) {
    HttpResult r;
    r.error = std::move(what);
    return r;
}

// The conversation on one stream (plain TCP or TLS over it); everything runs on the request's one
// network thread, so the handlers and the deadline need no lock between them.
template <typename Stream>
class Request : public std::enable_shared_from_this<Request<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  public:
    template <typename... Args>
    Request(HttpGet::Impl& impl, Url url, Args&... args)
        : impl_(impl),
          url_(std::move(url)),
          stream_(impl.ioc, args...),
          resolver_(impl.ioc),
          deadline_(impl.ioc) {}

    void begin() {
        deadline_.expires_after(impl_.options.timeout);
        // A cancelled timer arrives here with an error and is ignored. If it had already expired
        // when it was cancelled, it arrives without one, and fail() then finds over_ set.
        deadline_.async_wait([self = this->shared_from_this()](error_code ec) {
            if (!ec)
                self->fail("timed out after " + std::to_string(self->impl_.options.timeout.count()) + " ms");
        });
        resolver_.async_resolve(
            url_.host, std::to_string(url_.port),
            [self = this->shared_from_this()](error_code ec, tcp::resolver::results_type r) {
                if (ec) return self->fail("resolve", ec);
                self->connect(r);
            });
    }

  private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void fail(const char* stage, error_code ec) { fail(std::string(stage) + ": " + ec.message()); }
    void fail(std::string what) {
        // Closing the socket makes the pending operation complete with an error, which leads back
        // here. The flag keeps the first reason, such as the timeout, from being followed by a
        // second ending.
        if (over_) return;
        over_ = true;
        deadline_.cancel();
        resolver_.cancel();
        lowest().close();
        impl_.finish(failure(std::move(what)));
    }

    void connect(const tcp::resolver::results_type& results) {
        // The resolver's success may already be queued when the deadline fires. Without this check
        // the connect would open the closed socket again; the later steps check for the same
        // reason.
        if (over_) return;
        lowest().async_connect(results,
                               [self = this->shared_from_this()](error_code ec, const tcp::endpoint&) {
                                   if (ec) return self->fail("connect", ec);
                                   // A socket that refuses this option still works, only with
                                   // possible delay, so the error doesn't end the request.
                                   error_code ignored;
                                   self->lowest().socket().set_option(tcp::no_delay(true), ignored);
                                   self->secure();
                               });
    }

    void secure() {
        if (over_) return;
        if constexpr (kTls) {
            error_code notAddress;
            asio::ip::make_address(url_.host, notAddress);
            if (notAddress && !SSL_set_tlsext_host_name(stream_.native_handle(), url_.host.c_str()))
                return fail("tls",
                            error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            // Both settings are needed: this one demands a certificate chain that leads to a
            // trusted authority, the next that the certificate is for this host.
            stream_.set_verify_mode(ssl::verify_peer);
            stream_.set_verify_callback(ssl::host_name_verification(url_.host));
            stream_.async_handshake(ssl::stream_base::client,
                                    [self = this->shared_from_this()](error_code ec) {
                                        if (ec) return self->fail("tls", ec);
                                        self->ask();
                                    });
        } else {
            ask();
        }
    }

    void ask() {
        if (over_) return;
        // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" on port
        // 8080 becomes "[::1]:8080". The port is left out only when it is the scheme's default, so
        // 80 over TLS is still written.
        std::string host = url_.host.find(':') != std::string::npos ? "[" + url_.host + "]" : url_.host;
        if (url_.port != (kTls ? 443 : 80)) host += ":" + std::to_string(url_.port);
        request_ = {http::verb::get, url_.target, 11};
        request_.set(http::field::host, host);
        request_.set(http::field::user_agent, "wrenlow-snake");
        request_.set(http::field::accept, "application/json");
        request_.set(http::field::connection, "close");
        http::async_write(stream_, request_, [self = this->shared_from_this()](error_code ec, size_t) {
            if (ec) return self->fail("request", ec);
            self->read();
        });
    }

    void read() {
        if (over_) return;
        // Set before the header is read, because the parser can already report body_limit there
        // when the announced length is too large.
        parser_.body_limit(impl_.options.max_body_bytes);
        http::async_read_header(stream_, buffer_, parser_,
                                [self = this->shared_from_this()](error_code ec, size_t) {
                                    if (ec == http::error::body_limit) return self->tooLong();
                                    if (ec) return self->fail("answer", ec);
                                    // A body announced longer than the limit is not read at all.
                                    const auto length = self->parser_.content_length();
                                    if (length && *length > self->impl_.options.max_body_bytes)
                                        return self->tooLong();
                                    self->readBody();
                                });
    }

    void readBody() {
        if (over_) return;
        http::async_read(stream_, buffer_, parser_, [self = this->shared_from_this()](error_code ec, size_t) {
            if (ec == http::error::body_limit) return self->tooLong();
            if (ec) return self->fail("answer", ec);
            // The parser's own limit, once more for a body without a length (chunked, or to the close).
            if (self->parser_.get().body().size() > self->impl_.options.max_body_bytes)
                return self->tooLong();
            self->answered();
        });
    }

    void tooLong() {
        fail("the answer is longer than the limit of " + std::to_string(impl_.options.max_body_bytes) +
             " bytes");
    }

    // Cancelling the deadline matters beyond the late failure it prevents: a timer still waiting
    // would keep the network thread's run() going until it expired.
    void answered() {
        if (over_) return;
        over_ = true;
        deadline_.cancel();
        HttpResult r;
        r.status = static_cast<int>(parser_.get().result_int());
        r.body = std::move(parser_.get().body());
        lowest().close();  // one request a connection: no TLS goodbye to wait for
        impl_.finish(std::move(r));
    }

    // A plain reference, since Impl holds this request through its own shared pointer and an
    // owning one here would make a cycle.
    HttpGet::Impl& impl_;
    Url url_;
    Stream stream_;
    tcp::resolver resolver_;
    asio::steady_timer deadline_;
    // Both reads share this buffer: the header read may take in the start of the body, which the
    // body read then finds here.
    beast::flat_buffer buffer_;
    http::request<http::empty_body> request_;
    http::response_parser<http::string_body> parser_;
    bool over_ = false;  // the result is given
};

// Returning shared_ptr<void> hides which stream was chosen, so Impl can hold either kind; the
// pointer still destroys the right type.
template <typename Stream, typename... Args>
std::shared_ptr<void> begin(HttpGet::Impl& impl, const Url& url, Args&... args) {
    auto r = std::make_shared<Request<Stream>>(impl, url, args...);
    r->begin();
    return r;
}

}  // namespace

HttpGet::HttpGet(HttpGetOptions options) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
}

HttpGet::~HttpGet() {
    // stop() makes run() return after the handler in progress, without a result being stored. The
    // join must follow before Impl can go; a request that never got its thread has nothing to
    // join.
    impl_->ioc.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void HttpGet::start() {
    Impl& c = *impl_;
    if (c.started) return;
    c.started = true;
    const auto url = parseHttpUrl(c.options.url);
    // A bad address is reported as a result, like a network failure, so the caller has one place
    // to look for errors.
    if (!url) return c.finish(failure("not an http:// or https:// address: " + c.options.url));
    try {
        if (url->tls) {
            c.tls.emplace(ssl::context::tls_client);
            // With the older protocols ruled out, TLS 1.2 is the lowest version the handshake
            // accepts.
            c.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                               ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
            if (c.options.ca_file.empty()) {
                c.tls->set_default_verify_paths();
            } else {
                c.tls->load_verify_file(c.options.ca_file);
            }
            c.request = begin<beast::ssl_stream<beast::tcp_stream>>(c, *url, *c.tls);
        } else {
            c.request = begin<beast::tcp_stream>(c, *url);
        }
    } catch (const std::exception& e) {
        return c.finish(failure(std::string("cannot start the request: ") + e.what()));
    }
    // Started last: run() returns at once when it has no work, so the first operations must
    // already be pending. The captured pointer keeps Impl alive while the thread runs.
    c.thread = std::thread([impl = impl_] { impl->ioc.run(); });
}

bool HttpGet::poll(HttpResult& out) {
    std::lock_guard lock(impl_->mutex);
    return impl_->take(out);
}

bool HttpGet::wait(HttpResult& out, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    // The condition covers a result that came before the wait and a wake without one. Once the
    // result has been taken, another wait lasts the full timeout and gives false.
    impl_->arrived.wait_for(lock, timeout, [&] { return impl_->result.has_value(); });
    return impl_->take(out);
}

}  // namespace net::transport
