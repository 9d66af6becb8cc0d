// The rate prompt end to end: the real game under Xvfb, started three times on a fresh data dir; the
// third start asks "Rate Us!" over the menu it has drawn already, and a click on "Ask Later" (with
// xdotool, as a player would) puts the launch count in RateGame's file back to 1. The game runs at
// the machine's pace; the test waits on what it has to see, never on a guessed delay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/VirtualDisplay.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process of the test, killed if it is still running when the test lets go of it.
class Child {
  public:
    explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) envStrings.push_back(*e);
        envStrings.insert(envStrings.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ <= 0 || status_) return;
        kill(pid_, SIGTERM);
        if (!wait(2000ms)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return pid_ > 0; }
    // The exit status, or nothing if it is still running after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!status_) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            } else if (std::chrono::steady_clock::now() > end) {
                break;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return status_;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    unsigned pixel(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    }
};

// Reads a binary PPM (P6, maxval 255) as ImageMagick writes it.
std::optional<Picture> readPpm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Picture p;
    if (!(in >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255)
        return std::nullopt;
    in.get();
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    if (!in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size())))
        return std::nullopt;
    return p;
}

// The centre of the `index`-th button (from the left) of a message box: the buttons are the only
// rows where the dialog's background is broken by exactly that many wide runs of other colours.
std::optional<std::pair<int, int>> buttonCentre(const Picture& p, size_t count, size_t index) {
    const unsigned background = p.pixel(1, 1);
    std::vector<std::pair<int, int>> centres;  // (x, y) of the chosen run, row by row
    for (int y = p.height / 3; y < p.height; ++y) {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < p.width;) {
            if (p.pixel(x, y) == background) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < p.width && p.pixel(x, y) != background) ++x;
            if (x - start >= 24) runs.push_back({start, x});
        }
        if (runs.size() == count) centres.push_back({(runs[index].first + runs[index].second) / 2, y});
    }
    if (centres.empty()) return std::nullopt;
    return centres[centres.size() / 2];
}

class RatePromptOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        dataDir = fs::path(::testing::TempDir()) / ("rate-e2e-" + std::to_string(getpid()));
        fs::remove_all(dataDir);
        fs::create_directories(dataDir);

        xvfb.emplace("1280x800x24");
        ASSERT_FALSE(xvfb->name().empty()) << "Xvfb did not start";
        display = xvfb->name();
    }

    void TearDown() override {
        xvfb.reset();
        fs::remove_all(dataDir);
    }

    Child startGame() {
        return Child({ZOZI_GAME_BINARY, "--data-dir", dataDir.string(), "--size", "640x360", "--frames", "20",
                      "--seed", "7"},
                     {"DISPLAY=" + display});
    }

    std::string x(const std::string& command) { return capture("DISPLAY=" + display + " " + command); }

    nlohmann::json rateRecord() {
        std::ifstream in(dataDir / "RateGame.json");
        return nlohmann::json::parse(in, nullptr, false);
    }

    fs::path dataDir;
    std::string display;
    std::optional<testing_support::VirtualDisplay> xvfb;
};

// Start-up under the sanitizers on a busy two-core machine takes a while: every wait below is on what
// the test needs to see (an exit, a window, its buttons drawn), and this ceiling only ends a wait for
// something that never comes.
constexpr auto kCeiling = 180s;

TEST_F(RatePromptOnScreen, ThirdLaunchOfTheDayAsksAndAskLaterPutsTheCountBackToOne) {
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        Child game = startGame();
        // No prompt is due, so nothing stops the game from running its frames and quitting.
        ASSERT_EQ(game.wait(kCeiling), std::optional<int>(0));
        EXPECT_EQ(rateRecord().value("launchCount", -1.0), launch);
    }

    Child game = startGame();
    // The dialog's name is UTF-8 only, which xdotool's search does not read; xwininfo does.
    const auto promptWindow = [&] {
        return x("xwininfo -root -tree 2>/dev/null | awk '/\"Rate Us!\"/ {print $1; exit}'");
    };
    // The prompt's window, and its "Ask Later" button once the buttons are drawn (the window may be
    // listed before anything is drawn in it).
    std::string window;
    std::optional<std::pair<int, int>> askLater;
    const fs::path shot = dataDir / "prompt.ppm";
    for (const auto end = std::chrono::steady_clock::now() + kCeiling;
         !askLater && !game.wait(0ms) && std::chrono::steady_clock::now() < end;) {
        if (window.empty()) window = promptWindow();
        if (!window.empty()) {
            x("import -window " + window + " -depth 8 ppm:" + shot.string() + " 2>/dev/null");
            if (const auto picture = readPpm(shot))
                askLater = buttonCentre(*picture, 2, 1);  // "Rate" on the left, "Ask Later" on the right
        }
        if (!askLater) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "no \"Rate Us!\" prompt on the third launch";
    ASSERT_TRUE(askLater) << "no two buttons found on the prompt";
    EXPECT_FALSE(game.wait(0ms)) << "the game went on without an answer";

    // The prompt stands over the drawn menu: the game's window shows the green SinglePlayer button.
    const std::string gameWindow = x("xdotool search --name '^WrenlowSnake$' | head -1");
    ASSERT_FALSE(gameWindow.empty()) << "no game window";
    const fs::path menuShot = dataDir / "menu.ppm";
    x("import -window " + gameWindow + " -depth 8 ppm:" + menuShot.string());
    const auto menu = readPpm(menuShot);
    ASSERT_TRUE(menu) << "no screenshot of the game's window";
    int green = 0;
    for (int py = 0; py < menu->height; ++py)
        for (int px = 0; px < menu->width; ++px) {
            const unsigned c = menu->pixel(px, py);
            green += (c >> 8 & 0xFF) > 150 && (c >> 16) < 120 && (c & 0xFF) < 120;
        }
    EXPECT_GT(green, 500) << "the window behind the prompt shows no menu";

    // The click, again while the prompt is still there (a click a busy X server gave the dialog before
    // it took input).
    for (int click = 0; click < 3 && !promptWindow().empty(); ++click) {
        x("xdotool mousemove --window " + window + " " + std::to_string(askLater->first) + " " +
          std::to_string(askLater->second) + " click 1");
        for (int look = 0; look < 100 && !promptWindow().empty() && !game.wait(0ms); ++look)
            std::this_thread::sleep_for(100ms);
    }

    ASSERT_EQ(game.wait(kCeiling), std::optional<int>(0));
    const auto record = rateRecord();
    EXPECT_EQ(record.value("launchCount", -1.0), 1);
    EXPECT_EQ(record.value("GameRated", true), false);
}

}  // namespace
