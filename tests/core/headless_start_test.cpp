#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"

using platform::headless::HeadlessRuntime;
using testing_support::TempDir;

namespace {

nlohmann::json readStore(const TempDir& dir) {
    std::ifstream in(dir / "WrenlowSnake.json");
    return nlohmann::json::parse(in);
}

}  // namespace

// The game on the headless runtime with its store on disk: stored settings are read at start-up, and
// what was written is on disk after the run ends, even when the last write is younger than a second.
TEST(HeadlessStart, ReadsStoredSettingsAndLeavesEveryWriteOnDisk) {
    TempDir dir;
    {
        std::ofstream out(dir / "WrenlowSnake.json");
        out << R"({"control_mode": "3", "flipped_controls": "yes", "stgalertdone": "1"})";
    }
    platform::headless::HeadlessDesc desc;
    desc.dataDir = dir.path();
    HeadlessRuntime rt(desc);
    Zozi zozi(rt);
    zozi.seed = 7;
    zozi.start();
    rt.runFrames(200, 16);
    auto& c = *zozi.main;
    EXPECT_EQ(c.control_mode, 3);
    EXPECT_TRUE(c.flipped_controls);
    EXPECT_EQ(c.ccfr, 8);
    EXPECT_EQ(readStore(dir)["stgalertdone"], "2");  // flushed a second after start-up

    c.setSo("best_score", "120");
    rt.runFrames(3, 16);
    rt.quit();
    const auto saved = readStore(dir);
    EXPECT_EQ(saved["best_score"], "120");
    EXPECT_EQ(saved["control_mode"], "3");
}

TEST(HeadlessStart, RunsWithoutAPlaceToKeepData) {
    HeadlessRuntime rt(platform::headless::HeadlessDesc{});  // no data dir
    Zozi zozi(rt);
    zozi.start();
    rt.runFrames(100, 16);
    EXPECT_TRUE(zozi.main->built_game);
    EXPECT_EQ(zozi.main->sso, nullptr);
    EXPECT_EQ(zozi.main->control_mode, 2);
}
