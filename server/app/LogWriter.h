#pragma once
// LogWriter: the server's log lines, written by a thread of their own. Whoever reads the log (a
// terminal, a pipe, a supervisor) can fall behind or stop reading; then lines wait in a bounded queue
// and past it are dropped, counted and said when the reader catches up. The world never waits for
// them: post() only takes a mutex.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace server {

class LogWriter {
  public:
    // Writes to `fd` (kept open, never made non-blocking: it may be shared with a terminal). At most
    // `capacity` lines wait; at exit, what waits is written for at most `drainLimit`.
    explicit LogWriter(int fd, size_t capacity = 4096,
                       std::chrono::milliseconds drainLimit = std::chrono::milliseconds(1000));
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Queues one line (a newline is added; a line is cut at 1,000 bytes). Never blocks on the reader.
    void post(std::string line);
    // Lines dropped so far because the queue was full.
    uint64_t dropped() const;

  private:
    void run();
    // Writes all of `text`, waiting for the reader in short polls; false once `stopping_` and past
    // the drain deadline.
    bool writeAll(const std::string& text);

    const int fd_;
    const size_t capacity_;
    const std::chrono::milliseconds drainLimit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    struct Line {
        std::string text;
        uint64_t droppedAfter = 0;  // lines dropped while this one was the newest waiting
    };
    std::deque<Line> lines_;
    uint64_t dropped_ = 0;  // all that were dropped
    bool stopping_ = false;
    std::chrono::steady_clock::time_point giveUpAt_{};  // set with stopping_
    std::thread thread_;
};

}  // namespace server
