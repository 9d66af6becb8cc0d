// The game binary's picture and GPU figures: --screenshot on the offscreen driver and the renderer's
// fields of --stats.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/draw/Png.h"
#include "tests/platform/TempDir.h"

namespace {

std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int s = pclose(p);
    status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

}  // namespace

TEST(GameBinaryDisplay, HeadlessScreenshotAndRendererFigures) {
    testing_support::TempDir dir;
    const std::string shot = (dir / "last.png").string();
    int status = -1;
    const std::string out =
        run(std::string(ZOZI_GAME_BINARY) + " --headless --size 320x200 --frames 12 --fixed-step 16" +
                " --data-dir " + dir.path().string() + " --screenshot " + shot + " --stats",
            status);
    ASSERT_EQ(status, 0) << out;
    const auto png = draw::readPng(shot);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 320);
    EXPECT_EQ(png->height(), 200);
    EXPECT_EQ(png->getPixel32(0, 0) >> 24, 0xFFu);  // the window is opaque

    const auto stats = nlohmann::json::parse(out.substr(out.rfind('{')));
    for (const char* field : {"draw_calls_median", "draw_calls_max", "quads_median", "upload_bytes_median",
                              "submit_ms_median", "submit_ms_p99"})
        EXPECT_TRUE(stats.contains(field)) << field;

    // A screenshot that cannot be written fails the run, after the run.
    run(std::string(ZOZI_GAME_BINARY) + " --headless --frames 2 --data-dir " + dir.path().string() +
            " --screenshot " + (dir / "no" / "dir.png").string() + " 2>/dev/null",
        status);
    EXPECT_EQ(status, 1);
}
