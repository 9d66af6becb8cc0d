#pragma once
// Files someone else may have put in place. Reading one: a regular file only, never waiting on a FIFO or a
// device, optionally never through a link, and never more than a limit.
#include <cstddef>
#include <string>

#include <unistd.h>

namespace platform {

// A file descriptor that closes itself.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and reports whether the close worked (a failed close can mean lost data).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

struct RegularFileRead {
    enum class Result { Ok, Missing, Refused, TooLarge };
    Result result = Result::Ok;
    std::string text;  // what was read (Ok)
    std::string why;   // Refused: "is a link", "is a folder", "is not a regular file", "cannot be read: ..."
    int error = 0;     // the errno behind "cannot be read" (ENOENT for Missing), else 0
};

struct RegularFileRules {
    bool follow_links = true;
    size_t max_bytes = static_cast<size_t>(-1);
};

RegularFileRead readRegularFile(const std::string& path, const RegularFileRules& rules);

}  // namespace platform
