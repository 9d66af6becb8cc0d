/*
 * Checks how command-line arguments turn into options, and that the help text keeps up with the
 * input script format. Two tables drive parseCommandLine: lists that must parse, paired with a
 * predicate over the resulting options, and lists that must fail, paired with text the error has
 * to contain. A third table runs sample script lines through parseInputScript and looks up each
 * one's written form in commandLineUsage. The tests share no state, so a new case is normally just
 * a new row.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "platform/common/InputScript.h"

namespace {

using platform::CommandLine;
using platform::parseCommandLine;

struct Good {
    // The arguments without the program name: an empty list stands for a start with no options.
    std::vector<std::string> args;
    // Gives one verdict for the whole row, so a failure names the argument list but not the field
    // that differed.
    std::function<bool(const CommandLine&)> check;
};

TEST(CommandLine, GoodArgumentLists) {
    // Both spellings, "--size 800x600" and "--size=1920x1080", have to work, and a repeated option
    // keeps its last value: --frames 5 then 7 gives 7. The larger seed is UINT64_MAX, the top of
    // the accepted range.
    const std::vector<Good> cases = {
        {{},
         [](const CommandLine& o) {
             // A zero fixedStepMs or frames can mean "not given" because an explicit 0 for either
             // is refused, as the table of bad arguments checks.
             return o.width == 1280 && o.height == 720 && !o.fullscreen && !o.dataDir && !o.seed &&
                    !o.headless && o.fixedStepMs == 0 && o.frames == 0 && !o.inputFile && !o.stats &&
                    !o.offline && !o.stateFile && !o.server;
         }},
        {{"--headless", "--fixed-step", "16", "--frames", "600", "--stats", "--data-dir", "D"},
         [](const CommandLine& o) {
             // --headless and --stats take no value: if either swallowed the argument after it,
             // --fixed-step or --data-dir would be lost and this row would fail.
             return o.headless && o.fixedStepMs == 16 && o.frames == 600 && o.stats && o.dataDir == "D";
         }},
        {{"--size", "800x600", "--fullscreen"},
         [](const CommandLine& o) { return o.width == 800 && o.height == 600 && o.fullscreen; }},
        {{"--size=1920x1080", "--fixed-step=16.5"},
         [](const CommandLine& o) { return o.width == 1920 && o.height == 1080 && o.fixedStepMs == 16.5; }},
        {{"--seed", "18446744073709551615"}, [](const CommandLine& o) { return o.seed == UINT64_MAX; }},
        {{"--seed", "0"}, [](const CommandLine& o) { return o.seed == 0u; }},
        {{"--input", "replay.txt", "--offline"},
         [](const CommandLine& o) { return o.inputFile == "replay.txt" && o.offline; }},
        {{"--state-file", "state.json"}, [](const CommandLine& o) { return o.stateFile == "state.json"; }},
        {{"--state-log", "states.log"}, [](const CommandLine& o) { return o.stateLog == "states.log"; }},
        {{"--frames", "5", "--frames", "7"}, [](const CommandLine& o) { return o.frames == 7; }},
        {{"--server", "ws://127.0.0.1:9000"},
         [](const CommandLine& o) { return o.server == "ws://127.0.0.1:9000"; }},
        {{"--server=wss://arena.example.org/play?room=2"},
         [](const CommandLine& o) { return o.server == "wss://arena.example.org/play?room=2"; }},
        {{"--server", "ws://[::1]:9000"}, [](const CommandLine& o) { return o.server == "ws://[::1]:9000"; }},
        {{"--server", "http://127.0.0.1:9000"},
         [](const CommandLine& o) { return o.server == "http://127.0.0.1:9000"; }},
        {{"--server=https://lobby.example.org/?region=eu"},
         [](const CommandLine& o) { return o.server == "https://lobby.example.org/?region=eu"; }},
        {{"--help"}, [](const CommandLine& o) { return o.help; }},
        {{"--version"}, [](const CommandLine& o) { return o.version; }},
    };
    for (const Good& c : cases) {
        const auto r = parseCommandLine(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // Stops the test at the first list that does not parse, as its options would not be worth
        // checking; a failed predicate below lets the remaining rows run.
        ASSERT_TRUE(r.ok()) << joined << ": " << r.error;
        EXPECT_TRUE(c.check(r.options)) << joined;
    }
}

TEST(CommandLine, BadArgumentsNameTheOption) {
    // Rows sit at or past the edges: the seed 18446744073709551616 is UINT64_MAX + 1 and must be
    // refused, not wrapped to 0, and ports 0 and 70000 lie outside 1 to 65535. With "--headless
    // extra" the error must name the stray word, not the valid option before it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--sise", "800x600"}, "--sise"},
        {{"--size"}, "--size"},
        {{"--size", "800"}, "--size"},
        {{"--size", "0x600"}, "--size"},
        {{"--size", "800x-6"}, "--size"},
        {{"--size", "800x600x2"}, "--size"},
        {{"--size", "99999x600"}, "--size"},
        {{"--fixed-step", "0"}, "--fixed-step"},
        {{"--fixed-step", "-16"}, "--fixed-step"},
        {{"--fixed-step", "nan"}, "--fixed-step"},
        {{"--fixed-step", "16ms"}, "--fixed-step"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "1.5"}, "--frames"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--seed", ""}, "--seed"},
        {{"--data-dir="}, "--data-dir"},
        {{"--input"}, "--input"},
        {{"--state-file="}, "--state-file"},
        {{"--state-log"}, "--state-log"},
        {{"--stats=yes"}, "--stats"},
        {{"--server"}, "--server"},
        {{"--server", ""}, "--server"},
        {{"--server", "127.0.0.1:9000"}, "--server"},
        {{"--server", "ftp://127.0.0.1:9000"}, "--server"},
        {{"--server", "http://"}, "--server"},
        {{"--server", "https://lobby.example.org/a\r\nHost: x"}, "--server"},
        {{"--server", "http://user@lobby.example.org/"}, "--server"},
        {{"--server", "ws://"}, "--server"},
        {{"--server", "ws://127.0.0.1:0"}, "--server"},
        {{"--server", "ws://127.0.0.1:70000"}, "--server"},
        {{"--server", "ws://127.0.0.1:90/a b"}, "--server"},
        {{"--server", "ws://127.0.0.1:90/a\r\nHost: x"}, "--server"},
        {{"--headless", "extra"}, "extra"},
        {{"-h"}, "-h"},
    };
    for (const auto& [args, option] : cases) {
        const auto r = parseCommandLine(args);
        ASSERT_FALSE(r.ok()) << args[0];
        // Only the option's name is looked for, so the rest of the message can be reworded freely.
        EXPECT_NE(r.error.find(option), std::string::npos) << r.error;
    }
}

// --help shows every kind of line --input takes: each line below parses, and its form is in the text.
TEST(CommandLine, TheHelpListsEveryInputLine) {
    // Kind and form do not map one to one: the three touch kinds share a single form, while the
    // two pad lines share a kind but have a form each. The table is kept by hand, so a new kind of
    // line needs its own row.
    const struct {
        const char* line;
        platform::ScriptEvent::Kind kind;
        const char* form;
    } lines[] = {
        {"0 down 3 10 20", platform::ScriptEvent::Kind::TouchDown, "FRAME down|move|up ID X Y"},
        {"0 move 3 10 20", platform::ScriptEvent::Kind::TouchMove, "FRAME down|move|up ID X Y"},
        {"0 up 3 10 20", platform::ScriptEvent::Kind::TouchUp, "FRAME down|move|up ID X Y"},
        {"0 key Space down", platform::ScriptEvent::Kind::Key, "FRAME key NAME down|up"},
        {"0 text Wren low", platform::ScriptEvent::Kind::Text, "FRAME text STRING"},
        {"0 hover 10 20", platform::ScriptEvent::Kind::Hover, "FRAME hover X Y"},
        {"0 button right down 10 20", platform::ScriptEvent::Kind::MouseButton,
         "FRAME button left|right|middle down|up X Y"},
        {"0 pad axis leftx -0.5", platform::ScriptEvent::Kind::Pad, "FRAME pad axis NAME VALUE"},
        {"0 pad button start up", platform::ScriptEvent::Kind::Pad, "FRAME pad button NAME down|up"},
    };
    const std::string help = platform::commandLineUsage();
    for (const auto& l : lines) {
        const auto parsed = platform::parseInputScript(std::string(l.line));
        ASSERT_TRUE(parsed.ok()) << l.line << ": " << parsed.error;
        // Must hold before events[0] is read below.
        ASSERT_EQ(parsed.script.events.size(), 1u) << l.line;
        EXPECT_EQ(parsed.script.events[0].kind, l.kind) << l.line;
        // The form is matched character for character, so a change to its spacing or wording in
        // the help has to be made in the table too.
        EXPECT_NE(help.find(l.form), std::string::npos) << "--help lacks " << l.form;
    }
    // Comment lines yield no kind to compare, so just their mention in the help is checked.
    EXPECT_NE(help.find("lines starting with #"), std::string::npos);
}

}  // namespace
