#include "server/app/LogWriter.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace server {
namespace {

// A line is short (an event and a nickname of 24 characters), and a pipe takes a write of up to its
// atomic size whole once poll says it has room: no write below ever blocks.
constexpr size_t kMaxLineBytes = 1000;
constexpr int kPollMs = 50;

}  // namespace

LogWriter::LogWriter(int fd, size_t capacity, std::chrono::milliseconds drainLimit)
    : fd_(fd), capacity_(capacity < 1 ? 1 : capacity), drainLimit_(drainLimit) {
    thread_ = std::thread([this] { run(); });
}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        giveUpAt_ = std::chrono::steady_clock::now() + drainLimit_;
    }
    wake_.notify_all();
    thread_.join();
}

void LogWriter::post(std::string line) {
    if (line.size() > kMaxLineBytes) line.resize(kMaxLineBytes);
    line.push_back('\n');
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (lines_.size() >= capacity_) {
            ++dropped_;
            ++lines_.back().droppedAfter;
            return;
        }
        lines_.push_back(Line{std::move(line)});
    }
    wake_.notify_one();
}

uint64_t LogWriter::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void LogWriter::run() {
    for (;;) {
        Line line;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
            if (lines_.empty()) return;  // stopping, and all is written
            line = std::move(lines_.front());
            lines_.pop_front();
        }
        // A drop is said where it happened, between the lines around it.
        if (line.droppedAfter > 0)
            line.text += "wrenlow-server: " + std::to_string(line.droppedAfter) +
                         " log lines dropped (the log was not read in time)\n";
        if (!writeAll(line.text)) return;
    }
}

bool LogWriter::writeAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) {
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;  // nobody will ever read it
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
            if (n > 0) done += static_cast<size_t>(n);
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopping_ && std::chrono::steady_clock::now() >= giveUpAt_) return false;
    }
    return true;
}

}  // namespace server
