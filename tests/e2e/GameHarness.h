#pragma once
// What the end-to-end tests need to treat the game binary as a player does: a virtual X server, the
// game as a child process, its window, the mouse and keyboard through xdotool (XTEST, so SDL sees
// real input), and screenshots through ImageMagick's `import`.
#include <sys/types.h>

#include <filesystem>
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

// Mean absolute difference per channel (0..255) of two bitmaps of one size; 255 when sizes differ.
double meanDifference(const draw::Bitmap& a, const draw::Bitmap& b);
// Mean absolute difference per channel inside the rectangle (x, y, w, h) of two bitmaps.
double meanDifference(const draw::Bitmap& a, const draw::Bitmap& b, int x, int y, int w, int h);

}  // namespace e2e
