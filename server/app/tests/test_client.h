#pragma once
// A player of the server's tests: a real WsClient that joins, applies and acknowledges snapshots, and
// waits for what it is told, each wait bounded by the deadline.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "net/Protocol.h"
#include "net/Snapshot.h"
#include "net/tests/test_support.h"
#include "net/transport/WsClient.h"

namespace server::testing {

using namespace std::chrono_literals;
using net::testing::kDeadline;
using net::transport::ClientEvent;

class TestClient {
  public:
    explicit TestClient(const std::string& url, const std::string& ca = {}) {
        net::transport::ClientOptions o;
        o.url = url;
        o.ca_file = ca;
        client_ = std::make_unique<net::transport::WsClient>(o);
        client_->start();
    }

    net::transport::WsClient& raw() { return *client_; }
    bool connected() {
        return waitFor([&](const ClientEvent& e) { return e.kind == ClientEvent::Kind::Connected; });
    }

    // Connects and says Hello; the Welcome (nothing if something else came first).
    std::optional<net::Welcome> join(const std::string& nick = "tester",
                                     uint16_t version = net::kProtocolVersion) {
        if (!connected()) return std::nullopt;
        client_->send(net::encode(net::Hello{version, nick, 1}));
        auto m = nextMessage();
        if (!m || net::messageType(*m) != net::MessageType::Welcome) {
            first_ = m;
            return std::nullopt;
        }
        welcome_ = net::decodeWelcome(*m).value;
        return welcome_;
    }
    // The message that came instead of a Welcome.
    const std::optional<net::Bytes>& firstAnswer() const { return first_; }

    // The next message of a type, applying (and acknowledging) every snapshot on the way.
    std::optional<net::Bytes> next(net::MessageType type) {
        for (int i = 0; i < 100000; ++i) {
            auto m = nextMessage();
            if (!m) return std::nullopt;
            if (net::messageType(*m) == net::MessageType::Snapshot) {
                if (receiver_.latest()) previous_ = *receiver_.latest();
                auto s = receiver_.apply(*m);
                if (!s) {
                    error_ = "snapshot: " + s.error;
                    return std::nullopt;
                }
                ++snapshots_;
                if (ack_) client_->send(net::encode(net::Ack{s.value->seq}));
            }
            if (net::messageType(*m) == type) return m;
        }
        return std::nullopt;
    }
    // Waits for `n` more snapshots; true if they came.
    bool snapshots(int n) {
        const int want = snapshots_ + n;
        while (snapshots_ < want)
            if (!next(net::MessageType::Snapshot)) return false;
        return true;
    }

    // The close, skipping messages.
    std::optional<net::transport::CloseInfo> closed() {
        if (closed_) return closed_;
        waitFor([](const ClientEvent& e) { return e.kind == ClientEvent::Kind::Closed; });
        return closed_;
    }

    // What went wrong with the last message that could not be applied.
    const std::string& error() const { return error_; }
    const net::View* view() const { return receiver_.latest(); }
    const net::View& previousView() const { return previous_; }  // the one before view()
    const std::optional<net::Welcome>& welcome() const { return welcome_; }
    void acknowledge(bool on) { ack_ = on; }
    int snapshotCount() const { return snapshots_; }
    size_t bytes() const { return bytes_; }  // of every message so far
    size_t biggest() const { return biggest_; }

  private:
    template <typename Pred>
    bool waitFor(Pred pred) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        ClientEvent e;
        while (!closed_ && std::chrono::steady_clock::now() < end) {
            if (!client_->wait(e, 100ms)) continue;
            if (e.kind == ClientEvent::Kind::Closed) closed_ = e.close;
            if (e.kind == ClientEvent::Kind::Message) last_ = std::move(e.data);
            if (pred(e)) return true;
        }
        return false;
    }
    std::optional<net::Bytes> nextMessage() {
        if (!waitFor([](const ClientEvent& e) { return e.kind == ClientEvent::Kind::Message; }))
            return std::nullopt;
        bytes_ += last_.size();
        biggest_ = std::max(biggest_, last_.size());
        return std::move(last_);
    }

    std::unique_ptr<net::transport::WsClient> client_;
    net::SnapshotReceiver receiver_;
    net::View previous_;
    std::optional<net::Welcome> welcome_;
    std::optional<net::Bytes> first_;
    std::optional<net::transport::CloseInfo> closed_;
    net::Bytes last_;
    std::string error_;
    int snapshots_ = 0;
    size_t bytes_ = 0, biggest_ = 0;
    bool ack_ = true;
};

}  // namespace server::testing
