/*
 * Turns the text of an input script into events ordered by frame, then feeds them to a stage as
 * the frames run. The string and file readers both end in the stream parser, which hands each line
 * that matters to parseLine and gives up at the first bad one. ScriptPlayer walks the finished
 * list with a single index, so it relies on the sort made at the end of parsing: it stops at the
 * first event of a later frame and would hold back anything placed behind it.
 */
#include "platform/common/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/common/MessageText.h"
#include "platform/common/ParseNumber.h"
#include "platform/common/RegularFile.h"

namespace platform {
namespace {

// A word of the line as an error message quotes it: short, control characters escaped.
std::string q(const std::string& word) {
    return "'" + shownText(word, 40) + "'";
}

// Parses one line that is not blank or a comment; returns an error text or "".
std::string parseLine(const std::string& line, ScriptEvent& ev) {
    // Extracting past the end of the line leaves the remaining strings empty instead of stopping,
    // so the checks below must also deal with missing words. On an error `ev` may be half filled;
    // the caller drops it.
    std::istringstream words(line);
    std::string frame, verb;
    words >> frame >> verb;
    if (!parseWhole(frame, ev.frame) || ev.frame < 0) return "bad frame number " + q(frame);

    if (verb == "down" || verb == "move" || verb == "up") {
        ev.kind = verb == "down"   ? ScriptEvent::Kind::TouchDown
                  : verb == "move" ? ScriptEvent::Kind::TouchMove
                                   : ScriptEvent::Kind::TouchUp;
        std::string id, x, y, extra;
        // `extra` exists only to catch a surplus word: "3 down 1 10 20 30" puts 30 there and the
        // line is refused.
        words >> id >> x >> y >> extra;
        if (!parseWhole(id, ev.touch.id)) return "bad touch id " + q(id);
        if (!parseFinite(x, ev.touch.x) || !parseFinite(y, ev.touch.y))
            return "bad touch position " + q(x + " " + y);
        if (!extra.empty()) return "unexpected " + q(extra) + " after the position";
        return "";
    }
    if (verb == "key") {
        ev.kind = ScriptEvent::Kind::Key;
        std::string state, extra;
        words >> ev.name >> state >> extra;
        // Any word passes as a key name here, so a misspelt one is not reported but goes to the
        // stage as written.
        if (ev.name.empty()) return "key needs a name";
        if (state != "down" && state != "up") return "key state must be down or up, not " + q(state);
        if (!extra.empty()) return "unexpected " + q(extra) + " after the key state";
        ev.keyDown = state == "down";
        return "";
    }
    if (verb == "hover") {
        ev.kind = ScriptEvent::Kind::Hover;
        std::string x, y, extra;
        words >> x >> y >> extra;
        // A hover line carries no ID; it gets the same one as the touch made for a mouse button
        // below.
        ev.touch.id = kMouseTouchId;
        if (!parseFinite(x, ev.touch.x) || !parseFinite(y, ev.touch.y))
            return "bad hover position " + q(x + " " + y);
        if (!extra.empty()) return "unexpected " + q(extra) + " after the position";
        return "";
    }
    if (verb == "button") {
        ev.kind = ScriptEvent::Kind::MouseButton;
        std::string which, state, x, y, extra;
        words >> which >> state >> x >> y >> extra;
        if (which == "left")
            ev.mouse.button = MouseButton::Left;
        else if (which == "right")
            ev.mouse.button = MouseButton::Right;
        else if (which == "middle")
            ev.mouse.button = MouseButton::Middle;
        else
            return "button must be left, right or middle, not " + q(which);
        if (state != "down" && state != "up") return "button state must be down or up, not " + q(state);
        ev.mouse.down = state == "down";
        if (!parseFinite(x, ev.mouse.x) || !parseFinite(y, ev.mouse.y))
            return "bad button position " + q(x + " " + y);
        if (!extra.empty()) return "unexpected " + q(extra) + " after the position";
        // Filled in for all three buttons, though the player sends it as a touch for the left one
        // only.
        ev.touch = {kMouseTouchId, ev.mouse.x, ev.mouse.y};
        return "";
    }
    if (verb == "pad") {
        ev.kind = ScriptEvent::Kind::Pad;
        std::string what, value, extra;
        words >> what >> ev.pad.name >> value >> extra;
        if (ev.pad.name.empty()) return "pad needs an axis or button name";
        if (what == "axis") {
            ev.pad.kind = PadEvent::Kind::Axis;
            // Both ends are allowed, so -1 and 1 pass and 1.5 is refused. The value must be parsed
            // before it is compared, hence the order of the tests.
            if (!parseFinite(value, ev.pad.value) || ev.pad.value < -1 || ev.pad.value > 1)
                return "bad axis value " + q(value) + " (from -1 to 1)";
        } else if (what == "button") {
            ev.pad.kind = PadEvent::Kind::Button;
            if (value != "down" && value != "up")
                return "pad button state must be down or up, not " + q(value);
            ev.pad.down = value == "down";
        } else {
            return "pad event must be axis or button, not " + q(what);
        }
        if (!extra.empty()) return "unexpected " + q(extra) + " after the pad event";
        return "";
    }
    if (verb == "text") {
        ev.kind = ScriptEvent::Kind::Text;
        // The text is everything after the single space that follows the word "text".
        const size_t at = line.find("text", line.find(frame) + frame.size());
        // The search began past the frame number, so it finds the verb itself. In "12 text hi" the
        // verb is at 3, `start` is 7 (the space) and the string begins at 8. Cutting it from the
        // line rather than extracting words keeps its inner and trailing spaces.
        const size_t start = at + 4;
        // Exactly one space is the separator: a tab is refused, as is nothing after the space,
        // while two spaces and no more type a single space.
        if (start >= line.size() || line[start] != ' ' || start + 1 >= line.size())
            return "text needs a string";
        ev.name = line.substr(start + 1);
        return "";
    }
    // An empty verb means the line held a frame number and nothing else.
    return verb.empty() ? "missing event after the frame number" : "unknown event " + q(verb);
}

}  // namespace

InputScriptResult parseInputScript(std::istream& in) {
    InputScriptResult result;
    std::string line;
    // `number` also counts the skipped lines, so an error gives the line's place in the whole
    // text.
    for (int number = 1; std::getline(in, line); ++number) {
        // getline leaves the '\r' of a CRLF ending in place; it would become part of typed text
        // and keep an empty line from counting as blank.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        // '#' starts a comment only as the first character after any indent: "3 text #1" types
        // "#1".
        if (first == std::string::npos || line[first] == '#') continue;
        ScriptEvent ev;
        if (std::string err = parseLine(line, ev); !err.empty()) {
            result.error = "line " + std::to_string(number) + ": " + err;
            // Events already read are dropped, so a failed parse never leaves part of a script to
            // be played.
            result.script.events.clear();
            return result;
        }
        result.script.events.push_back(std::move(ev));
    }
    // Lines may come in any frame order; within a frame the written order stands.
    std::stable_sort(result.script.events.begin(), result.script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return result;
}

InputScriptResult parseInputScript(const std::string& text) {
    std::istringstream in(text);
    return parseInputScript(in);
}

InputScriptResult readInputScriptFile(const std::string& path) {
    InputScriptResult result;
    const std::string name = "'" + shownText(path, 240) + "'";
    // Not blocking on a FIFO or a device: anything but a regular file is refused before it is read.
    const RegularFileRead read = readRegularFile(path, {});
    // A nonzero `error` is an errno value with a system message; zero is reported as a file of the
    // wrong type.
    if (read.result != RegularFileRead::Result::Ok) {
        result.error = read.error != 0 ? "cannot read " + name + ": " + std::strerror(read.error)
                                       : name + " is not a regular file";
        return result;
    }
    const std::string& text = read.text;
    result = parseInputScript(text);
    // The parser's message already starts with the line number, so the file name goes in front of
    // it.
    if (!result.ok()) result.error = name + ": " + result.error;
    return result;
}

void ScriptPlayer::dispatchUpTo(int64_t frame, Stage& stage) {
    if (!script_) return;
    const auto& events = script_->events;
    // `next_` persists between calls, so no event is sent again by a later call. With events at
    // frames 0, 2, 2 and 5, a call for 0 sends the first, a call for 2 sends the next two, and 5
    // waits. Frames passed over between calls are caught up by the `<=`.
    for (; next_ < events.size() && events[next_].frame <= frame; ++next_) {
        const ScriptEvent& ev = events[next_];
        switch (ev.kind) {
            case ScriptEvent::Kind::TouchDown:
                stage.dispatchTouchBegin(ev.touch);
                break;
            case ScriptEvent::Kind::TouchMove:
                stage.dispatchTouchMove(ev.touch);
                break;
            case ScriptEvent::Kind::TouchUp:
                stage.dispatchTouchEnd(ev.touch);
                break;
            case ScriptEvent::Kind::Key:
                stage.dispatchKey(KeyEvent{.name = ev.name, .down = ev.keyDown});
                break;
            case ScriptEvent::Kind::Text:
                stage.dispatchText(ev.name);
                break;
            case ScriptEvent::Kind::Hover:
                stage.dispatchHover(ev.touch);
                break;
            case ScriptEvent::Kind::MouseButton:
                // Right and middle buttons skip this block and reach the stage as mouse buttons
                // alone.
                if (ev.mouse.button == MouseButton::Left) {
                    if (ev.mouse.down)
                        stage.dispatchTouchBegin(ev.touch);
                    else
                        stage.dispatchTouchEnd(ev.touch);
                }
                stage.dispatchMouseButton(ev.mouse);
                break;
            case ScriptEvent::Kind::Pad:
                stage.dispatchPad(ev.pad);
                break;
        }
    }
}

}  // namespace platform
