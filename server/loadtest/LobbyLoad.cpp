/*
 * Measures how fast an HTTP lobby answers by sending one fixed GET from many threads over
 * kept-alive connections. The URL is split once into address, port and path; each thread then
 * opens its own socket and draws requests from one shared countdown until it runs out or the
 * deadline passes. Timings and statuses gather per thread and merge under a mutex as each thread
 * ends. After the joins the samples are sorted and printed as one JSON line.
 */
#include "server/loadtest/LobbyLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace loadtest {

namespace {

using Clock = std::chrono::steady_clock;

// The lobby by its address (a number: the figures are taken on a known network).
int connectTo(const std::string& host, const std::string& port) {
    // v4 and v6 are two views of this zeroed storage, and len records which one was filled. A host
    // name such as localhost parses as neither and gives -1.
    sockaddr_storage at{};
    socklen_t len = 0;
    const auto p = static_cast<uint16_t>(std::atoi(port.c_str()));
    auto* v4 = reinterpret_cast<sockaddr_in*>(&at);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&at);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(p);
        len = sizeof *v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(p);
        len = sizeof *v6;
    } else {
        return -1;
    }
    int fd = socket(at.ss_family, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), len) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{5, 0};  // a lobby that stops answering ends the run, it does not hang it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// One answer on a kept-alive connection: its status, 0 when the connection failed.
int exchange(int fd, const std::string& request, std::string& buffer) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
    // end the whole process. A short send counts as a failure too.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return 0;
    char chunk[4096];
    for (;;) {
        const auto head = buffer.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t length = 0;
            const auto at = buffer.find("Content-Length: ");
            // A match past the blank line belongs to a body and is ignored; with no match the body
            // counts as empty.
            if (at != std::string::npos && at < head)
                length = std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
            if (buffer.size() >= head + 4 + length) {
                // In "HTTP/1.1 200 OK" the status starts at offset 9.
                const int status = buffer.size() > 12 ? std::atoi(buffer.c_str() + 9) : 0;
                // Bytes beyond this answer stay for the next call, so the caller keeps one buffer
                // for the life of a connection.
                buffer.erase(0, head + 4 + length);
                return status;
            }
        }
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return 0;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

int lobbyLoad(const std::string& url, int clients, int requests) {
    if (url.rfind("http://", 0) != 0) {
        std::fprintf(stderr, "wrenlow-loadtest: --lobby takes http://HOST:PORT[/PATH]\n");
        return 2;
    }
    const std::string rest = url.substr(7);
    const auto slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/arena" : rest.substr(slash);
    // The last colon splits off the port: "[::1]:8080" gives host "[::1]", whose brackets go next
    // because inet_pton does not take them, and port "8080".
    const auto colon = hostPort.rfind(':');
    std::string host = colon == std::string::npos ? hostPort : hostPort.substr(0, colon);
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    const std::string port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + hostPort + "\r\n\r\n";

    std::atomic<int> left{requests};
    std::mutex mutex;
    std::vector<double> ms;
    std::map<int, int> statuses;  // 0: no answer
    const auto begin = Clock::now();
    const auto deadline = begin + std::chrono::seconds(60);
    auto client = [&] {
        std::vector<double> mine;
        std::map<int, int> seen;
        std::string buffer;
        int fd = connectTo(host, port);
        // With 3 requests left, fetch_sub yields 3, 2 and 1 to the callers that may send; later
        // ones see 0 or less and stop. Failed attempts use up the countdown too.
        while (left.fetch_sub(1) > 0 && Clock::now() < deadline) {
            if (fd < 0) fd = connectTo(host, port);
            // The clock starts after any reconnect, so connecting is not part of an answer's time.
            const auto t0 = Clock::now();
            const int status = fd < 0 ? 0 : exchange(fd, request, buffer);
            mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            ++seen[status];
            if (status == 0 && fd >= 0) {
                close(fd);
                fd = -1;
                // Half an answer from the dead connection must not be read as the start of the
                // next one's.
                buffer.clear();
            }
        }
        if (fd >= 0) close(fd);
        std::lock_guard lock(mutex);
        ms.insert(ms.end(), mine.begin(), mine.end());
        for (auto [s, n] : seen) statuses[s] += n;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) threads.emplace_back(client);
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();

    std::sort(ms.begin(), ms.end());
    const auto q = [&](double f) {
        // With 50 samples q(0.99) takes index 49 (49.5 cut down) and q(0.5) index 25. The empty
        // case comes first because size() - 1 would wrap.
        return ms.empty()
                   ? 0.0
                   : ms[std::min(ms.size() - 1, static_cast<size_t>(f * static_cast<double>(ms.size())))];
    };
    std::string counts;
    for (auto [s, n] : statuses)
        counts +=
            (counts.empty() ? "" : ",") + std::string("\"") + std::to_string(s) + "\":" + std::to_string(n);
    std::printf(
        "{\"requests\":%zu,\"clients\":%d,\"seconds\":%.3f,\"requests_per_s\":%.0f,\"ms_p50\":%.3f,"
        "\"ms_p99\":%.3f,\"statuses\":{%s}}\n",
        ms.size(), clients, seconds, static_cast<double>(ms.size()) / seconds, q(0.5), q(0.99),
        counts.c_str());
    std::fflush(stdout);
    // Only a missing answer fails the run; a 503 is still an answer.
    return statuses.count(0) ? 1 : 0;
}

}  // namespace loadtest
