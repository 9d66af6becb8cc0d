/*
 * Drives the game from outside, as a child process with a real window. Input and window queries go
 * through shell commands run by runCommand, while GameState polls the file the game writes and
 * measures its waits in game frames. A test typically starts a GameProcess, finds its Window,
 * sends input, waits for a state and then compares screenshots. Window depends on the id found in
 * its constructor, so check id() before using it.
 */
#include "tests/e2e/GameHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/draw/Png.h"
#include "tests/platform/XWindowClose.h"

namespace e2e {

const std::string& gameBinary() {
    static const std::string binary = ZOZI_GAME_BINARY;
    return binary;
}

// Output is read to its end before pclose collects the status. Standard error is not captured
// unless the command itself redirects it, which is why callers append 2>&1.
CommandResult runCommand(const std::string& command) {
    CommandResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

// A quote inside the word closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool havePrograms(const std::vector<std::string>& names) {
    std::string line = "command -v";
    for (const auto& n : names) line += " " + n;
    return runCommand(line + " >/dev/null").status == 0;
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

nlohmann::json GameState::read() const {
    std::ifstream in(file_);
    // With exceptions turned off, a missing or half-written file parses to a discarded value,
    // which becomes an empty object, so a poll that lands in the middle of a write is simply tried
    // again.
    auto doc = nlohmann::json::parse(in, nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

bool GameState::waitFor(const std::string& what, const std::function<bool(const nlohmann::json&)>& pred,
                        int64_t frames) {
    if (reached(pred, frames)) return true;
    ADD_FAILURE() << missed(what, frames);
    return false;
}

std::string GameState::missed(const std::string& what, int64_t frames) const {
    return "timed out waiting for " + what + " (" + std::to_string(frames) +
           " frames; the game: " + last_.dump() + ")";
}

// The frame count starts at the first state seen, so slow start-up does not use it up. The
// predicate is called only on states that have "frame" and may read it unchecked. Polling every 10
// ms can skip frames, so wait for conditions that last.
bool GameState::reached(const std::function<bool(const nlohmann::json&)>& pred, int64_t frames) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCeilingMs);
    std::optional<int64_t> from;
    for (;;) {
        last_ = read();
        if (last_.contains("frame")) {
            const int64_t frame = last_["frame"].get<int64_t>();
            if (!from) from = frame;
            if (pred(last_)) return true;
            // Tested after the predicate, so a late state that satisfies it still counts.
            if (frame - *from > frames) break;
        }
        if (std::chrono::steady_clock::now() > end) break;
        pause(10);
    }
    return false;
}

// The predicate keeps its own starting frame: with n = 5 and a first state at frame 100, it ends
// at the first state seen from frame 105 on.
bool GameState::waitFrames(int64_t n) {
    std::optional<int64_t> from;
    return waitFor(
        std::to_string(n) + " frames",
        [&](const nlohmann::json& s) {
            const int64_t frame = s["frame"].get<int64_t>();
            if (!from) from = frame;
            return frame >= *from + n;
        },
        n + 1);
}

GameProcess::GameProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::string& display, const std::filesystem::path& log,
                         const std::filesystem::path& workDir) {
    pid_ = fork();
    // The parent returns here, with -1 if the fork failed. Everything below runs in the child,
    // which must leave through execv or _exit and never return into the test program's code.
    if (pid_ != 0) return;
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    // Opened after the chdir, so a relative log path is taken from workDir.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stream buffers copied from
    // the test process, which exit would run and flush a second time.
    _exit(127);
}

GameProcess::~GameProcess() {
    // After waitExit has collected the process its pid may belong to another one, so done_
    // prevents the kill. The waitpid keeps the killed child from staying a zombie.
    if (pid_ > 0 && !done_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Polls every 50 ms, and at least once even with a timeout of 0. The status can be collected only
// once, so later calls return nullopt.
std::optional<int> GameProcess::waitExit(int timeoutMs) {
    if (pid_ <= 0 || done_) return std::nullopt;
    int status = 0;
    for (int waited = 0;; waited += 50) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (r < 0 || waited >= timeoutMs) return std::nullopt;
        pause(50);
    }
    done_ = true;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    signalled_ = true;
    return std::nullopt;
}

Window::Window(std::string display, const std::string& title, int timeoutMs) : display_(std::move(display)) {
    // xdotool treats the name as a regular expression; the anchors keep longer titles from
    // matching, and special characters in a title keep their pattern meaning.
    const std::string search = "DISPLAY=" + display_ + " xdotool search --onlyvisible --name " +
                               quoted("^" + title + "$") + " 2>/dev/null";
    for (int waited = 0; waited <= timeoutMs && id_ == 0; waited += 100) {
        const CommandResult r = runCommand(search);
        // stoul stops at the first non-digit, so when several windows match, the first one listed
        // is used.
        if (r.status == 0 && !r.out.empty()) id_ = std::stoul(r.out);
        if (id_ == 0) pause(100);
    }
    if (id_ == 0) return;
    std::istringstream geometry(
        runCommand("DISPLAY=" + display_ + " xdotool getwindowgeometry --shell " + std::to_string(id_)).out);
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0) width_ = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height_ = std::stoi(line.substr(7));
    }
}

bool Window::xdotool(const std::string& args) const {
    return runCommand("DISPLAY=" + display_ + " xdotool " + args + " 2>&1").status == 0;
}

bool Window::resize(int width, int height) {
    // --sync waits for the resize to happen; the stored size changes only when the command
    // succeeded.
    if (!xdotool("windowsize --sync " + std::to_string(id_) + " " + std::to_string(width) + " " +
                 std::to_string(height)))
        return false;
    width_ = width;
    height_ = height;
    return true;
}

void Window::moveMouse(int x, int y) {
    xdotool("mousemove --window " + std::to_string(id_) + " " + std::to_string(x) + " " + std::to_string(y));
}

void Window::click(int x, int y) {
    moveMouse(x, y);
    // Gives the game time to see the pointer in its new place before the button goes down.
    pause(60);
    xdotool("mousedown 1");
    pause(120);  // a few frames with the button held, as a finger's tap has
    xdotool("mouseup 1");
}

void Window::press(int x, int y) {
    moveMouse(x, y);
    pause(60);
    xdotool("mousedown 1");
}

void Window::release() {
    xdotool("mouseup 1");
}

// No window is named: the keys go through XTEST to whatever has the focus, as a real keyboard's
// would (SDL ignores synthetic events sent to a window).
void Window::type(const std::string& text) {
    // The -- ends the options, so text starting with a dash is typed rather than parsed.
    xdotool("type --delay 40 -- " + quoted(text));
}

void Window::key(const std::string& name) {
    xdotool("key " + quoted(name));
}

void Window::holdKey(const std::string& name, bool down) {
    xdotool(std::string(down ? "keydown " : "keyup ") + quoted(name));
}

std::optional<draw::Bitmap> Window::screenshot() const {
    char path[] = "/tmp/zozi-shot-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    // The png: prefix sets the format, since the temporary name has no extension.
    const CommandResult r = runCommand("import -display " + display_ + " -window " + std::to_string(id_) +
                                       " png:" + quoted(path) + " 2>&1");
    std::optional<draw::Bitmap> shot = r.status == 0 ? draw::readPng(path) : std::nullopt;
    unlink(path);
    return shot;
}

bool Window::close() {
    return testing_support::askXWindowToClose(display_, id_);
}

namespace {

int channel(uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xff);
}

}  // namespace

double meanDifference(const draw::Bitmap& a, const draw::Bitmap& b, int x, int y, int w, int h) {
    // 255 is the largest possible difference, so bitmaps that cannot be compared never pass as
    // similar.
    if (a.width() != b.width() || a.height() != b.height() || w <= 0 || h <= 0) return 255;
    double sum = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const uint32_t p = a.getPixel32(i, j), q = b.getPixel32(i, j);
            // Blue, green and red; alpha is ignored. A pixel that differs by 30 in red alone
            // contributes 30 / 3 = 10 to the mean.
            for (int s : {0, 8, 16}) sum += std::abs(channel(p, s) - channel(q, s));
        }
    return sum / (3.0 * w * h);
}

double meanDifference(const draw::Bitmap& a, const draw::Bitmap& b) {
    return meanDifference(a, b, 0, 0, a.width(), a.height());
}

}  // namespace e2e
