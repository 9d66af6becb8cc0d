/*
 * Reads a whole file through one descriptor: open, check kind and size, then read to the end, with
 * the outcome left in the result's fields.
 */
#include "platform/common/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Closes the descriptor on every return path; a copy would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

RegularFileRead readRegularFile(const std::string& path, const RegularFileRules& rules) {
    using Result = RegularFileRead::Result;
    RegularFileRead r;
    const auto refuse = [&r](std::string why, int error = 0) {
        r.result = Result::Refused;
        r.error = error;
        r.why = std::move(why);
        r.text.clear();
        return r;
    };
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer; O_NOFOLLOW concerns only the
    // path's last component.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (rules.follow_links ? 0 : O_NOFOLLOW);
    Fd fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        const int e = errno;
        if (e == ENOENT) {
            r.result = Result::Missing;
            r.error = e;
            return r;
        }
        if (e == ELOOP && !rules.follow_links) return refuse("is a link");
        return refuse(std::string("cannot be read: ") + std::strerror(e), e);
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the file checked is the one read even if the path is
    // replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        return refuse(std::string("cannot be read: ") + std::strerror(errno), errno);
    if (!S_ISREG(st.st_mode)) return refuse(S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > rules.max_bytes) {
        r.result = Result::TooLarge;
        return r;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        // End of file: the result is still Ok from its default, also for an empty file.
        if (n == 0) return r;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            return refuse(std::string("cannot be read: ") + std::strerror(e), e);
        }
        r.text.append(buf, static_cast<size_t>(n));
        // With a limit of 10, a total of 10 bytes passes and 11 drops the text.
        if (r.text.size() > rules.max_bytes) {  // it grew meanwhile
            r.result = Result::TooLarge;
            r.text.clear();
            return r;
        }
    }
}

}  // namespace platform
