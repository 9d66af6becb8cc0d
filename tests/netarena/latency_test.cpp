// An online match over a slow link: the server in one network namespace, a headless client in
// another, about 150 ms round trip with 20 ms of jitter between them (tests/netarena/delayed-link).
// The client must keep drawing every frame at a regular pace, and the remote snake it draws must move
// smoothly: never more in one frame than twice its speed allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"

namespace {

using netarena::DelayedLink;
using nlohmann::json;

// The slowest a snake moves, in world units per ms of the drawn clock: the base speed, 4.25 units a
// frame unit over 4, a frame unit being 8 ms of a match that runs 1.3 times as fast.
constexpr double kSlowestSpeed = 4.25 / 4 / 8 * 1.3;
// A step that moves nothing stands for half a world unit of rounding.
constexpr double kRoundingSlack = 0.5;
// Half the window, in ms of the client's clock, over which a snake's own speed is taken (its median
// movement per ms): a boost takes about half a second to come on, so the window follows it.
constexpr double kSpeedWindowMs = 300;
// No frame may take longer than a round trip of the link: a client that waited on the network once
// would show a step at least that long.
constexpr double kLongestStepMs = 150;

struct Frame {
    int64_t frame = 0;
    double clock = 0;  // the game clock of the frame
    int64_t remote = 0;
    double x = 0, y = 0;
    double online = 0;  // the platform time the drawn moment moved on at, read later in the frame
};

// The frames of a state log from the first one that plays online, added to `frames` as the log grows.
void addPlayingFrames(const std::vector<json>& log, std::vector<Frame>& frames) {
    for (const json& s : log) {
        if (frames.empty() && s.value("online", "") != "playing") continue;
        frames.push_back({s.value("frame", int64_t{0}), s.value("clock_ms", 0.0),
                          s.value("remote_id", int64_t{0}), s.value("remote_x", 0.0),
                          s.value("remote_y", 0.0), s.value("online_ms", 0.0)});
    }
}

// Frames in which the remote snake's drawn head moved more than twice its speed allows, as text;
// `pairs` counts the steps that could be judged (the same remote snake in both frames), `worst` is the
// largest step as a multiple of the snake's speed. A frame's time is the one its drawn moment moved
// on by: the work of the frame before that reading varies, so the game clock's step of a fast frame
// can be a fraction of it.
std::vector<std::string> headJumps(const std::vector<Frame>& f, int* pairs = nullptr,
                                   double* worst = nullptr) {
    struct Step {
        size_t at;
        double dt, distance;
    };
    std::vector<Step> steps;
    for (size_t i = 1; i < f.size(); ++i) {
        const double dt = f[i].online - f[i - 1].online;
        if (f[i].remote == 0 || f[i].remote != f[i - 1].remote || dt <= 0) continue;
        steps.push_back({i, dt, std::hypot(f[i].x - f[i - 1].x, f[i].y - f[i - 1].y)});
    }
    if (pairs) *pairs = static_cast<int>(steps.size());
    std::vector<std::string> jumps;
    for (size_t k = 0; k < steps.size(); ++k) {
        // The snake's speed around this step: the median over the same snake's steps in the window.
        std::vector<double> around;
        const Frame& here = f[steps[k].at];
        for (const Step& s : steps) {
            const Frame& there = f[s.at];
            if (there.remote == here.remote && std::abs(there.online - here.online) <= kSpeedWindowMs)
                around.push_back(s.distance / s.dt);
        }
        std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
        const double speed = std::max(kSlowestSpeed, around[around.size() / 2]);
        if (worst) *worst = std::max(*worst, (steps[k].distance - kRoundingSlack) / (speed * steps[k].dt));
        if (steps[k].distance > 2 * speed * steps[k].dt + kRoundingSlack) {
            std::ostringstream text;
            text << "frame " << here.frame << ": snake " << here.remote << " moved " << steps[k].distance
                 << " units in " << steps[k].dt << " ms at a speed of " << speed << " units/ms; around it:";
            for (size_t j = k < 4 ? 0 : k - 4; j < std::min(steps.size(), k + 5); ++j)
                text << " [" << f[steps[j].at].frame << ": " << steps[j].distance << " in " << steps[j].dt
                     << "]";
            jumps.push_back(text.str());
        }
    }
    return jumps;
}

// Frames that were missing from the log or took longer than kLongestStepMs, as text.
std::vector<std::string> irregularFrames(const std::vector<Frame>& f) {
    std::vector<std::string> bad;
    for (size_t i = 1; i < f.size(); ++i) {
        if (f[i].frame != f[i - 1].frame + 1)
            bad.push_back("frame " + std::to_string(f[i - 1].frame) + " is followed by " +
                          std::to_string(f[i].frame));
        else if (f[i].clock - f[i - 1].clock > kLongestStepMs)
            bad.push_back("frame " + std::to_string(f[i].frame) + " took " +
                          std::to_string(f[i].clock - f[i - 1].clock) + " ms");
    }
    return bad;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p / 100 * v.size()))];
}

// A remote snake moving at `speed` units/ms to the right, one frame every `dt` ms.
std::vector<Frame> track(int n, double dt, double speed, int64_t remote = 7) {
    std::vector<Frame> f;
    for (int i = 0; i < n; ++i) f.push_back({i, i * dt, remote, 1000 + i * dt * speed, 500, i * dt + 3});
    return f;
}

TEST(LatencyChecks, FindJumpsAndStallsButNotSmoothMotion) {
    // Smooth, at base speed and at boost speed, with irregular frames and a boost coming on.
    std::vector<Frame> uneven = track(200, 16, 0.2);
    for (size_t i = 1; i < uneven.size(); ++i) {
        const double dt = i % 3 == 0 ? 30 : 8;
        uneven[i].clock = uneven[i - 1].clock + dt;
        uneven[i].online = uneven[i].clock + 3;
        const double speed = std::min(0.49, 0.2 + 0.0006 * uneven[i].clock);
        uneven[i].x = uneven[i - 1].x + speed * dt;
    }
    // A drawn clock running half as fast again to refill its buffer is still within twice the speed.
    std::vector<Frame> catchingUp = track(100, 16, 0.2);
    for (size_t i = 50; i < 60; ++i)
        for (size_t j = i; j < catchingUp.size(); ++j) catchingUp[j].x += 0.5 * 0.2 * 16;
    // A new nearest snake elsewhere is not a jump.
    std::vector<Frame> switched = track(100, 16, 0.2);
    for (size_t i = 50; i < switched.size(); ++i)
        switched[i] = {switched[i].frame, switched[i].clock, 9, 5000, 5000, switched[i].online};
    for (const auto& smooth : {track(100, 16, 0.173), track(100, 2, 0.49), uneven, catchingUp, switched})
        EXPECT_TRUE(headJumps(smooth).empty()) << headJumps(smooth).front();

    // Waiting for a snapshot, then snapping to it; and a single frame drawn from a wrong place.
    std::vector<Frame> snapped = track(100, 16, 0.2);
    for (size_t i = 40; i < 46; ++i) snapped[i].x = snapped[39].x;
    std::vector<Frame> glitch = track(100, 16, 0.2);
    glitch[70].y += 12;
    EXPECT_EQ(headJumps(snapped).size(), 1u);
    EXPECT_EQ(headJumps(glitch).size(), 2u) << "there and back";

    std::vector<Frame> stalled = track(50, 16, 0.2);
    stalled[20].clock += 200;
    for (size_t i = 21; i < stalled.size(); ++i) stalled[i].clock += 200;
    EXPECT_EQ(irregularFrames(stalled).size(), 1u);
    std::vector<Frame> skipped = track(50, 16, 0.2);
    skipped.erase(skipped.begin() + 10);
    EXPECT_EQ(irregularFrames(skipped).size(), 1u);
    EXPECT_TRUE(irregularFrames(track(50, 16, 0.2)).empty());
}

TEST(Latency, AClientBehindASlowLinkDrawsEveryFrameAndRemoteSnakesMoveSmoothly) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    if (const std::string why = DelayedLink::unavailable(); !why.empty()) GTEST_SKIP() << why;
    testing_support::TempDir dir;
    DelayedLink link("75+10");
    ASSERT_TRUE(link.ok()) << link.error();
    const std::vector<double> rtt = netarena::pingTimes(link, 10);
    ASSERT_FALSE(rtt.empty());
    std::printf("link round trips: min %.1f median %.1f max %.1f ms\n", percentile(rtt, 0),
                percentile(rtt, 50), percentile(rtt, 100));

    // Enough bots that one soon comes into view: they make for the nearest snake. With 200 a remote
    // snake was in view for a few seconds in every twenty, and a run took up to four minutes.
    netarena::Server server(dir.path(),
                            {"--bind", DelayedLink::kServerAddress, "--bots", "500", "--seed", "5"},
                            link.serverSide());
    ASSERT_TRUE(server.listening());
    // The player circles on the spot (Left held) so that it neither reaches the border nor wanders
    // off; after a death (a bot it ran into) "MultiPlayer Game" is pressed again.
    const netarena::Point button = netarena::multiplayerButton(640, 360);
    std::string script = netarena::clickAt(90, button) + "95 key Left down\n";
    for (int64_t frame = 1590; frame < 200000; frame += 1500) script += netarena::clickAt(frame, button);
    netarena::GameClient client(dir.path(), "client",
                                {.server = server.url(), .script = script, .netns = link.clientSide()});
    ASSERT_TRUE(client.waitFor("the match to be played",
                               [](const json& s) { return s.value("online", "") == "playing"; }));
    // Watched until a remote snake has been drawn for 20 seconds of the client's clock in all.
    // The log is read as it grows: a client running free writes hundreds of lines a second.
    double watchedMs = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    std::vector<Frame> frames;
    const auto watch = [&] {
        size_t i = std::max<size_t>(frames.size(), 1);
        addPlayingFrames(client.newStates(), frames);
        for (; i < frames.size(); ++i)
            if (frames[i].remote != 0 && frames[i].remote == frames[i - 1].remote)
                watchedMs += frames[i].clock - frames[i - 1].clock;
    };
    while (watchedMs < 20000 && std::chrono::steady_clock::now() < end && client.process().running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        watch();
    }
    ASSERT_TRUE(client.process().running()) << client.process().output();
    client.process().terminate(20000);
    watch();
    if (const char* keep = std::getenv("ZOZI_NETARENA_LOGS"))
        std::filesystem::copy(
            dir.path(), keep,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ASSERT_GE(watchedMs, 20000) << "no remote snake stayed in view; the client's last state: "
                                << client.state().dump();

    std::vector<double> steps;
    for (size_t i = 1; i < frames.size(); ++i) steps.push_back(frames[i].clock - frames[i - 1].clock);
    int pairs = 0;
    double worst = 0;
    const std::vector<std::string> jumps = headJumps(frames, &pairs, &worst);
    const std::vector<std::string> irregular = irregularFrames(frames);
    std::printf(
        "%zu frames online: step median %.1f p99 %.1f max %.1f ms; %d steps of a remote snake, the largest "
        "%.2f times its speed, %zu jumps\n",
        frames.size(), percentile(steps, 50), percentile(steps, 99), percentile(steps, 100), pairs, worst,
        jumps.size());
    EXPECT_GE(pairs, 500) << "too few frames showed one remote snake twice running to judge its motion";
    EXPECT_TRUE(irregular.empty()) << irregular.size()
                                   << " irregular frames, the first: " << irregular.front();
    EXPECT_TRUE(jumps.empty()) << jumps.size() << " jumps, the first: " << jumps.front();
}

}  // namespace
