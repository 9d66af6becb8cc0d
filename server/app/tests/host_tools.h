#pragma once
// What the hosting tests need around the server: a temporary folder, a program run to its end with
// its output (bounded in time), a long-running one ended by the test, and a free loopback port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace server::testing {

class TempFolder {
  public:
    explicit TempFolder(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name, const std::string& text) const {
        const auto p = path_ / name;
        std::ofstream(p) << text;
        return p.string();
    }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program started with its standard output and error in one pipe; ended (SIGTERM, then SIGKILL)
// when this goes.
class Child {
  public:
    explicit Child(std::vector<std::string> args, const std::string& input = {}) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        // Small inputs only: written whole before the program reads, then its end of file.
        if (!input.empty() && write(in[1], input.data(), input.size()) < 0) input_failed_ = true;
        close(in[1]);
        out_ = out[0];
        fcntl(out_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGTERM);
            if (!waitExit(std::chrono::seconds(10))) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        if (out_ >= 0) close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0 && !input_failed_; }
    // Its exit status (128 + signal for a signal) once it ended within `limit`.
    bool waitExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (status_ < 0) {
            drain(50);
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            else if (std::chrono::steady_clock::now() >= end)
                return false;
        }
        drain(0);
        return true;
    }
    bool running() {
        drain(0);
        int st = 0;
        if (status_ < 0 && waitpid(pid_, &st, WNOHANG) == pid_)
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_ < 0;
    }
    int status() const { return status_; }
    const std::string& output() {
        drain(0);
        return output_;
    }

  private:
    void drain(int ms) {
        if (out_ < 0) return;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return;
        char buf[4096];
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) output_.append(buf, static_cast<size_t>(n));
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    bool input_failed_ = false;
    std::string output_;
};

// Runs a program to its end (at most `limit`): its status, or nothing if it did not end in time.
struct Ran {
    std::optional<int> status;
    std::string output;
};
inline Ran run(std::vector<std::string> args, const std::string& input = {},
               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    Child c(std::move(args), input);
    Ran r;
    if (c.started() && c.waitExit(limit)) r.status = c.status();
    r.output = c.output();
    return r;
}

// The path of a program on the PATH, or nothing.
inline std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const auto p = std::filesystem::path(dirs.substr(at, end - at)) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
        at = end + 1;
    }
    return std::nullopt;
}

// A loopback port free a moment ago, for a program that takes its port on its command line.
inline uint16_t freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

}  // namespace server::testing
