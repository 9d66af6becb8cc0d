#include "platform/sockets/DesktopSockets.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/transport/WsClient.h"

namespace platform::sockets {

namespace transport = net::transport;
using namespace std::chrono_literals;
using Kind = transport::ClientEvent::Kind;

// The background thread that ends dropped connections, one after the other, each within its own
// deadline: it waits for the Closed of a close already asked for, then destroys the client.
struct DesktopSockets::Reaper {
    using Clock = std::chrono::steady_clock;

    struct Ending {
        std::unique_ptr<transport::WsClient> client;
        Clock::time_point deadline;
        bool closed = false;  // its Closed has arrived already: nothing to wait for
    };

    ~Reaper() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
        // What is left in `incoming` ends here, at once.
    }

    void end(std::unique_ptr<transport::WsClient> client, bool closed, std::chrono::milliseconds linger) {
        std::lock_guard lock(mutex);
        incoming.push_back({std::move(client), Clock::now() + linger, closed});
        ++count;
        if (!thread.joinable()) thread = std::thread([this] { run(); });
        wake.notify_all();
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !incoming.empty(); });
            if (stop) return;
            Ending e = std::move(incoming.front());
            incoming.pop_front();
            lock.unlock();
            transport::ClientEvent event;
            while (!e.closed && !stop && Clock::now() < e.deadline)
                if (e.client->wait(event, 20ms) && event.kind == Kind::Closed) e.closed = true;
            e.client.reset();
            --count;
            lock.lock();
        }
    }

    std::mutex mutex;  // guards `incoming` and the thread's start
    std::condition_variable wake;
    std::deque<Ending> incoming;
    std::atomic<bool> stop{false};
    std::atomic<size_t> count{0};  // handed over and not yet destroyed
    std::thread thread;
};

namespace {

class DesktopSocket final : public ArenaSocket {
  public:
    DesktopSocket(std::shared_ptr<DesktopSockets::Reaper> reaper, transport::ClientOptions options,
                  std::chrono::milliseconds linger)
        : reaper_(std::move(reaper)),
          client_(std::make_unique<transport::WsClient>(std::move(options))),
          linger_(linger) {
        client_->start();
    }

    ~DesktopSocket() override {
        if (!closed_ && !closing_) client_->close(transport::kCloseNormal, "");
        reaper_->end(std::move(client_), closed_, linger_);
    }

    void send(std::span<const uint8_t> message) override {
        if (connected_ && !closing_ && !closed_) client_->send(message);
    }

    bool poll(SocketEvent& out) override {
        if (closed_) return false;
        transport::ClientEvent e;
        if (!client_->poll(e)) return false;
        out = SocketEvent{};
        switch (e.kind) {
            case Kind::Connected:
                out.kind = SocketEvent::Kind::Connected;
                connected_ = true;
                break;
            case Kind::Message:
                out.kind = SocketEvent::Kind::Message;
                out.data = std::move(e.data);
                break;
            case Kind::Closed:
                out.kind = SocketEvent::Kind::Closed;
                out.close = std::move(e.close);
                closed_ = true;
                break;
        }
        return true;
    }

    void close() override {
        if (closing_ || closed_) return;
        closing_ = true;
        client_->close(transport::kCloseNormal, "");
    }

  private:
    std::shared_ptr<DesktopSockets::Reaper> reaper_;
    std::unique_ptr<transport::WsClient> client_;
    std::chrono::milliseconds linger_;
    bool connected_ = false;  // Connected was polled
    bool closing_ = false;    // close() was asked for
    bool closed_ = false;     // Closed was polled: nothing more comes
};

// A socket that could not even be started (no thread, no memory): its one event says why.
class FailedSocket final : public ArenaSocket {
  public:
    explicit FailedSocket(std::string reason) : reason_(std::move(reason)) {}
    void send(std::span<const uint8_t>) override {}
    bool poll(SocketEvent& out) override {
        if (reported_) return false;
        reported_ = true;
        out = SocketEvent{};
        out.kind = SocketEvent::Kind::Closed;
        out.close = net::abnormal(reason_);
        return true;
    }
    void close() override {}

  private:
    std::string reason_;
    bool reported_ = false;
};

}  // namespace

DesktopSockets::DesktopSockets(const SocketsDesc& desc) : desc_(desc), reaper_(std::make_shared<Reaper>()) {}

DesktopSockets::~DesktopSockets() = default;

std::unique_ptr<ArenaSocket> DesktopSockets::open(const std::string& url) {
    transport::ClientOptions options;
    options.url = url;
    options.ca_file = desc_.caFile;
    options.connect_timeout = desc_.connectTimeout;
    options.compression = true;  // offered, as a browser does; the server decides
    try {
        return std::make_unique<DesktopSocket>(reaper_, std::move(options), desc_.linger);
    } catch (const std::exception& e) {
        return std::make_unique<FailedSocket>(std::string("cannot start the connection: ") + e.what());
    }
}

size_t DesktopSockets::closing() const {
    return reaper_->count;
}

}  // namespace platform::sockets
