/*
 * Runs GET requests without making the caller wait: get() starts a transport request and returns a
 * handle, and the caller polls that handle until it yields one reply. A handle dropped before its
 * reply passes the transport request to the Ender's queue, whose thread destroys it. Factory and
 * handles share the Ender, so it lives until the last of them is gone. Failure to start also
 * arrives as a reply, so callers have a single path for errors.
 */
#include "platform/sockets/DesktopHttp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/transport/HttpGet.h"

namespace platform::sockets {

namespace transport = net::transport;

// The background thread that destroys abandoned requests, one after the other.
struct DesktopHttp::Ender {
    ~Ender() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
        // What is left in `incoming` ends here, at once.
    }

    void end(std::unique_ptr<transport::HttpGet> get) {
        std::lock_guard lock(mutex);
        incoming.push_back(std::move(get));
        // The thread starts with the first abandoned request, so a run that abandons none never
        // has one.
        if (!thread.joinable()) thread = std::thread([this] { run(); });
        wake.notify_all();
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !incoming.empty(); });
            // Stop wins over a non-empty queue: the thread leaves without working through the
            // rest.
            if (stop) return;
            std::unique_ptr<transport::HttpGet> get = std::move(incoming.front());
            incoming.pop_front();
            // The mutex is released while the request is destroyed, so a slow one does not hold up
            // a caller in end().
            lock.unlock();
            get.reset();
            lock.lock();
        }
    }

    std::mutex mutex;  // guards `incoming`, `stop` and the thread's start
    std::condition_variable wake;
    std::deque<std::unique_ptr<transport::HttpGet>> incoming;
    bool stop = false;
    std::thread thread;
};

namespace {

class DesktopRequest final : public HttpRequest {
  public:
    DesktopRequest(std::shared_ptr<DesktopHttp::Ender> ender, transport::HttpGetOptions options)
        : ender_(std::move(ender)), get_(std::make_unique<transport::HttpGet>(std::move(options))) {
        // If this throws, ~DesktopRequest does not run, so get_ is destroyed as a plain member
        // without passing through the Ender.
        get_->start();
    }

    ~DesktopRequest() override {
        if (!replied_) ender_->end(std::move(get_));
    }

    bool poll(HttpReply& out) override {
        // False means either no reply yet or reply already taken.
        if (replied_) return false;
        transport::HttpResult r;
        if (!get_->poll(r)) return false;
        replied_ = true;
        out = HttpReply{r.status, std::move(r.body), std::move(r.error)};
        return true;
    }

  private:
    std::shared_ptr<DesktopHttp::Ender> ender_;
    std::unique_ptr<transport::HttpGet> get_;
    bool replied_ = false;  // the reply was polled: the network thread has nothing left to do
};

// A request that could not even be started (no thread, no memory): its reply says why.
class FailedRequest final : public HttpRequest {
  public:
    explicit FailedRequest(std::string why) : why_(std::move(why)) {}
    bool poll(HttpReply& out) override {
        if (replied_) return false;
        replied_ = true;
        out = HttpReply{};
        out.error = why_;
        return true;
    }

  private:
    std::string why_;
    bool replied_ = false;
};

}  // namespace

DesktopHttp::DesktopHttp(const HttpDesc& desc) : desc_(desc), ender_(std::make_shared<Ender>()) {}

DesktopHttp::~DesktopHttp() = default;

std::unique_ptr<HttpRequest> DesktopHttp::get(const std::string& url, double timeoutMs) {
    transport::HttpGetOptions options;
    options.url = url;
    options.ca_file = desc_.caFile;
    // NaN would pass through clamp and make the integer cast undefined, so non-finite values
    // become the ten-minute maximum. 0 or -5 gives 1 ms, and 2500.7 is cut to 2500 ms.
    const double ms = std::isfinite(timeoutMs) ? std::clamp(timeoutMs, 1.0, 600000.0) : 600000.0;
    options.timeout = std::chrono::milliseconds(static_cast<long long>(ms));
    options.max_body_bytes = kMaxBodyBytes;
    try {
        return std::make_unique<DesktopRequest>(ender_, std::move(options));
    } catch (const std::exception& e) {
        return std::make_unique<FailedRequest>(std::string("cannot start the request: ") + e.what());
    }
}

}  // namespace platform::sockets
