// A headless client on --fixed-step runs its frames as fast as the machine does, so its game clock
// runs ahead of the wall. The server meters inputs by its own clock: the client's must go out by the
// wall's, or the server closes it for inputs above the frame rate.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"

namespace {

using nlohmann::json;

TEST(FixedStepClient, AClientFasterThanRealTimeStaysConnected) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    testing_support::TempDir dir;
    netarena::Server server(dir.path(), {"--bots", "0", "--seed", "5", "--spawn-radius", "0"});
    ASSERT_TRUE(server.listening());
    // A finger held down and dragged from one side of the snake to the other every frame: every
    // frame has a new heading to send, as many as the client's limit lets out.
    std::string script = netarena::clickAt(90, netarena::multiplayerButton(640, 360)) + "400 down 0 320 60\n";
    for (int f = 401; f < 3000; ++f)
        script += std::to_string(f) + (f % 2 ? " move 0 120 100\n" : " move 0 520 260\n");
    netarena::GameClient c(dir.path(), "c", {.server = server.url(), .script = script, .fixedStepMs = 50});
    ASSERT_TRUE(
        c.waitFor("the client to play", [](const json& s) { return s.value("online", "") == "playing"; }));

    // Watch a bounded stretch of the match, the drag included: to frame 1000, 50 s of game time.
    const auto wallStart = std::chrono::steady_clock::now();
    const int64_t from = c.last()["frame"].get<int64_t>();
    const bool stayed = c.waitFor("frame 1000 of the match", [&](const json& s) {
        return s.value("online", "") != "playing" || s["frame"].get<int64_t>() >= 1000;
    });
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    ASSERT_TRUE(stayed);
    EXPECT_EQ(c.last().value("online", ""), "playing")
        << "the server closed the client: " << c.last().dump() << "\n"
        << c.process().output();
    EXPECT_EQ(c.last().value("message", ""), "");
    // The point of the test: the game's clock ran well ahead of the wall meanwhile.
    EXPECT_GT((1000 - from) * 50.0, 1.5 * wallMs)
        << "the client ran no faster than real time (" << wallMs << " ms)";
}

}  // namespace
