// The game binary as a user or a script starts it: its exit codes, its --stats line, and its window
// under a virtual X server, closed the way a window manager closes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/e2e/GameHarness.h"
#include "tests/platform/TempDir.h"
#include "tests/platform/XWindowClose.h"
#include "tests/support/VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

using e2e::runCommand;
const std::string& kGame = e2e::gameBinary();

std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// A text value of the settings store the game left in `dataDir`, or "" when there is none.
std::string storedSetting(const fs::path& dataDir, const std::string& key) {
    std::ifstream in(dataDir / "WrenlowSnake.json");
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string()) return "";
    return doc[key].get<std::string>();
}

TEST(GameBinary, BadArgumentsExitWithStatus2) {
    TempDir dir;
    std::ofstream(dir / "bad.txt") << "0 down 1 2 3\n5 wiggle 1 2 3\n";
    // A bad line that would retitle and clear the terminal if it were printed as it is, and one of 1 MB.
    std::ofstream(dir / "escapes.txt") << "0 \x1b]0;owned\x07\x1b[2J 1 2 3\n";
    std::ofstream(dir / "long.txt") << "0 " << std::string(1 << 20, 'w') << " 1 2 3\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--size 12", "--size"},
        {"--warp-speed", "--warp-speed"},
        {"--frames", "--frames"},
        {"--frames 9007199254740993", "--frames"},
        {"--frames 99999999999999999999999", "--frames"},
        {"--input " + (dir / "missing.txt").string(), "--input"},
        {"--input " + (dir / "bad.txt").string(), "line 2"},
        {"--input " + dir.path().string(), "--input"},
        {"--input /proc/self/mem", "--input"},
        {"--input /dev/zero", "--input"},
        {"--input " + (dir / "escapes.txt").string(), "\\x1b]0;owned\\x07\\x1b[2J"},
        {"--input " + (dir / "long.txt").string(), "wwww... (1048576 bytes)"},
        {"--seed $(printf '1\\033[2J')", "1\\x1b[2J"},
        {"--server ftp://127.0.0.1:9000", "--server"},
    };
    for (const auto& [args, named] : cases) {
        const e2e::CommandResult o = runCommand(kGame + " " + args + " 2>&1");
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_NE(o.out.find(named), std::string::npos) << args << ": " << o.out;
        EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << args;
        EXPECT_LT(o.out.size(), 1000u) << args;
    }
    EXPECT_EQ(runCommand(kGame + " --version").out.rfind("wrenlow-snake ", 0), 0u);
    EXPECT_NE(runCommand(kGame + " --help").out.find("--fixed-step MS"), std::string::npos);
}

TEST(GameBinary, HeadlessFixedStepRunPrintsItsFiguresLast) {
    TempDir dir;
    std::ofstream(dir / "input.txt") << "10 down 0 640 360\n20 move 0 700 300\n30 up 0 700 300\n";
    const e2e::CommandResult o =
        runCommand(kGame + " --headless --fixed-step 16 --frames 600 --stats --seed 7 --data-dir " +
                   (dir / "D").string() + " --input " + (dir / "input.txt").string());
    ASSERT_EQ(o.status, 0) << o.out;
    const auto stats = nlohmann::json::parse(lastLine(o.out), nullptr, false);
    ASSERT_TRUE(stats.is_object()) << o.out;
    EXPECT_EQ(stats["frames"], 600);
    EXPECT_GT(stats["peak_rss_mb"].get<double>(), 1.0);
    EXPECT_GT(stats["first_frame_ms"].get<double>(), 0.0);
    EXPECT_TRUE(stats.contains("sim_ms_median") && stats.contains("sim_ms_p99") &&
                stats.contains("sim_ms_max"));
    EXPECT_EQ(storedSetting(dir / "D", "stgalertdone"), "2");
}

TEST(GameBinary, WritesPendingAtQuitBeforeTheirFlushIsDue) {
    // Two frames of 16 ms: the start-up's write is far from its one-second flush when the run ends.
    TempDir dir;
    const e2e::CommandResult o =
        runCommand(kGame + " --headless --fixed-step 16 --frames 2 --data-dir " + (dir / "D").string());
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(storedSetting(dir / "D", "stgalertdone"), "2");
}

// --state-file: what a test waits on says where the game is after the run's last frame.
TEST(GameBinary, StateFileSaysWhichScreenTheRunEndedOn) {
    struct Case {
        std::string name, input;  // a tap of the mouse at frame 60 on a 1280 x 720 menu
        std::function<bool(const nlohmann::json&)> check;
    };
    const std::vector<Case> cases = {
        {"no input", "",
         [](const nlohmann::json& s) {
             return s["screen"] == "menu" && s["settled"] == true && s["alive"] == false && s["skin"] == -1 &&
                    s["control_mode"] == 2 && s["typing"] == false && s["name_length"] == 15;
         }},
        {"SinglePlayer Game", "60 down 1000000 640 610\n63 up 1000000 640 610\n",
         [](const nlohmann::json& s) {
             return s["screen"] == "match" && s["settled"] == true && s["alive"] == true &&
                    s["score"].get<int>() > 0 && s["heading"].get<int>() >= 0 &&
                    s["heading"].get<int>() < 360;
         }},
        {"the skin button", "60 down 1000000 1140 645\n63 up 1000000 1140 645\n",
         [](const nlohmann::json& s) {
             return s["screen"] == "skins" && s["settled"] == true && s["alive"] == false && s["skin"] == 0;
         }},
        {"the settings button", "60 down 1000000 123 648\n63 up 1000000 123 648\n",
         [](const nlohmann::json& s) { return s["screen"] == "settings" && s["settled"] == true; }},
        {"the name field", "60 down 1000000 640 330\n63 up 1000000 640 330\n",
         [](const nlohmann::json& s) { return s["typing"] == true && s["name_length"] == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::ofstream(dir / "input.txt") << c.input;
        const e2e::CommandResult o = runCommand(
            kGame + " --headless --fixed-step 16 --frames 300 --seed 7 --data-dir " + (dir / "D").string() +
            " --input " + (dir / "input.txt").string() + " --state-file " + (dir / "state.json").string());
        ASSERT_EQ(o.status, 0) << o.out;
        std::ifstream in(dir / "state.json");
        const auto state = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(state.is_object());
        EXPECT_EQ(state["frame"], 300);
        EXPECT_TRUE(c.check(state)) << state.dump();
        EXPECT_FALSE(fs::exists(dir / "state.json.new"));
    }
    // A file that cannot be written is a bad argument.
    EXPECT_EQ(
        runCommand(kGame + " --headless --frames 1 --state-file /nonexistent/dir/state.json 2>&1").status, 2);
}

TEST(GameBinary, OpensA1280x720WindowAndExitsCleanlyWhenClosed) {
    if (runCommand("command -v Xvfb xwininfo").status != 0) GTEST_SKIP() << "no Xvfb or xwininfo";
    testing_support::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    TempDir dir;
    const pid_t game = fork();
    if (game == 0) {
        setenv("DISPLAY", x.name().c_str(), 1);
        const std::string data = (dir / "D").string();
        execl(kGame.c_str(), kGame.c_str(), "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait for the window to be mapped: a line like  0x200006 "WrenlowSnake": (...)  1280x720+320+180
    std::string line;
    for (int i = 0; i < 300 && line.empty(); ++i) {
        std::istringstream tree(runCommand("xwininfo -display " + x.name() + " -root -tree").out);
        for (std::string l; std::getline(tree, l);)
            if (l.find("\"WrenlowSnake\"") != std::string::npos) line = l;
        if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(line.empty()) << "no window appeared";
    EXPECT_NE(line.find(" 1280x720+"), std::string::npos) << line;
    const unsigned long window = std::stoul(line.substr(line.find("0x")), nullptr, 16);
    // Let it get through its start-up and run frames: the first settings write reaches the disk one
    // second after the first frame. A close before the first frame would leave nothing to save.
    for (int i = 0; i < 1200 && storedSetting(dir / "D", "stgalertdone") != "2"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(testing_support::askXWindowToClose(x.name(), window));

    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1200 && done == 0; ++i) {  // start-up under ASan on a busy machine can be slow
        done = waitpid(game, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == 0) {
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
        FAIL() << "the game did not quit when its window was closed";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(storedSetting(dir / "D", "stgalertdone"), "2");
}

// A store file's identity: it changes whenever a flush replaces the file.
ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

double rateLaunchCount(const fs::path& dataDir) {
    std::ifstream in(dataDir / "RateGame.json");
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    return doc.is_object() && doc.contains("launchCount") ? doc["launchCount"].get<double>() : 0;
}

// The rate record's launch count is changed at start and written only when the run ends: a signal
// that ends the run must still write it.
TEST(GameBinary, HangUpAndTerminateEndTheRunAndWriteWhatIsPending) {
    struct Case {
        int signal;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {SIGHUP, {}},
        // A frame limit far beyond any run, with --stats: nothing is reserved for it up front.
        {SIGTERM, {"--frames", "100000000000", "--stats"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        TempDir dir;
        const fs::path data = dir / "D";
        ASSERT_EQ(
            runCommand(kGame + " --headless --fixed-step 16 --frames 2 --data-dir " + data.string()).status,
            0);
        ASSERT_EQ(rateLaunchCount(data), 1);
        const ino_t before = inodeOf(data / "WrenlowSnake.json");
        std::vector<std::string> args = {"--headless", "--fixed-step", "16", "--data-dir", data.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        e2e::GameProcess game(kGame, args, "", dir / "log.txt");
        // Running: the start-up's settings write has reached the disk (one second of game time in).
        for (int i = 0; i < 1200 && inodeOf(data / "WrenlowSnake.json") == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(inodeOf(data / "WrenlowSnake.json"), before) << "the game never got to its frames";
        ASSERT_EQ(kill(game.pid(), c.signal), 0);
        const std::optional<int> status = game.waitExit(60000);
        std::ifstream logFile(dir / "log.txt");
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(status) << "did not exit by itself: " << log;
        EXPECT_EQ(*status, 0) << log;
        EXPECT_EQ(rateLaunchCount(data), 2);
        if (c.args.size() > 1) {
            EXPECT_TRUE(nlohmann::json::parse(lastLine(log), nullptr, false).is_object()) << log;
        }
    }
}

// Data dirs where nothing can be kept: the run goes on, says why once, with the path, and exits 3.
TEST(GameBinary, SettingsThatCannotBeKeptAreSaidAndTheStatusTells) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& data)> make;
        const char* said;  // once in the output
        bool bindsRootToo = true;
    };
    int lockFd = -1;
    const std::vector<Case> cases = {
        {"the data dir is a file", [](const fs::path& d) { std::ofstream(d) << "x"; },
         "cannot keep settings in"},
        {"every name for setting aside taken",
         [](const fs::path& d) {
             fs::create_directories(d);
             std::ofstream(d / "WrenlowSnake.json") << "{broken";
             std::ofstream(d / "WrenlowSnake.json.corrupt");
             for (int n = 2; n <= 9999; ++n)
                 fs::create_hard_link(d / "WrenlowSnake.json.corrupt",
                                      d / ("WrenlowSnake.json." + std::to_string(n) + ".corrupt"));
         },
         "is taken"},
        {"another copy holds the data dir",
         [&lockFd](const fs::path& d) {
             fs::create_directories(d);
             lockFd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
         },
         "does not save its changes"},
        {"a read-only data dir",
         [](const fs::path& d) {
             fs::create_directories(d);
             fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
         },
         "WrenlowSnake.json: cannot create a file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.bindsRootToo && geteuid() == 0) continue;  // permissions do not bind root
        TempDir dir;
        const fs::path data = dir / "D";
        c.make(data);
        const e2e::CommandResult o = runCommand(
            kGame + " --headless --fixed-step 16 --frames 300 --data-dir " + data.string() + " 2>&1");
        EXPECT_EQ(o.status, 3) << o.out;
        size_t times = 0;
        for (size_t at = o.out.find(c.said); at != std::string::npos; at = o.out.find(c.said, at + 1))
            ++times;
        EXPECT_EQ(times, 1u) << o.out;
        EXPECT_NE(o.out.find(data.string()), std::string::npos) << o.out;
        if (lockFd >= 0) {
            EXPECT_FALSE(fs::exists(data / "WrenlowSnake.json"));
            EXPECT_NE(o.out.find("were not saved"), std::string::npos) << o.out;
            ::close(lockFd);
            lockFd = -1;
        }
        std::error_code ec;
        fs::permissions(data, fs::perms::owner_all, ec);
    }
}

}  // namespace
