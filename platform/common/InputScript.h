#pragma once
// Recorded input for replays, tests and bug reports: one event a line,
//     FRAME down|move|up ID X Y     a touch (ID an integer, X and Y in drawable pixels)
//     FRAME key NAME down|up        a key (NAME as in KeyEvent: Space, Return, Backspace, ...)
//     FRAME text STRING             typed text, the rest of the line
//     FRAME hover X Y               the mouse moved with no button held
//     FRAME button left|right|middle down|up X Y
//                                   a mouse button; the left one is the mouse's touch as well, as on
//                                   the desktop (its touch event comes first)
//     FRAME pad axis NAME VALUE     a game controller's axis (leftx, lefty, righttrigger, ...)
//     FRAME pad button NAME down|up a game controller's button (a, b, start, ...)
// FRAME counts the frames already run: events of frame 0 arrive before the first frame, those of frame
// N after N frames and before the next. Blank lines and lines starting with '#' are skipped.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/runtime/Stage.h"

namespace platform {

struct ScriptEvent {
    enum class Kind { TouchDown, TouchMove, TouchUp, Key, Text, Hover, MouseButton, Pad };
    int64_t frame = 0;
    Kind kind = Kind::TouchDown;
    TouchEvent touch;        // touches
    std::string name;        // key name, or the typed text
    bool keyDown = false;    // keys
    MouseButtonEvent mouse;  // mouse buttons
    PadEvent pad;            // game controllers
};

struct InputScript {
    std::vector<ScriptEvent> events;  // in frame order; events of one frame in the order written
};

struct InputScriptResult {
    InputScript script;
    std::string error;  // empty when the text parsed; else "line N: what is wrong", quoting the line short
    bool ok() const { return error.empty(); }
};

InputScriptResult parseInputScript(std::istream& in);
InputScriptResult parseInputScript(const std::string& text);
// Reads and parses a script file. The error names the file (shown short, control characters escaped):
// one that cannot be opened, is not a regular file (a folder, a FIFO, a device), fails during reading
// or does not parse.
InputScriptResult readInputScriptFile(const std::string& path);

// Delivers a script's touches, keys and text to a stage frame by frame. The script must outlive the player.
class ScriptPlayer {
  public:
    explicit ScriptPlayer(const InputScript* script) : script_(script) {}
    // Dispatches every event of frames up to and including `frame` not dispatched yet.
    void dispatchUpTo(int64_t frame, Stage& stage);

  private:
    const InputScript* script_;
    size_t next_ = 0;
};

}  // namespace platform
