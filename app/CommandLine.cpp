/*
 * Turns the argument list into a CommandLine by looking each name up in one of two tables: options
 * that take a value and flags that don't. The table entries are small setters that check a value
 * and store it in the options. The parser splits off the value, calls the setter and wraps a
 * refusal into a message that names the option. It stops at the first error, so the options mean
 * something only when the result is ok(). The usage text is kept by hand beside the tables.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <functional>
#include <map>

#include "net/Url.h"
#include "platform/common/MessageText.h"
#include "platform/common/ParseNumber.h"

namespace platform {
namespace {

// Splits at the first 'x': "800x600" gives w 800 and h 600. The width may already be written when
// the height is refused, which is why the options must not be used after an error.
bool parseSize(const std::string& s, int& w, int& h) {
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    return parseWhole(s.substr(0, x), w) && parseWhole(s.substr(x + 1), h) && w > 0 && h > 0 && w <= 16384 &&
           h <= 16384;
}

// Zero is refused as well, because a fixedStepMs of 0 stands for the wall clock and an explicit 0
// would read as if the option had not been given.
bool parsePositive(const std::string& s, double& out) {
    return parseFinite(s, out) && out > 0;
}

using ValueSetter = std::function<std::string(CommandLine&, const std::string& value)>;  // "" or error
using FlagSetter = std::function<void(CommandLine&)>;

// Built on the first call and then shared. Each setter returns "" on success, or the bare reason,
// to which the parser adds the option's name and the value.
const std::map<std::string, ValueSetter>& valueOptions() {
    static const std::map<std::string, ValueSetter> options = {
        {"--size",
         [](CommandLine& o, const std::string& v) {
             return parseSize(v, o.width, o.height) ? "" : "expected WxH with sides from 1 to 16384";
         }},
        {"--data-dir",
         [](CommandLine& o, const std::string& v) {
             // "--data-dir=" arrives here as a present but empty value. Refusing it means that a
             // dataDir that is set is never empty; the file options below keep the same rule.
             if (v.empty()) return "expected a folder";
             o.dataDir = v;
             return "";
         }},
        {"--seed",
         [](CommandLine& o, const std::string& v) {
             // Parsed into a local so that o.seed stays unset on failure. The optional keeps
             // "--seed 0" apart from no seed at all.
             uint64_t seed = 0;
             if (!parseWhole(v, seed)) return "expected a whole number from 0 to 18446744073709551615";
             o.seed = seed;
             return "";
         }},
        {"--fixed-step",
         [](CommandLine& o, const std::string& v) {
             return parsePositive(v, o.fixedStepMs) ? "" : "expected a positive number of milliseconds";
         }},
        {"--frames",
         [](CommandLine& o, const std::string& v) {
             // The order matters: the range is tested on o.frames only after the parse has
             // succeeded. 0 is refused because it stands for running until the window is closed.
             return parseWhole(v, o.frames) && o.frames > 0 && o.frames <= kMaxFrames
                        ? ""
                        : "expected a whole number from 1 to 9007199254740992";
         }},
        {"--input",
         [](CommandLine& o, const std::string& v) {
             if (v.empty()) return "expected a file";
             o.inputFile = v;
             return "";
         }},
        {"--screenshot",
         [](CommandLine& o, const std::string& v) {
             if (v.empty()) return "expected a file";
             o.screenshot = v;
             return "";
         }},
        {"--state-file",
         [](CommandLine& o, const std::string& v) {
             if (v.empty()) return "expected a file";
             o.stateFile = v;
             return "";
         }},
        {"--state-log",
         [](CommandLine& o, const std::string& v) {
             if (v.empty()) return "expected a file";
             o.stateLog = v;
             return "";
         }},
        {"--server",
         [](CommandLine& o, const std::string& v) {
             // The client's own rule (net/Url.h), so an address taken here is one the client can dial:
             // an arena's, or a lobby's that hands out arenas.
             if (!net::parseUrl(v) && !net::parseHttpUrl(v))
                 return "expected ws://HOST[:PORT][/PATH], wss://..., or a lobby's http://HOST[:PORT] or "
                        "https://...";
             o.server = v;
             return "";
         }},
    };
    return options;
}

// These setters cannot fail, so they return nothing. The parser searches this table first: a name
// put in both tables would never reach its value setter.
const std::map<std::string, FlagSetter>& flagOptions() {
    static const std::map<std::string, FlagSetter> options = {
        {"--fullscreen", [](CommandLine& o) { o.fullscreen = true; }},
        {"--headless", [](CommandLine& o) { o.headless = true; }},
        {"--stats", [](CommandLine& o) { o.stats = true; }},
        {"--offline", [](CommandLine& o) { o.offline = true; }},
        {"--help", [](CommandLine& o) { o.help = true; }},
        {"--version", [](CommandLine& o) { o.version = true; }},
    };
    return options;
}

}  // namespace

// Later arguments overwrite earlier ones, so "--seed 1 --seed 2" leaves 2. --help and --version
// only set a flag and parsing goes on, so a bad argument after them is still an error.
CommandLineResult parseCommandLine(const std::vector<std::string>& args) {
    CommandLineResult r;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only arguments that start with "--" are split, and at the first '=': "--size=800x600"
        // has it at index 6, giving "--size" and "800x600", while any later '=' stays in the
        // value. "--input=" yields an empty value, which still counts as given.
        if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // find() and end() come from separate calls, which is valid only because the function
        // returns a reference to one static map.
        if (const auto flag = flagOptions().find(name); flag != flagOptions().end()) {
            if (value) {
                r.error = name + ": takes no value";
                return r;
            }
            flag->second(r.options);
            continue;
        }
        const auto opt = valueOptions().find(name);
        if (opt == valueOptions().end()) {
            // A leading dash decides the wording. A split argument is named here without its
            // value.
            r.error = name.rfind("-", 0) == 0 ? shownText(name, 40) + ": unknown option"
                                              : "unexpected argument '" + shownText(name, 40) + "'";
            return r;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                r.error = name + ": missing value";
                return r;
            }
            // The next argument is taken whatever it looks like, even with leading dashes.
            // Advancing i keeps the loop from reading it again as an option.
            value = args[++i];
        }
        // For "--size=0x5" the message reads: --size: expected WxH with sides from 1 to 16384, got
        // '0x5'.
        if (std::string err = opt->second(r.options, *value); !err.empty()) {
            r.error = name + ": " + err + ", got '" + shownText(*value, 40) + "'";
            return r;
        }
    }
    return r;
}

// Nothing ties this text to the tables or to CommandLine's defaults, such as 1280x720, so a
// changed option or default has to be changed here too.
std::string commandLineUsage() {
    return "usage: wrenlow-snake [options]\n"
           "  --size WxH         stage size in pixels (default 1280x720)\n"
           "  --fullscreen       full-screen window\n"
           "  --data-dir DIR     where the stores live (default: the user data dir)\n"
           "  --seed N           seed of the game's random generator (default: from the clock)\n"
           "  --headless         no window: SDL's offscreen driver, no X server needed\n"
           "  --fixed-step MS    every frame advances the game clock by MS\n"
           "  --frames N         quit after N frames\n"
           "  --input FILE       replay input, one event a line after the frame it comes after:\n"
           "                       FRAME down|move|up ID X Y        a touch (pixels; ID 1000000 is the "
           "mouse's)\n"
           "                       FRAME key NAME down|up           a key (Space, Return, Left, Escape, M, "
           "...)\n"
           "                       FRAME text STRING                typed text, the rest of the line\n"
           "                       FRAME hover X Y                  the mouse moved, no button held\n"
           "                       FRAME button left|right|middle down|up X Y   a mouse button\n"
           "                       FRAME pad axis NAME VALUE        a controller's axis (leftx, lefty,\n"
           "                                                        righttrigger, ...; -1 to 1)\n"
           "                       FRAME pad button NAME down|up    a controller's button (a, start, ...)\n"
           "                     blank lines and lines starting with # are skipped\n"
           "  --screenshot FILE  write the last frame as PNG before quitting\n"
           "  --state-file FILE  rewrite FILE every frame with the game's state, one JSON line\n"
           "  --state-log FILE   append the game's state and the frame's clock to FILE, a line a frame\n"
           "  --stats            print the run's figures as JSON on the last line of standard output\n"
           "  --offline          the network query answers \"not connected\"\n"
           "  --server URL       the arena server \"MultiPlayer Game\" joins (ws://HOST:PORT or wss://...), "
           "or a\n"
           "                     lobby that hands out arenas (http://HOST:PORT or https://...)\n"
           "  --help             this text\n"
           "  --version          the game's version\n";
}

}  // namespace platform
