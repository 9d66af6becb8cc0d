#pragma once
// What the end-to-end tests need to treat the game binary as a player does: a virtual X server, the
// game as a child process, its window, the mouse and keyboard through xdotool (XTEST, so SDL sees
// real input), screenshots through ImageMagick's `import`, and waits on the state the game reports
// with --state-file.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/draw/Bitmap.h"
#include "tests/support/VirtualDisplay.h"

namespace e2e {

// The game binary of this build tree.
const std::string& gameBinary();

struct CommandResult {
    int status = -1;  // exit status, -1 when the command did not exit normally
    std::string out;  // its standard output
};
// Runs a line of /bin/sh and collects its standard output.
CommandResult runCommand(const std::string& command);
// Single-quotes a word for the shell.
std::string quoted(const std::string& word);
// True when every named program is on the PATH.
bool havePrograms(const std::vector<std::string>& names);

// The virtual X server the tests share (it retries when two servers race for a display number).
using testing_support::VirtualDisplay;

// The game started with `args`, its standard output and error going to `log`; killed at the end if it
// is still running.
class GameProcess {
  public:
    GameProcess(const std::string& binary, const std::vector<std::string>& args, const std::string& display,
                const std::filesystem::path& log, const std::filesystem::path& workDir = {});
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once the process has ended within `timeoutMs`; nullopt when it is still running
    // or did not exit normally (then `signalled` says so).
    std::optional<int> waitExit(int timeoutMs);
    bool signalled() const { return signalled_; }

  private:
    pid_t pid_ = -1;
    bool done_ = false;
    bool signalled_ = false;
};

// The mouse, the keyboard and the screen of one window on a display.
class Window {
  public:
    // Waits up to `timeoutMs` for a mapped window titled `title`; id() is 0 when none came.
    Window(std::string display, const std::string& title, int timeoutMs);
    unsigned long id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Positions are in the window's pixels from its top-left corner.
    void moveMouse(int x, int y);
    void click(int x, int y);
    void press(int x, int y);  // left button down at (x, y)
    void release();            // left button up where the mouse is
    void type(const std::string& text);
    void key(const std::string& name);                 // e.g. "Return", "BackSpace"
    void holdKey(const std::string& name, bool down);  // e.g. "space"
    // Resizes the window as a player dragging its border does.
    bool resize(int width, int height);
    // The window as the X server shows it now.
    std::optional<draw::Bitmap> screenshot() const;
    // Asks the window to close as a window manager's close button does.
    bool close();

  private:
    bool xdotool(const std::string& args) const;
    std::string display_;
    unsigned long id_ = 0;
    int width_ = 0, height_ = 0;
};

// Sleeps, so the game gets frames between inputs.
void pause(int ms);

// The game's state as the binary rewrites it every frame with --state-file FILE (app/GameState.h).
class GameState {
  public:
    // A wait's wall-clock ceiling: only a game that stopped running (or never started) reaches it; a
    // wait's real deadline is in the game's frames.
    static constexpr int kCeilingMs = 180000;

    explicit GameState(std::filesystem::path file) : file_(std::move(file)) {}
    const std::filesystem::path& file() const { return file_; }

    // The state last written; an empty object before the first.
    nlohmann::json read() const;
    // Waits until `pred` holds for the state, for at most `frames` of the game's frames from the first
    // state seen (start-up, before any, counts against the ceiling only). On a miss adds a test failure
    // naming `what` and the last state, and returns false. `last()` is the state that ended the wait.
    bool waitFor(const std::string& what, const std::function<bool(const nlohmann::json&)>& pred,
                 int64_t frames = 600);
    // The same without the failure: whether `pred` came to hold, and the text a failure would give.
    bool reached(const std::function<bool(const nlohmann::json&)>& pred, int64_t frames = 600);
    std::string missed(const std::string& what, int64_t frames = 600) const;
    // Lets `n` of the game's frames run (so that what the state said has been drawn).
    bool waitFrames(int64_t n);
    const nlohmann::json& last() const { return last_; }

  private:
    std::filesystem::path file_;
    nlohmann::json last_ = nlohmann::json::object();
};

// Mean absolute difference per channel (0..255) of two bitmaps of one size; 255 when sizes differ.
double meanDifference(const draw::Bitmap& a, const draw::Bitmap& b);
// Mean absolute difference per channel inside the rectangle (x, y, w, h) of two bitmaps.
double meanDifference(const draw::Bitmap& a, const draw::Bitmap& b, int x, int y, int w, int h);

}  // namespace e2e
