#pragma once
// What a connection of the WebSocket server and one of the client have in common, on either stream
// (ws:// or wss://): send() and close() posted to the connection's strand, the bounded queue of
// messages waiting to be written, the loop that writes them one at a time, and the close that waits
// for what is queued. Only the transport's sources include this: the public headers name no Beast
// type.
//
// Everything but send() and close() runs on the strand. Derived gives, for this class (a friend):
//   void queue(const std::shared_ptr<const Bytes>&);  // send()'s message: its checks, then enqueue()
//   void closeWith(const CloseInfo&);                 // close()'s: its checks, then closeAfterQueue()
//   void onRead(error_code, size_t);                  // what read() got
//   void onWriteError();                              // a write failed: no more are begun
// and may give, hiding this class's (which closes the socket on a failed close):
//   void onCloseDone(error_code);                     // the close this side began has ended

// Before Asio: its awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "net/Protocol.h"
#include "net/transport/Transport.h"

namespace net::transport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using error_code = beast::error_code;

// permessage-deflate as both ends of the game use it: context kept from message to message (a
// snapshot is mostly the last one moved on), an 8 KB window and a fast level: a server with a
// thousand clients holds about 80 KB for each (a 32 KB window, level 6, costs 130 KB and compresses no
// better).
inline websocket::permessage_deflate deflateOptions(beast::role_type role) {
    websocket::permessage_deflate o;
    o.server_enable = role == beast::role_type::server;
    o.client_enable = role == beast::role_type::client;
    o.server_max_window_bits = 13;
    o.compLevel = 3;
    return o;
}

// What the rest of the server or the client holds of a connection. Both may be called from any
// thread and never wait for the network.
struct Channel {
    virtual ~Channel() = default;
    virtual void send(std::shared_ptr<const Bytes> message) = 0;
    virtual void close(CloseInfo info) = 0;
};

// The close frame for an ending: its code, and its text cut to what a frame holds.
inline websocket::close_reason closeReason(const CloseInfo& why) {
    return websocket::close_reason(
        static_cast<websocket::close_code>(why.code),
        beast::string_view(why.reason.data(), std::min(why.reason.size(), kMaxCloseTextBytes)));
}

// What broke, when a read or a handshake failed without a close from either end.
inline Breakage breakage(error_code ec, const std::string& what) {
    if (ec == websocket::error::message_too_big) return {Cause::TooBig, kReasonTooBig};
    if (ec == beast::error::timeout) return {Cause::TimedOut, what};
    return {Cause::Abnormal, what};
}

template <typename Derived, typename Next>
class Connection : public Channel, public std::enable_shared_from_this<Derived> {
  public:
    void send(std::shared_ptr<const Bytes> message) final {
        asio::post(ws_.get_executor(),
                   [self = this->shared_from_this(), m = std::move(message)] { self->queue(m); });
    }
    void close(CloseInfo info) final {
        asio::post(ws_.get_executor(),
                   [self = this->shared_from_this(), i = std::move(info)] { self->closeWith(i); });
    }

  protected:
    // A TLS stream wraps the TCP stream; a plain one is its own lowest layer.
    static constexpr bool kTls =
        !std::is_same_v<Next, std::remove_cvref_t<decltype(beast::get_lowest_layer(std::declval<Next&>()))>>;

    template <typename... Args>
    explicit Connection(Args&&... args) : ws_(std::forward<Args>(args)...) {}

    auto& lowest() { return beast::get_lowest_layer(ws_); }

    void read() {
        ws_.async_read(buffer_,
                       [self = this->shared_from_this()](error_code ec, size_t n) { self->onRead(ec, n); });
    }

    // How the connection ended, once its read failed with `ec`: by the one rule of both ends
    // (net::endingOf), from the close this end began or the drop it made, the peer's close frame, and
    // the error.
    CloseInfo endingAfter(error_code ec) const {
        std::optional<CloseInfo> peer;
        if (ec == websocket::error::closed)
            peer = readClose(static_cast<uint16_t>(ws_.reason().code),
                             std::string(ws_.reason().reason.data(), ws_.reason().reason.size()));
        return endingOf(ending_, peer, breakage(ec, ec.message()));
    }

    // Queues the message, and begins writing if the WebSocket is open and no write is under way.
    // False, with nothing queued, if the queue would pass `limit` bytes.
    bool enqueue(const std::shared_ptr<const Bytes>& m, size_t limit) {
        if (queued_ + m->size() > limit) return false;
        queue_.push_back(m);
        queued_ += m->size();
        if (open_ && !writing_) write();
        return true;
    }

    // Writes the first message queued, then the next until none is left, then the close asked for
    // meanwhile.
    void write() {
        writing_ = true;
        ws_.async_write(asio::buffer(*queue_.front()),
                        [self = this->shared_from_this()](error_code ec, size_t) {
                            self->writing_ = false;
                            if (ec) return self->onWriteError();
                            self->queued_ -= self->queue_.front()->size();
                            self->queue_.pop_front();
                            if (!self->queue_.empty()) return self->write();
                            if (self->closePending_) self->sendClose();
                        });
    }

    void onCloseDone(error_code ec) {
        if (ec) lowest().close();
    }

    // Closes the WebSocket with `info` once what is queued is written: a refusal sent just before
    // arrives before the close.
    void closeAfterQueue(const CloseInfo& info) {
        ending_ = info;
        if (writing_) {
            closePending_ = true;
        } else {
            sendClose();
        }
    }

    websocket::stream<Next> ws_;
    beast::flat_buffer buffer_;
    bool open_ = false;  // the WebSocket handshake is done and the end not yet reported
    bool writing_ = false;
    std::optional<CloseInfo> ending_;  // set once this side closes, drops or gives up the connection
    std::deque<std::shared_ptr<const Bytes>> queue_;
    size_t queued_ = 0;

  private:
    void sendClose() {
        closePending_ = false;
        ws_.async_close(closeReason(*ending_),
                        [self = this->shared_from_this()](error_code ec) { self->onCloseDone(ec); });
    }

    bool closePending_ = false;
};

}  // namespace net::transport
