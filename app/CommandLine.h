#pragma once
// The game binary's command line. `parseCommandLine` only reads the arguments; app/main.cpp acts on
// them. A bad argument gives an error text that names the option (quoting the value short, control
// characters escaped), and the binary exits with status 2.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The most frames a run may be asked for: 2^53, the largest count the game's clock and figures (doubles)
// hold exactly.
inline constexpr int64_t kMaxFrames = int64_t{1} << 53;

struct CommandLine {
    int width = 1280, height = 720;         // --size WxH, stage size in pixels
    bool fullscreen = false;                // --fullscreen
    std::optional<std::string> dataDir;     // --data-dir DIR; default: the user data dir
    std::optional<uint64_t> seed;           // --seed N; default: from the clock
    bool headless = false;                  // --headless: SDL's offscreen driver, no window
    double fixedStepMs = 0;                 // --fixed-step MS; 0: the wall clock
    int64_t frames = 0;                     // --frames N; 0: until the window is closed
    std::optional<std::string> inputFile;   // --input FILE
    std::optional<std::string> screenshot;  // --screenshot FILE: the last frame as PNG
    std::optional<std::string> stateFile;   // --state-file FILE: the game's state, rewritten every frame
    std::optional<std::string> stateLog;    // --state-log FILE: the game's state, a line appended a frame
    bool stats = false;                     // --stats
    bool offline = false;                   // --offline: the network query answers "not connected"
    std::optional<std::string> server;      // --server URL: the arena "MultiPlayer Game" joins
    bool help = false;                      // --help
    bool version = false;                   // --version
};

struct CommandLineResult {
    CommandLine options;
    std::string error;  // empty when the arguments are good
    bool ok() const { return error.empty(); }
};

// `args` are the arguments after the program name. Options take their value as the next argument or
// after '=' (--size=800x600).
CommandLineResult parseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string commandLineUsage();

}  // namespace platform
