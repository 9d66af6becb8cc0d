#pragma once
// Reading a file someone else may have put in place: a regular file only, never waiting on a FIFO or a
// device, optionally never through a link, and never more than a limit.
#include <cstddef>
#include <string>

namespace platform {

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
