// The game starting on whatever the data dir holds: files cut short by a full disk or a crash in
// another program, binary junk, JSON of the wrong shape, values of the wrong type, a folder where a
// file should be. The game always starts and runs; a file it cannot read as a store is set aside
// under a new name with every byte kept, and a fresh store takes its place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string junk(size_t n, uint32_t seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g() & 0xff);
    return s;
}

// What a run of the game left behind and what it read.
struct GameRun {
    bool started = false;
    int32_t control_mode = 0;
    std::string best_score;
};

// Starts the real controller on the headless runtime with `dir` as its data dir, runs two seconds of
// frames (past the first settings flush) and quits as the desktop does.
GameRun runGame(const fs::path& dir) {
    platform::headless::HeadlessRuntime rt({.dataDir = dir});
    Zozi zozi(rt);
    zozi.seed = 11;
    zozi.start();
    rt.runFrames(130, 16);
    GameRun r;
    r.started = zozi.main && zozi.main->built_game;
    if (zozi.main) {
        r.control_mode = zozi.main->control_mode;
        r.best_score = zozi.main->getSo("best_score");
    }
    rt.quit();
    return r;
}

struct BadStore {
    const char* what;
    const char* store;     // "WrenlowSnake" or "RateGame"
    std::string contents;  // the file as it is on disk before the start
};

TEST(StoreFiles, AnUnreadableStoreIsSetAsideAndTheGameStartsOnAFreshOne) {
    const std::string deep(200000, '[');  // a parser that recurses would run out of stack here
    const std::vector<BadStore> cases = {
        {"cut short", "WrenlowSnake", R"({"control_mode": "3", "best_score": "12)"},
        {"cut to nothing", "WrenlowSnake", ""},
        {"binary junk", "WrenlowSnake", junk(4096, 1)},
        {"a NUL inside", "WrenlowSnake", std::string("{\"control_mode\": \"3\"\0}", 22)},
        {"not an object", "WrenlowSnake", "[\"control_mode\", \"3\"]"},
        {"nested past any depth", "WrenlowSnake", deep},
        {"two objects", "WrenlowSnake", R"({"control_mode": "3"}{"control_mode": "1"})"},
        {"rate record cut short", "RateGame", R"({"date": {"$date": 17)"},
        {"rate record junk", "RateGame", junk(300, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / (std::string(c.store) + ".json");
        writeFile(file, c.contents);
        const GameRun run = runGame(dir.path());
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.control_mode, 2);  // nothing of the bad file was believed
        // Every byte kept beside the store, and a good store in its place that the next start reads.
        EXPECT_EQ(readFile(fs::path(file.string() + ".corrupt")), c.contents);
        const auto fresh = nlohmann::json::parse(readFile(file), nullptr, false);
        EXPECT_TRUE(fresh.is_object()) << readFile(file);
        EXPECT_TRUE(runGame(dir.path()).started);
        EXPECT_FALSE(fs::exists(fs::path(file.string() + ".2.corrupt")));
    }
}

TEST(StoreFiles, WrongValuesInAGoodFileFallBackToDefaultsAndAreNotSetAside) {
    TempDir dir;
    writeFile(dir / "WrenlowSnake.json",
              R"({"control_mode": "7", "best_score": ["x"], "snakercv123": {"$date": "soon"},
                  "flipped_controls": null, "stgalertdone": 1e300, "": "", "extra": "kept"})");
    writeFile(dir / "RateGame.json", R"({"date": "yesterday", "launchCount": -5, "GameRated": "yes"})");
    const GameRun run = runGame(dir.path());
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.control_mode, 2);
    EXPECT_EQ(run.best_score, "");
    EXPECT_FALSE(fs::exists(dir / "WrenlowSnake.json.corrupt"));
    EXPECT_FALSE(fs::exists(dir / "RateGame.json.corrupt"));
    const auto saved = nlohmann::json::parse(readFile(dir / "WrenlowSnake.json"));
    EXPECT_EQ(saved.value("stgalertdone", ""), "2");
    EXPECT_EQ(saved.value("extra", ""), "kept");
}

TEST(StoreFiles, AFolderInPlaceOfAStoreLeavesTheGameRunningWithNothingRemembered) {
    TempDir dir;
    fs::create_directories(dir / "WrenlowSnake.json" / "inside");
    fs::create_directories(dir / "RateGame.json");
    const GameRun run = runGame(dir.path());
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(fs::is_directory(dir / "WrenlowSnake.json" / "inside"));  // left as it was
    EXPECT_TRUE(fs::is_directory(dir / "RateGame.json"));
}

TEST(StoreFiles, AFifoOrADeviceInPlaceOfAStoreNeitherHangsNorFloodsTheStart) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "WrenlowSnake.json").c_str(), 0600), 0);  // nobody ever writes into it
    fs::create_symlink("/dev/zero", dir / "RateGame.json");           // endless zeros
    const GameRun run = runGame(dir.path());
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.control_mode, 2);
    EXPECT_EQ(fs::status(dir / "WrenlowSnake.json").type(), fs::file_type::fifo);  // left as it was
    EXPECT_TRUE(fs::is_symlink(dir / "RateGame.json"));
}

}  // namespace
