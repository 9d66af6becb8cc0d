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

// A frame the server sent: its opcode (2 binary, 8 close, 10 pong, ...) and payload; for a close, the
// code and reason.
struct Frame {
    int opcode = -1;  // -1: nothing came by the deadline
    std::string payload;
    uint16_t closeCode() const;
    std::string closeReason() const;
};

// A blocking TCP connection to 127.0.0.1 with deadlines on every read, from 127.0.0.1 or from another
// loopback address (`from`), with TCP_NODELAY.
class RawSocket {
  public:
    RawSocket(uint16_t port, int receiveBuffer = 0, const std::string& from = {});
    ~RawSocket();
    bool ok() const { return fd_ >= 0; }
    bool sendAll(const std::string& bytes);
    // Reads until `marker` has arrived (or the peer closed, or the deadline): everything read.
    std::string readUntil(const std::string& marker, std::chrono::milliseconds limit = kDeadline);
    // A WebSocket client handshake, then nothing read after the 101 response.
    bool upgrade(const std::string& target = "/");
    // One masked frame, as a client must send it (binary and final unless told).
    bool sendFrame(const std::string& payload, int opcode = 2, bool fin = true);
    static std::string frame(const std::string& payload, int opcode = 2, bool fin = true);
    // The next frame from the server.
    Frame readFrame(std::chrono::milliseconds limit = kDeadline);

  private:
    int fd_ = -1;
};

// The request of a WebSocket client handshake.
std::string upgradeRequest(const std::string& target = "/");

// One HTTP/1.1 GET; the whole answer.
std::string httpGet(uint16_t port, const std::string& target, const std::string& from = {});

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files into `dir`.
struct TestCertificate {
    std::string certFile, keyFile;
};
TestCertificate makeTestCertificate(const std::string& dir);

}  // namespace net::testing
