// The game binary with an alert open: the rate prompt of a third launch on the first launch's day.
// In a window the frames go on beneath the card, a signal ends the run at once with what is pending
// written, and the card's buttons answer as they always did. A second copy on a data dir another
// copy holds asks nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/common/OverlayAlerts.h"
#include "tests/e2e/GameHarness.h"
#include "tests/platform/TempDir.h"
#include "tests/support/VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::TempDir;

// A rate record of two launches today, not rated: the next start is the third and asks.
void writeDueRateRecord(const fs::path& data) {
    fs::create_directories(data);
    const double now =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::ofstream(data / "RateGame.json") << json{
        {"date", {{"$date", now}}},
        {"GameRated", false},
        {"launchCount", 2},
        {"Firstime", false}}.dump();
}

json readJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in, nullptr, false);
}

double launchCount(const fs::path& data) {
    const json doc = readJson(data / "RateGame.json");
    return doc.is_object() && doc.contains("launchCount") ? doc["launchCount"].get<double>() : -1;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The card as the game lays it out in its 1280 x 720 window.
platform::AlertLayout rateCard() {
    return platform::layOutAlert("Rate Us!", "Did you enjoy our game? We really appreciate if you rate us",
                                 {"Rate", "Ask Later"}, 1280, 720, 1);
}

class GameAlerts : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!e2e::havePrograms({"Xvfb", "xdotool", "import"}))
            GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
        ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
        writeDueRateRecord(data);
    }

    // Starts the game and waits until its menu has run frames with the prompt open. The wall-clock
    // ceiling is reached only by a game whose frames stopped.
    void start() {
        fs::remove(state);  // the last run's
        game.emplace(e2e::gameBinary(),
                     std::vector<std::string>{"--data-dir", data.string(), "--state-file", state.string()},
                     x.name(), dir / "log.txt");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        json s;
        while (std::chrono::steady_clock::now() < until) {
            s = readJson(state);
            if (s.is_object() && s["screen"] == "menu" && s["settled"] == true &&
                s["frame"].get<int64_t>() >= 120)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(s.is_object() && s["settled"] == true && s["frame"].get<int64_t>() >= 120)
            << "the frames stopped with the prompt open: " << s.dump() << "\n"
            << fileText(dir / "log.txt");
        window.emplace(x.name(), "WrenlowSnake", 30000);
        ASSERT_NE(window->id(), 0u);
        ASSERT_EQ(window->width(), 1280);
    }

    // The card is on the window's picture: its pale face inside its left padding, centred.
    bool cardShown() const {
        const auto shot = window->screenshot();
        if (!shot) return false;
        const draw::Rect card = rateCard().card;
        const uint32_t p =
            shot->getPixel32(static_cast<int>(card.x + 8), static_cast<int>(card.y + card.height / 2));
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        return r > 230 && g > 230 && b > 230;
    }

    e2e::VirtualDisplay x;
    TempDir dir;
    fs::path data = dir / "D", state = dir / "state.json";
    std::optional<e2e::GameProcess> game;
    std::optional<e2e::Window> window;
};

TEST_F(GameAlerts, ASignalEndsTheRunAtOnceWithThePromptOpenAndWritesWhatIsPending) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        writeDueRateRecord(data);
        fs::remove(data / "WrenlowSnake.json");
        start();
        if (HasFatalFailure()) return;
        EXPECT_TRUE(cardShown());
        ASSERT_EQ(kill(game->pid(), sig), 0);
        const std::optional<int> status = game->waitExit(2000);
        ASSERT_TRUE(status) << "still running 2 s after the signal\n" << fileText(dir / "log.txt");
        EXPECT_EQ(*status, 0);
        // This launch counted, the start-up's settings written: both wait for the end of the run.
        EXPECT_EQ(launchCount(data), 3);
        EXPECT_EQ(readJson(data / "WrenlowSnake.json").value("stgalertdone", ""), "2");
        game.reset();
        window.reset();
    }
}

TEST_F(GameAlerts, TheCardsButtonsAnswerAsBefore) {
    struct Case {
        const char* what;
        std::function<void(e2e::Window&)> answer;
        double count;  // the launch count written at the end
    };
    const draw::Rect later = rateCard().buttons.at(1);
    const std::vector<Case> cases = {
        {"a click on Ask Later puts the count back to 1",
         [&](e2e::Window& w) {
             w.click(static_cast<int>(later.x + later.width / 2),
                     static_cast<int>(later.y + later.height / 2));
         },
         1},
        {"Right and Return press Ask Later", [](e2e::Window& w) { w.key("Right"), w.key("Return"); }, 1},
        {"Escape closes without an answer", [](e2e::Window& w) { w.key("Escape"); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeDueRateRecord(data);
        start();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(cardShown());
        c.answer(*window);
        // The card goes; the menu under it is the one the game draws.
        bool gone = false;
        for (int i = 0; i < 200 && !(gone = !cardShown()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(gone);
        ASSERT_TRUE(window->close());
        ASSERT_TRUE(game->waitExit(30000));
        EXPECT_EQ(launchCount(data), c.count);
        game.reset();
        window.reset();
    }
}

// A second copy reads the data dir another copy holds but cannot save there: it neither counts its
// launch nor asks to be rated (it would ask at every start).
TEST(GameAlertsLocked, ASecondCopyOnAHeldDataDirAsksNothing) {
    TempDir dir;
    const fs::path data = dir / "D";
    writeDueRateRecord(data);
    const int lock = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const e2e::CommandResult o =
        e2e::runCommand(e2e::gameBinary() + " --headless --fixed-step 16 --frames 60 --data-dir " +
                        e2e::quoted(data.string()) + " 2>&1");
    ::close(lock);
    EXPECT_EQ(o.out.find("Rate Us!"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("does not save its changes"), std::string::npos) << o.out;
    EXPECT_EQ(launchCount(data), 2);

    // The same record without the other copy asks: the record is due.
    const e2e::CommandResult free =
        e2e::runCommand(e2e::gameBinary() + " --headless --fixed-step 16 --frames 60 --data-dir " +
                        e2e::quoted(data.string()) + " 2>&1");
    EXPECT_NE(free.out.find("alert: Rate Us!"), std::string::npos) << free.out;
    EXPECT_EQ(launchCount(data), 3);
}

}  // namespace
