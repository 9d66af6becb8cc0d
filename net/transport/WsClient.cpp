#include "net/transport/WsClient.h"

#include "net/transport/Connection.h"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace net::transport {

namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

struct WsClient::Impl {
    ClientOptions options;
    asio::io_context ioc{1};
    std::optional<ssl::context> tls;
    std::thread thread;
    std::shared_ptr<Channel> connection;
    bool started = false;

    std::mutex mutex;  // guards the events and their size
    std::condition_variable arrived;
    std::deque<ClientEvent> events;
    // Counts only the payload of Message events still in the queue: push() adds to it and take()
    // subtracts the same size.
    size_t pendingBytes = 0;
    bool closedReported = false;

    // False if the received messages waiting for the game would pass the limit.
    bool push(ClientEvent e) {
        std::lock_guard lock(mutex);
        // Whatever comes after Closed is dropped but counts as accepted, so that a late message is
        // not mistaken for a full queue. This is also what makes Closed appear only once when
        // several steps fail.
        if (closedReported) return true;
        if (e.kind == ClientEvent::Kind::Message) {
            if (pendingBytes + e.data.size() > options.max_pending_bytes) return false;
            pendingBytes += e.data.size();
        }
        if (e.kind == ClientEvent::Kind::Closed) closedReported = true;
        events.push_back(std::move(e));
        arrived.notify_all();
        return true;
    }

    // The caller must hold the mutex, as poll() and wait() do.
    bool take(ClientEvent& out) {
        if (events.empty()) return false;
        out = std::move(events.front());
        events.pop_front();
        if (out.kind == ClientEvent::Kind::Message) pendingBytes -= out.data.size();
        return true;
    }

    // The way out. A message is copied into one of `buffers`, handed over in `outbox`, and the network
    // thread is woken by a byte through the pipe: no handler is posted, so a send allocates nothing
    // once the buffers have held the longest messages. The connection holds a buffer until its
    // message is written; one that only `buffers` still holds is free again.
    static constexpr size_t kSendBuffers = 64;  // kept; a longer backlog takes buffers of its own
    // Room each buffer has from the start: more than any message the game sends (a Hello with the
    // longest name is about 30 bytes), so a kept buffer never grows in play.
    static constexpr size_t kSendBufferBytes = 64;
    // Made at the start: a message or two in flight while the game sends the next is the usual case.
    static constexpr size_t kFirstSendBuffers = 4;
    std::mutex outMutex;  // guards the buffers, the outbox and `woken`
    std::vector<std::shared_ptr<Bytes>> buffers;
    size_t nextBuffer = 0;
    std::vector<std::shared_ptr<const Bytes>> outbox;  // handed over, oldest first, not yet taken
    bool woken = false;                                // a byte is on its way since the last take
    int wakeRead = -1, wakeWrite = -1;                 // the pipe; -1: none, sends are posted

    ~Impl() {
        for (int fd : {wakeRead, wakeWrite})
            if (fd >= 0) ::close(fd);
    }

    // Makes the pipe, both ends non-blocking. Without one, sends are posted to the strand instead.
    void openPipe() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        for (int fd : fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        wakeRead = fds[0];
        wakeWrite = fds[1];
        buffers.reserve(kSendBuffers);
        outbox.reserve(kSendBuffers);
        for (size_t i = 0; i < kFirstSendBuffers; ++i) {
            buffers.push_back(std::make_shared<Bytes>());
            buffers.back()->reserve(kSendBufferBytes);
        }
    }

    // A buffer no message waits in: the next of the kept ones that only this list holds, or a new one.
    std::shared_ptr<Bytes> freeBuffer() {
        for (size_t i = 0; i < buffers.size(); ++i) {
            const size_t k = (nextBuffer + i) % buffers.size();
            if (buffers[k].use_count() == 1) {
                // The network thread let go of it (a release); what it did with the bytes is done.
                std::atomic_thread_fence(std::memory_order_acquire);
                nextBuffer = (k + 1) % buffers.size();
                return buffers[k];
            }
        }
        auto b = std::make_shared<Bytes>();
        b->reserve(kSendBufferBytes);
        if (buffers.size() < kSendBuffers) buffers.push_back(b);
        return b;
    }

    // On the network thread: what was handed over since the last take, into the empty `into`.
    void takeOutbox(std::vector<std::shared_ptr<const Bytes>>& into) {
        std::lock_guard lock(outMutex);
        into.swap(outbox);
        woken = false;
    }
};

namespace {

template <typename Next>
class ClientConnection : public Connection<ClientConnection<Next>, Next> {
    using Base = Connection<ClientConnection<Next>, Next>;
    using Base::kTls, Base::lowest, Base::read, Base::enqueue, Base::closeAfterQueue, Base::endingAfter;
    using Base::ws_, Base::buffer_, Base::open_, Base::ending_;
    friend Base;

  public:
    template <typename... Args>
    ClientConnection(WsClient::Impl& client, Url url, Args&&... args)
        : Base(asio::make_strand(client.ioc), std::forward<Args>(args)...),
          client_(client),
          url_(std::move(url)),
          resolver_(ws_.get_executor()),
          wake_(ws_.get_executor()) {
        taken_.reserve(WsClient::Impl::kSendBuffers);  // it trades places with the client's outbox
        // Its own end of the pipe's read side: the client's stays open while the client lives, so
        // a wake-up never writes into a pipe nobody holds.
        if (client.wakeRead >= 0)
            if (const int fd = ::dup(client.wakeRead); fd >= 0) wake_.assign(fd);
    }

    void connect() {
        asio::dispatch(ws_.get_executor(), [self = this->shared_from_this()] {
            if (self->wake_.is_open()) self->awaitSends();
            self->lowest().expires_after(self->client_.options.connect_timeout);
            self->resolver_.async_resolve(
                self->url_.host, std::to_string(self->url_.port),
                [self](error_code ec, tcp::resolver::results_type r) { self->onResolve(ec, std::move(r)); });
        });
    }

  private:
    void fail(const char* stage, error_code ec) {
        lowest().close();
        report(endingOf(ending_, std::nullopt, breakage(ec, std::string(stage) + ": " + ec.message())));
    }

    void report(const CloseInfo& info) {
        open_ = false;
        ClientEvent e;
        e.kind = ClientEvent::Kind::Closed;
        e.close = info;
        client_.push(std::move(e));
    }

    void onResolve(error_code ec, tcp::resolver::results_type results) {
        // ending_ is tested as well as the error because a close can land after a step succeeded
        // but before its handler ran.
        if (ec || ending_) return fail("resolve", ec);
        lowest().async_connect(results, [self = this->shared_from_this()](
                                            error_code e, const tcp::endpoint&) { self->onConnect(e); });
    }

    void onConnect(error_code ec) {
        if (ec || ending_) return fail("connect", ec);
        error_code noDelay;
        lowest().socket().set_option(tcp::no_delay(true), noDelay);  // inputs and acks go out at once
        if constexpr (kTls) {
            error_code ignored;
            asio::ip::make_address(url_.host, ignored);
            if (ignored && !SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), url_.host.c_str()))
                return fail("tls",
                            error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            ws_.next_layer().set_verify_mode(ssl::verify_peer);
            ws_.next_layer().set_verify_callback(ssl::host_name_verification(url_.host));
            ws_.next_layer().async_handshake(ssl::stream_base::client,
                                             [self = this->shared_from_this()](error_code e) {
                                                 if (e || self->ending_) return self->fail("tls", e);
                                                 self->upgrade();
                                             });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        lowest().expires_never();
        websocket::stream_base::timeout t =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        t.handshake_timeout = client_.options.connect_timeout;
        ws_.set_option(t);
        if (client_.options.compression) ws_.set_option(deflateOptions(beast::role_type::client));
        ws_.read_message_max(client_.options.max_message_bytes);
        ws_.binary(true);
        const std::string origin = client_.options.origin;
        ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, "wrenlow-snake");
            if (!origin.empty()) req.set(beast::http::field::origin, origin);
        }));
        const bool defaultPort = url_.port == (kTls ? 443 : 80);
        std::string host = url_.host.find(':') != std::string::npos ? "[" + url_.host + "]" : url_.host;
        if (!defaultPort) host += ":" + std::to_string(url_.port);
        ws_.async_handshake(host, url_.target, [self = this->shared_from_this()](error_code e) {
            if (e || self->ending_) return self->fail("handshake", e);
            self->open_ = true;
            ClientEvent c;
            c.kind = ClientEvent::Kind::Connected;
            self->client_.push(std::move(c));
            self->readOn();
            if (!self->queue_.empty()) self->write();
        });
    }

    // Reads the next message, unless this side is closing: then the close reads on until the peer's
    // close frame (what comes meanwhile is dropped) and onCloseDone() reports the end. A read begun
    // after the close would wait behind it, and Beast of Boost 1.74 resumes such a read wrongly.
    void readOn() {
        if (ending_) {
            if (closeDone_ && open_) report(closedInfo());
            return;
        }
        reading_ = true;
        read();
    }

    // The end of a close this side began, by the same rule as a failed read's: this side's close wins.
    CloseInfo closedInfo() const { return endingAfter(websocket::error::closed); }

    void onCloseDone(error_code ec) {
        if (ec) lowest().close();
        closeDone_ = true;
        if (!reading_ && open_) report(closedInfo());
    }

    void onRead(error_code ec, size_t n) {
        reading_ = false;
        if (ec) {
            const CloseInfo info = endingAfter(ec);
            lowest().close();
            return report(info);
        }
        ClientEvent e;
        e.kind = ClientEvent::Kind::Message;
        e.data.resize(n);
        asio::buffer_copy(asio::buffer(e.data), buffer_.data());
        buffer_.consume(n);
        if (!ending_ && !client_.push(std::move(e))) {
            ending_ = CloseInfo{kCloseAbnormal, kReasonReceiveQueueFull, Cause::QueueFull};
            lowest().close();
            reading_ = true;  // the read fails at once on the closed socket and reports the end
            return read();
        }
        readOn();
    }

    void queue(const std::shared_ptr<const Bytes>& m) {
        if (ending_) return;
        if (!enqueue(m, client_.options.max_queued_bytes)) {
            ending_ = CloseInfo{kCloseAbnormal, kReasonQueueFull, Cause::QueueFull};
            lowest().close();
            if (!open_) report(*ending_);
        }
    }

    void onWriteError() { lowest().close(); }

    // Waits for the client's wake-up, then queues what it handed over, in order, and waits again.
    void awaitSends() {
        wake_.async_read_some(
            asio::buffer(wakeBytes_), [self = this->shared_from_this()](error_code ec, size_t) {
                if (ec) return;  // closed or cancelled with the connection: nothing more to take
                self->takeSends();
                self->awaitSends();
            });
    }

    void takeSends() {
        client_.takeOutbox(taken_);
        for (const auto& m : taken_) queue(m);
        taken_.clear();
    }

    void closeWith(const CloseInfo& info) {
        takeSends();  // what was sent before the close goes out before it
        if (ending_) return;
        if (!open_) {  // still connecting: give up
            ending_ = info;
            resolver_.cancel();
            lowest().close();
            return;
        }
        closeAfterQueue(info);
    }

    bool reading_ = false;    // a read is under way
    bool closeDone_ = false;  // the close this side began has ended
    WsClient::Impl& client_;
    Url url_;
    tcp::resolver resolver_;
    asio::posix::stream_descriptor wake_;              // the pipe's read side: the client's sends
    std::array<uint8_t, 64> wakeBytes_{};              // the wake-ups' bytes, read and dropped
    std::vector<std::shared_ptr<const Bytes>> taken_;  // the sends of one take, queued in order
};

template <typename Next, typename... Args>
std::shared_ptr<Channel> connectTo(WsClient::Impl& client, const Url& url, Args&... args) {
    auto connection = std::make_shared<ClientConnection<Next>>(client, url, args...);
    connection->connect();
    return connection;
}

}  // namespace

WsClient::WsClient(ClientOptions options) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
}

WsClient::~WsClient() {
    // Abrupt: the network thread stops at once, with whatever timers the stream still holds (a
    // failed handshake keeps its timeout armed); the socket closes with the io context.
    impl_->ioc.stop();
    // There is no thread to join if start() was not called or failed before reaching the network.
    if (impl_->thread.joinable()) impl_->thread.join();
}

void WsClient::start() {
    Impl& c = *impl_;
    if (c.started) return;
    c.started = true;
    const auto url = parseUrl(c.options.url);
    if (!url) {
        ClientEvent e;
        e.close = abnormal("not a ws:// or wss:// address: " + c.options.url);
        c.push(std::move(e));
        return;
    }
    if (c.options.wake_pipe) c.openPipe();
    try {
        if (url->tls) {
            c.tls.emplace(ssl::context::tls_client);
            c.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                               ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
            if (c.options.ca_file.empty()) {
                c.tls->set_default_verify_paths();
            } else {
                c.tls->load_verify_file(c.options.ca_file);
            }
            c.connection = connectTo<beast::ssl_stream<beast::tcp_stream>>(c, *url, *c.tls);
        } else {
            c.connection = connectTo<beast::tcp_stream>(c, *url);
        }
    } catch (const std::exception& e) {
        ClientEvent ev;
        ev.close = abnormal(std::string("tls: ") + e.what());
        c.push(std::move(ev));
        return;
    }
    c.thread = std::thread([impl = impl_] { impl->ioc.run(); });
}

void WsClient::send(std::span<const uint8_t> message) {
    Impl& c = *impl_;
    if (!c.connection) return;
    if (c.wakeWrite < 0)
        return c.connection->send(std::make_shared<const Bytes>(message.begin(), message.end()));
    bool wake = false;
    {
        std::lock_guard lock(c.outMutex);
        std::shared_ptr<Bytes> b = c.freeBuffer();
        b->assign(message.begin(), message.end());
        c.outbox.push_back(std::move(b));
        wake = !std::exchange(c.woken, true);
    }
    // A full pipe has a wake-up in it already; a failed write leaves `woken` up, and the next take
    // (a close's, at the latest) still finds the message.
    if (wake) {
        const uint8_t one = 1;
        const ssize_t written = ::write(c.wakeWrite, &one, 1);
        (void)written;
    }
}

void WsClient::close(uint16_t code, const std::string& reason) {
    if (impl_->connection) impl_->connection->close(plainClose(code, reason));
}

bool WsClient::poll(ClientEvent& out) {
    std::lock_guard lock(impl_->mutex);
    return impl_->take(out);
}

bool WsClient::wait(ClientEvent& out, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    // The condition is checked before sleeping, so an event that arrived earlier returns at once.
    // After a timeout the queue is empty and take() gives false.
    impl_->arrived.wait_for(lock, timeout, [&] { return !impl_->events.empty(); });
    return impl_->take(out);
}

}  // namespace net::transport
