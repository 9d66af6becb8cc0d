#pragma once
// Outside text (a command-line value, a line of an input file, a path) as it may appear in a message
// on a terminal: cut to a short length, with every control character and every byte that is not part
// of valid UTF-8 shown as an escape, so that no input can retitle, clear or flood the terminal.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `text` with \n, \r, \t, \\ and \xNN escapes for control characters (C0, DEL and the C1 range) and
// for stray bytes, cut after about `limit` bytes of the original with "..." and the full length.
std::string shownText(std::string_view text, size_t limit = 80);

}  // namespace platform
