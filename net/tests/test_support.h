#pragma once
// Helpers of the transport's tests: waiting on state with a deadline, a raw TCP peer for what the real
// client will not do (stop reading, speak plain HTTP), and a certificate made on the spot.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace net::testing {

using namespace std::chrono_literals;
inline constexpr auto kDeadline = 20s;  // generous: the sanitizers and a busy machine are slow

// Waits until pred() holds (re-checked on every notify and every 50 ms) or the deadline passes.
template <typename Pred>
bool waitUntil(std::mutex& m, std::condition_variable& cv, Pred pred,
               std::chrono::milliseconds limit = kDeadline) {
    std::unique_lock lock(m);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        cv.wait_for(lock, 50ms);
    }
    return true;
}

// A blocking TCP connection to 127.0.0.1 with deadlines on every read.
class RawSocket {
  public:
    RawSocket(uint16_t port, int receiveBuffer = 0);
    ~RawSocket();
    bool ok() const { return fd_ >= 0; }
    bool sendAll(const std::string& bytes);
    // Reads until `marker` has arrived (or the peer closed, or the deadline): everything read.
    std::string readUntil(const std::string& marker, std::chrono::milliseconds limit = kDeadline);
    // A WebSocket client handshake, then nothing read after the 101 response.
    bool upgrade(const std::string& target = "/");
    // One masked binary frame, as a client must send it.
    bool sendFrame(const std::string& payload);

  private:
    int fd_ = -1;
};

// One HTTP/1.1 GET; the whole answer.
std::string httpGet(uint16_t port, const std::string& target);

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files into `dir`.
struct TestCertificate {
    std::string certFile, keyFile;
};
TestCertificate makeTestCertificate(const std::string& dir);

}  // namespace net::testing
