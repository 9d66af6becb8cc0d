#pragma once
// A real redis-server (or Sentinel) for a test: on a free loopback port, nothing written to disk,
// gone with the object. Waits on the server's answers, never on a guessed delay.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "server/registry/RedisLink.h"

namespace registry::testing {

inline bool redisInstalled() {
    return std::system("command -v redis-server >/dev/null 2>&1") == 0;
}

// A port nobody listens on now (the kernel's choice for port 0).
inline uint16_t freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Polls `done` every few milliseconds until it holds or `limit` passes.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class RedisProcess {
  public:
    explicit RedisProcess(uint16_t port = 0) : port_(port ? port : freeLoopbackPort()) { start(); }
    ~RedisProcess() { kill(); }
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    uint16_t port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    bool running() const { return pid_ > 0; }

    void start() {
        if (pid_ > 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const std::string port = std::to_string(port_);
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save",
                   "", "--appendonly", "no", "--loglevel", "warning", static_cast<char*>(nullptr));
            _exit(127);
        }
        waitFor([this] { return ping(); }, std::chrono::seconds(10));
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void pause() { ::kill(pid_, SIGSTOP); }
    void resume() { ::kill(pid_, SIGCONT); }

    bool ping() const {
        std::string error;
        auto a = parseRedisUrl(url(), error);
        RedisLink link(*a, std::chrono::milliseconds(200));
        auto r = link.call({"PING"}, error);
        return r && r->text == "PONG";
    }
    // One command on a fresh link of the test's own.
    Reply call(const Command& c) const {
        std::string error;
        auto a = parseRedisUrl(url(), error);
        RedisLink link(*a, std::chrono::milliseconds(1000));
        auto r = link.call(c, error);
        return r ? *r : Reply{Reply::Type::Error, 0, "no reply: " + error, {}};
    }

  private:
    uint16_t port_;
    pid_t pid_ = -1;
};

}  // namespace registry::testing
