// The server's log writer on a pipe whose reader falls behind, stops, or comes back.
#include "server/app/LogWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <regex>
#include <sstream>

namespace server {
namespace {

struct Pipe {
    Pipe() {
        if (pipe(fds) == 0) fcntl(fds[0], F_SETPIPE_SZ, 4096);  // the smallest the kernel allows
    }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    // Everything written until the write end closes, or until nothing came for `quietMs`.
    std::string drain(int quietMs) {
        std::string text;
        char buf[4096];
        for (int i = 0; i < 100000; ++i) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0) break;
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }
    int fds[2] = {-1, -1};
};

TEST(LogWriter, AReaderThatFallsBehindLosesCountedLinesAndGetsTheRestWholeAndInOrder) {
    Pipe pipe;
    constexpr int kLines = 3001;
    const auto line = [](int i) { return "line " + std::to_string(i) + " " + std::string(60, 'x'); };
    uint64_t dropped = 0;
    std::string text;
    {
        LogWriter log(pipe.fds[1], /*capacity=*/16);
        // Nobody reads while these are posted: the pipe fills after a few dozen, the queue after 16
        // more, and every post still returns at once.
        for (int i = 0; i < kLines - 1; ++i) log.post(line(i));
        dropped = log.dropped();
        EXPECT_GT(dropped, 0u);
        // The reader comes back and gets what waited; one more line, and the destructor writes it.
        text = pipe.drain(200);
        log.post(line(kLines - 1));
    }
    text += pipe.drain(200);

    std::istringstream in(text);
    const std::regex kLine(R"(line (\d+) x{60})");
    const std::regex kDropped(R"(wrenlow-server: (\d+) log lines dropped \(the log was not read in time\))");
    int written = 0, previous = -1;
    uint64_t said = 0;
    int expectNext = 0;  // after a drop notice, the next line is further on by exactly that many
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_match(l, m, kDropped)) {
            said += std::stoull(m[1]);
            expectNext = previous + 1 + std::stoi(m[1]);
            continue;
        }
        ASSERT_TRUE(std::regex_match(l, m, kLine)) << "a torn or foreign line: " << l;
        const int n = std::stoi(m[1]);
        if (expectNext > 0) {
            EXPECT_EQ(n, expectNext) << "the notice is not where the lines went missing";
        }
        expectNext = 0;
        EXPECT_GT(n, previous);
        previous = n;
        ++written;
    }
    EXPECT_EQ(said, dropped);
    EXPECT_EQ(written + static_cast<int>(dropped), kLines);
    EXPECT_EQ(previous, kLines - 1) << "the last line, posted after the drops, is written too";
}

TEST(LogWriter, AReaderThatNeverComesBackDoesNotHoldUpTheExit) {
    Pipe pipe;
    {
        LogWriter log(pipe.fds[1], 64, std::chrono::milliseconds(100));
        for (int i = 0; i < 500; ++i) log.post(std::string(100, 'y'));
    }  // gives up on the full pipe after its drain time instead of waiting for ever
    // A closed read end: the writer stops at the first write and still never blocks a post.
    close(pipe.fds[0]);
    pipe.fds[0] = -1;
    LogWriter log(pipe.fds[1], 8);
    for (int i = 0; i < 100; ++i) log.post("after the reader left");
    SUCCEED();
}

}  // namespace
}  // namespace server
