#include "net/transport/WsServer.h"

#include "net/transport/Connection.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "net/RateLimiter.h"

namespace net::transport {

namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct WsServer::Impl {
    ServerOptions options;
    ServerHandler handler;
    asio::io_context ioc{1};
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    uint16_t port = 0;
    bool running = false;

    mutable std::mutex mutex;  // guards sessions and nextId
    std::condition_variable sessionsGone;
    std::unordered_map<ClientId, std::weak_ptr<Channel>> sessions;
    ClientId nextId = 1;
    std::atomic<bool> stopping{false};
    std::atomic<size_t> connections{0};  // live sessions, handshaking or open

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
};

namespace {

// One connection, from the first byte (TLS, then the HTTP request) to the end of the WebSocket.
// Everything runs on the connection's strand.
template <typename Next>
class Session : public Connection<Session<Next>, Next> {
    using Base = Connection<Session<Next>, Next>;
    using Base::kTls, Base::lowest, Base::read, Base::enqueue, Base::closeAfterQueue;
    using Base::ws_, Base::buffer_, Base::open_, Base::ending_, Base::queue_, Base::queued_, Base::writing_;
    friend Base;

  public:
    template <typename... Args>
    Session(WsServer::Impl& server, Args&&... args)
        : Base(std::forward<Args>(args)...),
          server_(server),
          messages_(server.options.messages_per_second, server.options.message_burst),
          bytes_(server.options.bytes_per_second, server.options.byte_burst) {
        ++server_.connections;
    }
    ~Session() override { --server_.connections; }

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
        lowest().expires_after(server_.options.handshake_timeout);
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
        parser_->header_limit(8192);
        parser_->body_limit(1024);
        http::async_read(ws_.next_layer(), buffer_, *parser_,
                         [self = this->shared_from_this()](error_code ec, size_t) { self->onRequest(ec); });
    }

    void onRequest(error_code ec) {
        if (ec) return lowest().close();
        const auto& req = parser_->get();
        if (websocket::is_upgrade(req)) {
            auto origin = req.find(http::field::origin);
            if (origin != req.end()) {
                info_.origin = std::string(origin->value());
                if (!server_.originAllowed(info_.origin))
                    return respond(http::status::forbidden, "origin not allowed\n", req.version());
            }
            info_.target = std::string(req.target());
            info_.remote = remote_;
            lowest().expires_never();
            websocket::stream_base::timeout t{};
            t.handshake_timeout = server_.options.handshake_timeout;
            t.idle_timeout = server_.options.idle_timeout;
            t.keep_alive_pings = true;
            ws_.set_option(t);
            if (server_.options.compression) ws_.set_option(deflateOptions(beast::role_type::server));
            ws_.read_message_max(server_.options.max_message_bytes);
            ws_.binary(true);
            ws_.async_accept(req, [self = this->shared_from_this()](error_code e) { self->onAccept(e); });
            return;
        }
        if (req.method() == http::verb::get && req.target() == "/healthz") {
            const bool ok = !server_.handler.healthy || server_.handler.healthy();
            return respond(ok ? http::status::ok : http::status::service_unavailable,
                           ok ? "ok\n" : "unavailable\n", req.version());
        }
        respond(http::status::not_found, "not found\n", req.version());
    }

    void respond(http::status status, const char* body, unsigned version) {
        auto res = std::make_shared<http::response<http::string_body>>(status, version);
        res->set(http::field::content_type, "text/plain");
        res->keep_alive(false);
        res->body() = body;
        res->prepare_payload();
        http::async_write(ws_.next_layer(), *res, [self = this->shared_from_this(), res](error_code, size_t) {
            error_code ignored;
            self->lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
            self->lowest().close();
        });
    }

    void onAccept(error_code ec) {
        if (ec) return lowest().close();
        id_ = server_.add(this->shared_from_this());
        open_ = true;
        if (server_.stopping) closeWith({kCloseGoingAway, "server shutting down"});
        if (server_.handler.on_open) server_.handler.on_open(id_, info_);
        read();
    }

    void onRead(error_code ec, size_t n) {
        if (ec) {
            CloseInfo info;
            if (ending_) {
                info = *ending_;  // ours: a close we began or a drop
            } else if (ec == websocket::error::message_too_big) {
                info = {kCloseTooBig, kReasonTooBig};
            } else if (ec == websocket::error::closed) {
                info = {static_cast<uint16_t>(ws_.reason().code),
                        std::string(ws_.reason().reason.data(), ws_.reason().reason.size())};
            } else {
                info = {kCloseAbnormal, ec.message()};
            }
            return finish(info);
        }
        Bytes message(n);
        asio::buffer_copy(asio::buffer(message), buffer_.data());
        buffer_.consume(n);
        if (!ending_) {
            const double now = nowMs();
            if (!ws_.got_binary()) {
                closeWith({kCloseUnsupported, kReasonTextMessage});
            } else if (!messages_.allow(now) || !bytes_.allow(now, static_cast<double>(n))) {
                closeWith({kClosePolicy, kReasonTooFast});
            } else if (server_.handler.on_message) {
                server_.handler.on_message(id_, std::move(message));
            }
        }
        read();  // also while closing: the close handshake ends the read
    }

    void queue(const std::shared_ptr<const Bytes>& m) {
        if (!open_ || ending_) return;
        if (!enqueue(m, server_.options.max_queued_bytes)) drop({kClosePolicy, kReasonQueueFull});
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
        lowest().close();
        server_.remove(id_);
        if (server_.handler.on_close) server_.handler.on_close(id_, info);
    }

    WsServer::Impl& server_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::string remote_;
    ConnectionInfo info_;
    ClientId id_ = 0;
    RateLimiter messages_, bytes_;
};

}  // namespace

void WsServer::Impl::accept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
        if (ec) return;  // the acceptor was closed
        if (connections >= options.max_connections) {
            error_code ignored;
            socket.close(ignored);
            return accept();
        }
        if (tls) {
            std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket), *tls)
                ->run();
        } else {
            std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket))->run();
        }
        accept();
    });
}

WsServer::WsServer(ServerOptions options, ServerHandler handler) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    impl_->handler = std::move(handler);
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
    s.accept();
    s.running = true;
    s.thread = std::thread([impl = impl_] { impl->ioc.run(); });
    return true;
}

void WsServer::stop(uint16_t code, const std::string& reason) {
    Impl& s = *impl_;
    if (!s.running) return;
    s.running = false;
    s.stopping = true;
    asio::post(s.ioc, [&s] {
        error_code ignored;
        s.acceptor.close(ignored);
    });
    std::vector<std::shared_ptr<Channel>> open;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, weak] : s.sessions)
            if (auto p = weak.lock()) open.push_back(p);
    }
    for (auto& p : open) p->close({code, reason});
    open.clear();
    {
        // The clients answer the close; those that do not in time are cut off below.
        std::unique_lock lock(s.mutex);
        s.sessionsGone.wait_for(lock, std::chrono::seconds(2), [&] { return s.sessions.empty(); });
    }
    s.ioc.stop();
    s.thread.join();
    std::vector<ClientId> left;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, weak] : s.sessions) left.push_back(id);
        s.sessions.clear();
    }
    std::sort(left.begin(), left.end());
    for (ClientId id : left)
        if (s.handler.on_close) s.handler.on_close(id, {kCloseAbnormal, "server stopped"});
}

uint16_t WsServer::port() const {
    return impl_->port;
}
bool WsServer::tls() const {
    return impl_->tls.has_value();
}

size_t WsServer::clients() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions.size();
}

void WsServer::send(ClientId id, Bytes message) {
    if (auto s = impl_->find(id)) s->send(std::make_shared<const Bytes>(std::move(message)));
}

void WsServer::close(ClientId id, uint16_t code, const std::string& reason) {
    if (auto s = impl_->find(id)) s->close({code, reason});
}

}  // namespace net::transport
