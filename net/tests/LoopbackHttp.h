#pragma once
// A small HTTP server on 127.0.0.1 for the tests of the lobby's clients: it answers each GET with the
// next answer the test queued for the request's path (the query aside), or 404 when none is left,
// and keeps every request's head. One connection at a time, each closed after its answer; a path
// queued to hang keeps its connection open and unanswered until the server goes. Every wait is
// bounded: a request head has a few seconds to arrive.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net::testing {

class LoopbackHttp {
  public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string headers;  // more header lines, each ending in \r\n
        bool hang = false;    // no answer: the connection stays open
    };

    LoopbackHttp() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(listen_);
            listen_ = -1;
            return;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackHttp() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : held_) ::close(fd);
        if (listen_ >= 0) ::close(listen_);
    }

    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    bool ok() const { return listen_ >= 0; }
    uint16_t port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void answer(const std::string& path, Answer a) {
        std::lock_guard lock(mutex_);
        answers_[path].push_back(std::move(a));
    }
    void answer(const std::string& path, int status, std::string body) {
        answer(path, Answer{status, std::move(body), "", false});
    }

    // The request heads so far, in order: the request line and the header lines.
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }
    // The request targets so far (the path and the query), in order.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const std::string& h : heads()) {
            const size_t a = h.find(' '), b = h.find(' ', a + 1);
            out.push_back(a == std::string::npos || b == std::string::npos ? "" : h.substr(a + 1, b - a - 1));
        }
        return out;
    }
    // Requests for `path` (the query aside).
    int count(const std::string& path) const {
        int n = 0;
        for (const std::string& t : targets())
            if (t.substr(0, t.find('?')) == path) ++n;
        return n;
    }

  private:
    static const char* reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 302:
                return "Found";
            case 404:
                return "Not Found";
            case 503:
                return "Service Unavailable";
            default:
                return "Status";
        }
    }

    void run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            serve(fd);
        }
    }

    void serve(int fd) {
        std::string head;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 && !stop_ &&
               std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        head = head.substr(0, head.find("\r\n\r\n"));
        Answer a{404, R"({"error":"not found"})", "", false};
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
            const size_t s = head.find(' '), e = head.find_first_of(" ?", s + 1);
            const std::string path = s == std::string::npos ? "" : head.substr(s + 1, e - s - 1);
            auto it = answers_.find(path);
            if (it != answers_.end() && !it->second.empty()) {
                a = std::move(it->second.front());
                it->second.pop_front();
            }
        }
        if (a.hang) {
            held_.push_back(fd);
            return;
        }
        const std::string out =
            "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(a.body.size()) +
            "\r\nConnection: close\r\n" + a.headers + "\r\n" + a.body;
        size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> held_;     // hanging connections (the server's thread only, until it is joined)
    mutable std::mutex mutex_;  // guards the answers and the heads
    std::map<std::string, std::deque<Answer>> answers_;
    std::vector<std::string> heads_;
};

}  // namespace net::testing
