// `cmake --install` of this build tree into a fresh prefix: the game, its pictures, its settings, the
// desktop entry and the icons land where they belong, and the installed game, started from an
// unrelated folder, draws the same menu as the game in the build tree.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/draw/Png.h"
#include "tests/e2e/GameHarness.h"
#include "tests/platform/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using testing_support::TempDir;

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Menu {
    CommandResult run;
    std::optional<draw::Bitmap> shot;
};

// The menu a binary draws after 40 frames, headless, started in `workDir`.
Menu menuOf(const std::string& binary, const TempDir& tmp, const std::string& name, const fs::path& workDir) {
    const fs::path shot = tmp / (name + ".png");
    fs::create_directories(workDir);
    Menu m;
    // The leak check at exit is the other tests' business; here it would only add the rare crash of
    // its own thread-stopping tracer on a busy machine.
    m.run = runCommand("cd " + quoted(workDir.string()) + " && ASAN_OPTIONS=detect_leaks=0 " +
                       quoted(binary) + " --headless --fixed-step 16 --frames 40 --seed 5 --data-dir " +
                       quoted((tmp / (name + "-data")).string()) + " --screenshot " + quoted(shot.string()) +
                       " 2>&1");
    m.shot = draw::readPng(shot.string());
    return m;
}

TEST(Install, PutsEverythingUnderThePrefixAndTheGameRunsFromAnyFolder) {
    TempDir tmp;
    const fs::path prefix = tmp / "prefix";
    const fs::path buildDir = fs::path(gameBinary()).parent_path();
    const CommandResult installed = runCommand("cmake --install " + quoted(buildDir.string()) + " --prefix " +
                                               quoted(prefix.string()) + " 2>&1");
    ASSERT_EQ(installed.status, 0) << installed.out;

    const fs::path game = prefix / "bin" / "wrenlow-snake";
    EXPECT_TRUE(fs::is_regular_file(game));
    for (const auto& picture : fs::directory_iterator(fs::path(ZOZI_SOURCE_DIR) / "assets"))
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/wrenlow-snake/assets" / picture.path().filename()))
            << picture.path().filename();
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/wrenlow-snake/config/services.json"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/scalable/apps/wrenlow-snake.svg"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/256x256/apps/wrenlow-snake.png"));
    const fs::path entry = prefix / "share/applications/wrenlow-snake.desktop";
    const std::string desktop = readFile(entry);
    EXPECT_NE(desktop.find("\nExec=wrenlow-snake\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=wrenlow-snake\n"), std::string::npos) << desktop;
    if (havePrograms({"desktop-file-validate"})) {
        const CommandResult valid = runCommand("desktop-file-validate " + quoted(entry.string()) + " 2>&1");
        EXPECT_EQ(valid.status, 0) << valid.out;
    }

    // The installed game in a folder that has nothing of the game in it draws what the build tree's
    // draws; a bare copy of the binary, with no pictures to find, says so and stops.
    const Menu reference = menuOf(gameBinary(), tmp, "build-tree", buildDir);
    const Menu fromInstall = menuOf(game.string(), tmp, "installed", tmp / "elsewhere");
    ASSERT_EQ(reference.run.status, 0) << reference.run.out;
    ASSERT_EQ(fromInstall.run.status, 0) << fromInstall.run.out;
    ASSERT_TRUE(reference.shot && fromInstall.shot);
    EXPECT_LT(meanDifference(*reference.shot, *fromInstall.shot), 0.5);

    fs::create_directories(tmp / "bare");
    fs::copy_file(game, tmp / "bare" / "wrenlow-snake");
    const Menu bare = menuOf((tmp / "bare" / "wrenlow-snake").string(), tmp, "bare", tmp / "elsewhere");
    EXPECT_NE(bare.run.status, 0);
    EXPECT_NE(bare.run.out.find("missing picture"), std::string::npos) << bare.run.out;
}

}  // namespace
