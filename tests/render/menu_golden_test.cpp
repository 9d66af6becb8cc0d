// The menu on screens that are not 16:9, drawn by the game binary on the offscreen driver (the
// nickname pill of the native overlay included), and the menu after a match, where the score lines
// stand under the title picture: compared with golden pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "MainData/core/MyZoziPutta.h"
#include "platform/draw/Png.h"
#include "tests/platform/TempDir.h"
#include "tests/render/GameFixture.h"
#include "tests/render/GlTestContext.h"

namespace {

// The menu as a fresh start shows it, a few frames in, at w x h pixels.
draw::Bitmap menuShot(int w, int h) {
    testing_support::TempDir dir;
    const std::string shot = (dir / "menu.png").string();
    const std::string command = std::string(ZOZI_GAME_BINARY) + " --headless --size " + std::to_string(w) +
                                "x" + std::to_string(h) + " --frames 20 --fixed-step 16 --seed 1" +
                                " --data-dir " + dir.path().string() + " --screenshot " + shot +
                                " >/dev/null";
    const int s = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << command;
    auto png = draw::readPng(shot);
    return png ? std::move(*png) : draw::Bitmap{};
}

void keep(const draw::Bitmap& b, const std::string& name) {
    const char* dir = std::getenv("ZOZI_KEEP_SHOTS");
    if (dir && *dir) draw::writePng(b, std::string(dir) + "/" + name);
}

TEST(MenuGolden, FourByThree) {
    const draw::Bitmap b = menuShot(1024, 768);
    ASSERT_EQ(b.width(), 1024);
    keep(b, "menu_1024x768.png");
    EXPECT_EQ(rendertest::compareWithGolden(b, "menu_1024x768.png"), "");
}

TEST(MenuGolden, TwentyOneByNine) {
    const draw::Bitmap b = menuShot(2560, 1080);
    ASSERT_EQ(b.width(), 2560);
    keep(b, "menu_2560x1080.png");
    EXPECT_EQ(rendertest::compareWithGolden(b, "menu_2560x1080.png"), "");
}

// Back on the menu after a death: the small title picture with "Your Score" under it, which covers
// none of its artwork.
TEST(MenuGolden, AfterAMatchTheScoreLinesStandClearOfTheTitle) {
    rendertest::GlTestContext ctx(1024, 768);
    if (!ctx.available()) GTEST_SKIP() << ctx.error();
    rendertest::GameFixture g([] { return std::make_unique<display::GlBackend>(); }, 1024, 768);
    g.host.seed = 5;
    g.frame();
    zozi::MyZoziPutta& c = g.c();
    for (int k = 0; k < 12; ++k) g.frame();
    c.startMatch();
    for (int k = 0; k < 30; ++k) g.frame();
    c.snake->xx = c.grd + c.grd98 + 5;  // over the border: its next step kills it
    c.snake->yy = c.grd;
    for (int k = 0; k < 400 && (c.playing || c.jcfr > 0); ++k) g.frame();
    ASSERT_FALSE(c.playing);
    ASSERT_EQ(c.jcfr, 0);
    draw::Bitmap shot;
    g.renderer().requestReadback([&](const draw::Bitmap& b) { shot = b; });
    g.frame();
    keep(shot, "menu_after_match.png");
    EXPECT_EQ(rendertest::compareWithGolden(shot, "menu_after_match.png"), "");
}

}  // namespace
