#include "net/transport/WsServer.h"

#include "net/transport/Connection.h"

#include <pthread.h>
#include <time.h>
#include <algorithm>
#include <atomic>
#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "net/RateLimiter.h"
#include "net/transport/Admission.h"

namespace net::transport {

namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Taken from the steady clock, so a change of the system's time cannot upset the rate limiters.
// The zero point is arbitrary: only differences between readings mean anything.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The bytes a connection reads off its socket, whatever they carry: what the WebSocket layer takes
// in without handing anything up (empty continuation frames, control frames) is paid for here.
// Once over, reads stall (a byte a second, Beast's floor), so a flood costs nothing more while the
// close with its reason goes out and the close handshake runs out of time.
class WireMeter {
  public:
    // Metering begins with the WebSocket; `over` is called once, on the connection's strand.
    void arm(double perSecond, double burst, std::function<void()> over) {
        limiter_.emplace(perSecond, burst);
        over_ = std::move(over);
    }
    void stall() { stalled_ = true; }

  private:
    friend class beast::rate_policy_access;
    size_t available_read_bytes() const { return stalled_ ? 0 : std::numeric_limits<size_t>::max(); }
    size_t available_write_bytes() const { return std::numeric_limits<size_t>::max(); }
    void transfer_read_bytes(size_t n) {
        if (stalled_ || !limiter_ || limiter_->allow(nowMs(), static_cast<double>(n))) return;
        stalled_ = true;
        if (over_) over_();
    }
    void transfer_write_bytes(size_t) {}
    void on_timer() {}

    std::optional<RateLimiter> limiter_;
    std::function<void()> over_;
    bool stalled_ = false;
};

using MeteredStream = beast::basic_stream<tcp, asio::any_io_executor, WireMeter>;

// What Beast's accept can hold of a request and the bytes after it (its read buffer, 1536 bytes).
constexpr size_t kHandshakeRoom = 1536;

// The largest framing a client needs per message, and per control frame with its payload.
constexpr double kFrameOverhead = 14, kControlFrameBytes = 6 + 125;

// The address a connection counts under: an IPv4 peer on a dual-stack socket as plain IPv4.
std::string addressOf(const tcp::socket& socket) {
    error_code ec;
    const auto at = socket.remote_endpoint(ec);
    if (ec) return "?";
    auto a = at.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

}  // namespace

struct WsServer::Impl {
    Impl(ServerOptions o, ServerHandler h)
        : options(std::move(o)),
          handler(std::move(h)),
          ioc(static_cast<int>(std::max(1u, options.io_threads))),
          acceptStrand(asio::make_strand(ioc)),
          acceptor(acceptStrand),
          acceptRetry(acceptStrand) {}

    ServerOptions options;
    ServerHandler handler;
    asio::io_context ioc;  // its concurrency hint: the number of threads that run it
    // The listener, its retry timer and its error count live on a strand of their own: an accept
    // completes on any of the threads, and stop() closes the listener from outside.
    asio::strand<asio::io_context::executor_type> acceptStrand;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
    std::vector<clockid_t> threadClocks;  // set before the threads run, read until they are joined
    uint16_t port = 0;
    bool running = false;

    mutable std::mutex mutex;  // guards sessions and nextId
    std::condition_variable sessionsGone;
    std::unordered_map<ClientId, std::weak_ptr<Channel>> sessions;
    ClientId nextId = 1;
    std::atomic<bool> stopping{false};
    std::optional<Admission> admission;  // every live connection, handshaking or open, by address

    // Accept errors: the last kind and how often it came since accepting last worked.
    asio::steady_timer acceptRetry;
    error_code acceptError;
    uint64_t acceptErrors = 0;

    void log(const std::string& line) const {
        if (handler.on_log) {
            handler.on_log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

    // The match is exact, character for character. An empty list refuses every origin; requests
    // without the header are not checked here.
    bool originAllowed(std::string_view origin) const {
        for (const std::string& o : options.allowed_origins)
            if (o == "*" || o == origin) return true;
        return false;
    }

    ClientId add(const std::shared_ptr<Channel>& s) {
        std::lock_guard lock(mutex);
        const ClientId id = nextId++;
        sessions.emplace(id, s);
        return id;
    }
    void remove(ClientId id) {
        std::lock_guard lock(mutex);
        sessions.erase(id);
        if (sessions.empty()) sessionsGone.notify_all();
    }
    std::shared_ptr<Channel> find(ClientId id) const {
        std::lock_guard lock(mutex);
        auto it = sessions.find(id);
        return it == sessions.end() ? nullptr : it->second.lock();
    }

    void accept();
    void acceptFailed(const error_code& ec);
    void acceptWorks();
    void take(tcp::socket socket);
};

namespace {

// One connection, from the first byte (TLS, then the HTTP request) to the end of the WebSocket.
// Everything runs on the connection's strand.
template <typename Next>
class Session : public Connection<Session<Next>, Next> {
    using Base = Connection<Session<Next>, Next>;
    using Base::kTls, Base::lowest, Base::read, Base::enqueue, Base::closeAfterQueue, Base::endingAfter;
    using Base::ws_, Base::buffer_, Base::open_, Base::ending_, Base::queue_, Base::queued_, Base::writing_;
    friend Base;

  public:
    template <typename... Args>
    Session(WsServer::Impl& server, std::string address, Admission::Slot slot, Args&&... args)
        : Base(std::forward<Args>(args)...),
          server_(server),
          address_(std::move(address)),
          slot_(slot),
          messages_(server.options.messages_per_second, server.options.message_burst),
          bytes_(server.options.bytes_per_second, server.options.byte_burst),
          controls_(server.options.control_frames_per_second, server.options.control_frame_burst),
          helloTimer_(ws_.get_executor()) {}
    ~Session() override { server_.admission->release(address_, slot_, handshaking_); }

    // Separate from the constructor because shared_from_this() works only once a shared pointer
    // owns the session.
    void run() {
        asio::dispatch(ws_.get_executor(), [self = this->shared_from_this()] { self->begin(); });
    }

  private:
    void begin() {
        try {
            remote_ = lowest().socket().remote_endpoint().address().to_string() + ":" +
                      std::to_string(lowest().socket().remote_endpoint().port());
        } catch (const std::exception&) {
            remote_ = "?";
        }
        lowest().expires_after(slot_ == Admission::Slot::Full ? fullTime()
                                                              : server_.options.handshake_timeout);
        if constexpr (kTls) {
            ws_.next_layer().async_handshake(ssl::stream_base::server,
                                             [self = this->shared_from_this()](error_code ec) {
                                                 if (ec) return self->lowest().close();
                                                 self->readRequest();
                                             });
        } else {
            readRequest();
        }
    }

    void readRequest() {
        parser_.emplace();
        // These bound what a connection can make the server store before it is accepted. Exceeding
        // them reaches onRequest() as an error.
        parser_->header_limit(8192);
        parser_->body_limit(1024);
        http::async_read(ws_.next_layer(), buffer_, *parser_,
                         [self = this->shared_from_this()](error_code ec, size_t) { self->onRequest(ec); });
    }

    void onRequest(error_code ec) {
        if (ec) return lowest().close();
        const auto& req = parser_->get();
        const bool health = req.method() == http::verb::get && req.target() == "/healthz";
        if (slot_ == Admission::Slot::Full && !health) return refuseFull(req);
        if (websocket::is_upgrade(req) && slot_ == Admission::Slot::Reserve)
            return respond(http::status::service_unavailable, "too many connections\n", req.version());
        if (websocket::is_upgrade(req)) {
            info_.target = std::string(req.target());
            info_.remote = remote_;
            info_.address = address_;
            auto origin = req.find(http::field::origin);
            if (origin != req.end()) {
                info_.origin = std::string(origin->value());
                if (!server_.originAllowed(info_.origin)) return refuseOrigin(req);
            }
            lowest().expires_never();
            websocket::stream_base::timeout t{};
            t.handshake_timeout = server_.options.handshake_timeout;
            t.idle_timeout = server_.options.idle_timeout;
            t.keep_alive_pings = true;
            ws_.set_option(t);
            // No limit of Beast's own: it would close an oversized message with a bare 1009, and
            // readSome() below says why.
            ws_.read_message_max(0);
            if (server_.options.compression) ws_.set_option(deflateOptions(beast::role_type::server));
            ws_.binary(true);
            ws_.control_callback([this](websocket::frame_type, beast::string_view) { onControlFrame(); });
            // Beast's accept takes a request already read, or bytes to read it from; only the
            // second keeps what the HTTP read took past the request (a client's first frames, sent
            // with its upgrade). So it gets the upgrade's own fields again, then those bytes.
            auto bytes = handshakeBytes(req);
            if (bytes->size() > kHandshakeRoom)
                return respond(http::status::bad_request, "too much data before the handshake\n",
                               req.version());
            ws_.async_accept(asio::buffer(*bytes),
                             [self = this->shared_from_this(), bytes](error_code e) { self->onAccept(e); });
            return;
        }
        if (health) {
            const bool ok = !server_.handler.healthy || server_.handler.healthy();
            return respond(ok ? http::status::ok : http::status::service_unavailable,
                           ok ? "ok\n" : "unavailable\n", req.version());
        }
        if (req.method() == http::verb::get && server_.handler.page) {
            const std::string_view target(req.target().data(), req.target().size());
            if (auto page = server_.handler.page(target.substr(0, target.find('?'))))
                return respond(http::status::ok, std::move(page->body), req.version(), page->content_type);
        }
        respond(http::status::not_found, "not found\n", req.version());
    }

    template <typename Request>
    void refuseOrigin(const Request& req) {
        if (server_.handler.on_origin_refused) server_.handler.on_origin_refused(info_);
        refuseWebSocket(req, {kCloseOriginRefused, kReasonOriginRefused, Cause::OriginRefused},
                        server_.options.handshake_timeout);
    }

    // Past the player slots: a WebSocket hears "server full" with the code and text the arena's own
    // refusal closes with, so the game says the same whichever of the two turned it away; anything
    // else but /healthz gets a 503.
    template <typename Request>
    void refuseFull(const Request& req) {
        info_.target = std::string(req.target());
        info_.remote = remote_;
        info_.address = address_;
        if (auto origin = req.find(http::field::origin); origin != req.end())
            info_.origin = std::string(origin->value());
        if (server_.handler.on_server_full) server_.handler.on_server_full(info_);
        if (websocket::is_upgrade(req))
            return refuseWebSocket(req, protocolClose(Reason::ServerFull), fullTime());
        respond(http::status::service_unavailable, std::string(reasonText(Reason::ServerFull)) + "\n",
                req.version());
    }

    // A browser's handshake fails without a word the page can read, so the WebSocket is accepted and
    // closed at once with the typed code. Nothing it sends reaches the handler: the close handshake
    // reads and drops it, within `limit`.
    template <typename Request>
    void refuseWebSocket(const Request& req, const CloseInfo& why, std::chrono::milliseconds limit) {
        lowest().expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = limit;
        t.idle_timeout = limit;
        ws_.set_option(t);
        ws_.read_message_max(server_.options.max_message_bytes);
        ws_.async_accept(req, [self = this->shared_from_this(), why](error_code ec) {
            if (ec) return self->lowest().close();
            self->ws_.async_close(closeReason(why), [self](error_code) { self->lowest().close(); });
        });
    }

    std::chrono::milliseconds fullTime() const {
        return std::min(server_.options.handshake_timeout, server_.options.full_answer_time);
    }

    std::shared_ptr<std::string> handshakeBytes(const http::request<http::empty_body>& req) {
        http::request<http::empty_body> upgrade{http::verb::get, "/", 11};
        // The extensions' offer too: permessage-deflate is negotiated from it.
        for (const http::field f : {http::field::host, http::field::upgrade, http::field::connection,
                                    http::field::sec_websocket_key, http::field::sec_websocket_version,
                                    http::field::sec_websocket_extensions})
            if (auto it = req.find(f); it != req.end()) upgrade.set(f, it->value());
        std::ostringstream head;
        head << upgrade;
        auto out = std::make_shared<std::string>(head.str());
        const auto rest = buffer_.data();  // a flat buffer: one piece
        out->append(static_cast<const char*>(rest.data()), rest.size());
        buffer_.consume(buffer_.size());
        return out;
    }

    void respond(http::status status, std::string body, unsigned version,
                 const std::string& contentType = "text/plain") {
        auto res = std::make_shared<http::response<http::string_body>>(status, version);
        res->set(http::field::content_type, contentType);
        res->keep_alive(false);
        res->body() = std::move(body);
        res->prepare_payload();
        http::async_write(ws_.next_layer(), *res, [self = this->shared_from_this(), res](error_code, size_t) {
            error_code ignored;
            self->lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
            self->lowest().close();
        });
    }

    void onAccept(error_code ec) {
        if (ec) return lowest().close();
        handshaking_ = false;
        server_.admission->handshaken(address_);
        id_ = server_.add(this->shared_from_this());
        open_ = true;
        const ServerOptions& o = server_.options;
        lowest().rate_policy().arm(
            o.bytes_per_second + o.messages_per_second * kFrameOverhead +
                o.control_frames_per_second * kControlFrameBytes,
            o.byte_burst + o.message_burst * kFrameOverhead + o.control_frame_burst * kControlFrameBytes,
            [this] {  // in the middle of a read, which holds this session
                asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
                    self->closeWith({kClosePolicy, kReasonFrameFlood, Cause::TooFast});
                });
            });
        helloTimer_.expires_after(o.hello_timeout);
        helloTimer_.async_wait([self = this->shared_from_this()](error_code e) {
            if (!e && !self->heard_) self->closeWith({kClosePolicy, kReasonNoHello, Cause::TimedOut});
        });
        if (server_.stopping) closeWith(protocolClose(Reason::ShuttingDown));
        if (server_.handler.on_open) server_.handler.on_open(id_, info_);
        readSome();
    }

    // A message comes in pieces of at most what is left of the size limit, so an oversized one is
    // closed with its reason as soon as it is too long, and never takes more memory than that.
    void readSome() {
        const size_t limit = server_.options.max_message_bytes + 1;
        ws_.async_read_some(
            buffer_, limit - std::min(limit - 1, buffer_.size()),
            [self = this->shared_from_this()](error_code ec, size_t n) { self->onRead(ec, n); });
    }

    void onRead(error_code ec, size_t n) {
        if (ec) return finish(endingAfter(ec));
        if (ending_) {  // closing: what still comes is read only to reach the client's close
            buffer_.consume(buffer_.size());
            return readSome();
        }
        const double now = nowMs();
        if (!bytes_.allow(now, static_cast<double>(n))) {
            closeWith({kClosePolicy, kReasonTooFast, Cause::TooFast});
        } else if (buffer_.size() > server_.options.max_message_bytes) {
            closeWith({kCloseTooBig, kReasonTooBig, Cause::TooBig});
        } else if (ws_.is_message_done()) {
            Bytes message(buffer_.size());
            asio::buffer_copy(asio::buffer(message), buffer_.data());
            buffer_.consume(message.size());
            heard_ = true;
            if (!ws_.got_binary()) {
                closeWith({kCloseUnsupported, kReasonTextMessage, Cause::TextFrame});
            } else if (!messages_.allow(now)) {
                closeWith({kClosePolicy, kReasonTooFast, Cause::TooFast});
            } else if (server_.handler.on_message) {
                server_.handler.on_message(id_, std::move(message));
            }
        }
        if (ending_) buffer_.consume(buffer_.size());
        readSome();  // also while closing: the close handshake ends the read
    }

    // A ping, pong or close from the client (Beast answers pings by itself).
    void onControlFrame() {
        if (ending_ || controls_.allow(nowMs())) return;
        lowest().rate_policy().stall();
        asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
            self->closeWith({kClosePolicy, kReasonControlFlood, Cause::TooFast});
        });
    }

    void queue(const std::shared_ptr<const Bytes>& m) {
        if (!open_ || ending_) return;
        if (!enqueue(m, server_.options.max_queued_bytes))
            drop({kClosePolicy, kReasonQueueFull, Cause::QueueFull});
    }

    void onWriteError() {  // the read fails next and reports the end
        queue_.clear();
        queued_ = 0;
        lowest().close();
    }

    void closeWith(const CloseInfo& info) {
        if (!open_ || ending_) return;
        closeAfterQueue(info);
    }

    // Ends the connection without a word: nothing more can reach a client that does not read.
    void drop(const CloseInfo& info) {
        if (!ending_) ending_ = info;
        // A message being written stays alive until its write completes (with an error now, or
        // done already): nothing after it is left to write.
        queue_.erase(queue_.begin() + (writing_ ? 1 : 0), queue_.end());
        queued_ = queue_.empty() ? 0 : queue_.front()->size();
        lowest().close();
    }

    void finish(const CloseInfo& info) {
        if (!open_) return;
        open_ = false;
        helloTimer_.cancel();
        lowest().close();
        server_.remove(id_);
        if (server_.handler.on_close) server_.handler.on_close(id_, info);
    }

    WsServer::Impl& server_;
    std::string address_;
    Admission::Slot slot_;
    bool handshaking_ = true;  // the WebSocket handshake is not done
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::string remote_;
    ConnectionInfo info_;
    ClientId id_ = 0;
    RateLimiter messages_, bytes_, controls_;
    asio::steady_timer helloTimer_;  // the first message's deadline
    bool heard_ = false;             // a whole message came
};

}  // namespace

// The listener re-arms itself after every accept, errors included: an error (out of files, out of
// memory, a connection aborted in the queue) is logged once while it lasts, with its count when it
// ends, and accepting begins again after a short wait, which lets connections that end free files.
void WsServer::Impl::accept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open()) return;
        if (ec) return acceptFailed(ec);
        acceptWorks();
        take(std::move(socket));
        accept();
    });
}

void WsServer::Impl::acceptFailed(const error_code& ec) {
    if (ec != acceptError) {
        acceptWorks();
        acceptError = ec;
        log("wrenlow-server: accepting a connection failed: " + ec.message() + "; trying again every " +
            std::to_string(options.accept_retry.count()) + " ms");
    }
    ++acceptErrors;
    acceptRetry.expires_after(options.accept_retry);
    acceptRetry.async_wait([this](error_code e) {
        if (!e && !stopping && acceptor.is_open()) accept();
    });
}

void WsServer::Impl::acceptWorks() {
    if (acceptErrors == 0) return;
    log("wrenlow-server: accepting a connection failed " + std::to_string(acceptErrors) + " time" +
        (acceptErrors == 1 ? "" : "s") + ": " + acceptError.message());
    acceptErrors = 0;
    acceptError = {};
}

void WsServer::Impl::take(tcp::socket socket) {
    std::string address = addressOf(socket);
    const Admission::Slot slot = admission->admit(address);
    if (slot == Admission::Slot::Refused) {
        error_code ignored;
        socket.close(ignored);
        return;
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (tls) {
        std::make_shared<Session<beast::ssl_stream<MeteredStream>>>(*this, std::move(address), slot,
                                                                    std::move(socket), *tls)
            ->run();
    } else {
        std::make_shared<Session<MeteredStream>>(*this, std::move(address), slot, std::move(socket))->run();
    }
}

WsServer::WsServer(ServerOptions options, ServerHandler handler)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(handler))) {
    const ServerOptions& o = impl_->options;
    impl_->admission.emplace(AdmissionLimits{.connections = o.max_connections,
                                             .per_address = o.max_connections_per_address,
                                             .handshakes_per_address = o.max_handshakes_per_address,
                                             .reserve = o.health_reserve,
                                             .reserve_per_address = std::min<size_t>(2, o.health_reserve),
                                             .full = o.full_answers,
                                             .full_per_address = o.max_connections_per_address});
}

WsServer::~WsServer() {
    stop();
}

bool WsServer::start(std::string& error) {
    Impl& s = *impl_;
    if (s.running) return true;
    try {
        if (s.options.cert_file.empty() != s.options.key_file.empty()) {
            error = "a certificate needs its key, and a key its certificate";
            return false;
        }
        if (!s.options.cert_file.empty()) {
            s.tls.emplace(ssl::context::tls_server);
            s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                               ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
            s.tls->use_certificate_chain_file(s.options.cert_file);
            s.tls->use_private_key_file(s.options.key_file, ssl::context::pem);
        }
        const tcp::endpoint at(asio::ip::make_address(s.options.bind_address), s.options.port);
        s.acceptor.open(at.protocol());
        s.acceptor.set_option(asio::socket_base::reuse_address(true));
        s.acceptor.bind(at);
        s.acceptor.listen(asio::socket_base::max_listen_connections);
        s.port = s.acceptor.local_endpoint().port();
    } catch (const std::exception& e) {
        error = e.what();
        error_code ignored;
        s.acceptor.close(ignored);
        s.tls.reset();
        return false;
    }
    // The threads' clocks are all known before the first accept is armed: a /metrics request, on
    // any of the threads, reads them after that.
    auto idle = asio::make_work_guard(s.ioc);
    const unsigned n = std::max(1u, s.options.io_threads);
    for (unsigned i = 0; i < n; ++i) {
        s.threads.emplace_back([impl = impl_] { impl->ioc.run(); });
        clockid_t clock{};
        if (pthread_getcpuclockid(s.threads.back().native_handle(), &clock) == 0)
            s.threadClocks.push_back(clock);
    }
    asio::dispatch(s.acceptStrand, [&s] { s.accept(); });
    idle.reset();
    s.running = true;
    return true;
}

void WsServer::stop(const CloseInfo& why) {
    Impl& s = *impl_;
    if (!s.running) return;
    s.running = false;
    s.stopping = true;
    asio::post(s.acceptStrand, [&s] {
        error_code ignored;
        s.acceptor.close(ignored);
        s.acceptRetry.cancel();
    });
    std::vector<std::shared_ptr<Channel>> open;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, weak] : s.sessions)
            if (auto p = weak.lock()) open.push_back(p);
    }
    for (auto& p : open) p->close(why);
    open.clear();
    {
        // The clients answer the close; those that do not in time are cut off below.
        std::unique_lock lock(s.mutex);
        s.sessionsGone.wait_for(lock, std::chrono::seconds(2), [&] { return s.sessions.empty(); });
    }
    s.ioc.stop();
    for (std::thread& t : s.threads) t.join();
    s.threads.clear();
    s.threadClocks.clear();
    std::vector<ClientId> left;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, weak] : s.sessions) left.push_back(id);
        s.sessions.clear();
    }
    std::sort(left.begin(), left.end());
    for (ClientId id : left)
        if (s.handler.on_close) s.handler.on_close(id, abnormal(kReasonServerStopped));
}

uint16_t WsServer::port() const {
    return impl_->port;
}
bool WsServer::tls() const {
    return impl_->tls.has_value();
}

// Read on any thread while the server runs: the clocks are written before the threads start serving
// and cleared only by stop(), which is not called from a handler.
double WsServer::networkCpuSeconds() const {
    double sum = 0;
    for (clockid_t clock : impl_->threadClocks) {
        timespec t{};
        if (clock_gettime(clock, &t) == 0)
            sum += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    return sum;
}

size_t WsServer::clients() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions.size();
}

void WsServer::send(ClientId id, Bytes message) {
    // A message for a client that has gone is silently discarded.
    if (auto s = impl_->find(id)) s->send(std::make_shared<const Bytes>(std::move(message)));
}

void WsServer::close(ClientId id, const CloseInfo& why) {
    if (auto s = impl_->find(id)) s->close(why);
}

}  // namespace net::transport
