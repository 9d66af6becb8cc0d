// The player's own snake online runs ahead of the snapshots: it answers its inputs in the frame they are
// made, keeps the inputs the server has not applied yet when a snapshot comes, and a snapshot that
// disagrees with it is blended in, never snapped to. The server here is a script that moves the
// snake as the arena would and answers with the inputs it "applied".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "MainData/online/Prediction.h"
#include "tests/online/OnlineFixture.h"
#include "world/Angles.h"

namespace {

using namespace onlinetest;

constexpr double kTickMs = 1000.0 / 60;

// Welcomed, with a snapshot every other frame from a server whose view holds the player's snake alone,
// a straight snake of six points at (x, 6000 + side) moving right at its base speed.
struct Predicted : Game {
    SnapshotWriter snaps;
    double start_ms = 0;
    double side = 0;       // where the server has the snake across its way
    double heading = 0;    // the server's heading of the snake
    uint16_t applied = 0;  // the input the server names as applied
    double step = 0;       // the snake's base speed: world units a tick

    // The Welcome comes `roundTripMs` after the Hello: the game's first measure of the round trip.
    explicit Predicted(double roundTripMs = 0) {
        rt.fakeSockets.script = [](FakeArena& a) { a.connect(); };
        pressMultiPlayer();
        frames(2);
        arena().message(net::encode(welcome()), now() + roundTripMs);
        until([&] { return phase() == zozi::OnlineMatch::Phase::Playing; });
        start_ms = now();
        send();
        until([&] { return c().jcfr >= 1 && c().snake; });
        step = c().snake->normal_speed * welcome().world.frames_per_tick / 4;
    }
    uint32_t tickNow() const { return 100 + static_cast<uint32_t>((now() - start_ms) / kTickMs); }
    void send() {
        net::View v;
        v.tick = tickNow();
        v.input = applied;
        const double x = 6000 + (v.tick - 100) * step;
        v.snakes.push_back(snakeAt(kMe, x, 6000 + side, heading, 6, 3, "Me"));
        arena().message(snaps.next(v), now());
    }
    // n frames, a snapshot every other one; `each` sees every frame.
    template <typename F>
    void play(int n, F each) {
        for (int i = 0; i < n; ++i) {
            if (i % 2 == 0) send();
            frames(1);
            each();
        }
    }
    void play(int n) {
        play(n, [] {});
    }
    const zozi::MyZozi& me() { return *c().snake; }
};

TEST(OwnSnake, AnswersAnInputInTheFrameItIsMade) {
    Predicted g;
    g.play(20);
    const Number before = g.me().ang;
    EXPECT_NEAR(before, 0, 0.01);  // straight, as the server has it
    g.rt.inner.stage().dispatchKey({.name = "Right", .down = true});
    g.frames(1);
    // The turn is under way in this very frame, the short way toward the wish (down the screen).
    const Number turned = zozi::angleDiff(g.me().ang, before);
    EXPECT_GT(turned, 0.005);
    EXPECT_LT(turned, 0.2);
    EXPECT_FALSE(g.arena().sentOf<net::Input>().empty());
}

TEST(OwnSnake, KeepsTheInputsTheServerHasNotAppliedWhenASnapshotComes) {
    Predicted g(150);
    g.play(20);
    g.rt.inner.stage().dispatchKey({.name = "Right", .down = true});
    // The server has not had the inputs yet: its snapshots still show the snake going straight and
    // name none of them. Each snapshot's head is stepped on from there with the inputs: the drawn
    // snake stays the round trip's turn ahead of the server's (a head that took the snapshot as it
    // is would be back to a tick's turn).
    int frame = 0;
    g.play(16, [&] {
        if (++frame > 6) EXPECT_GT(zozi::angleDiff(g.me().ang, 0), 0.1) << "frame " << frame;
    });
    EXPECT_GT(g.arena().sentOf<net::Input>().size(), 8u);
    // Started again from each snapshot, the head lands where it was drawn but for the turn the server
    // has not made (taken as it is, each snapshot would put it the round trip's way back).
    EXPECT_LT(g.c().own_prediction->meanCorrection(), 0.5);
    EXPECT_LT(g.c().own_prediction->largestCorrection(), 3);
}

TEST(OwnSnake, ASnapshotThatDisagreesIsBlendedInWithoutASnap) {
    Predicted g;
    g.play(30);
    // The server has the snake 30 units off its predicted way (a misprediction, e.g. an input that
    // reached the world a few ticks late on a long turn).
    g.side = 30;
    Number px = g.me().xx, py = g.me().yy, most = 0;
    const Number per_frame = g.step * 16 / kTickMs;
    g.play(120, [&] {
        most = std::max(most, std::hypot(g.me().xx - px, g.me().yy - py) / per_frame);
        px = g.me().xx;
        py = g.me().yy;
    });
    EXPECT_LT(most, 1.6);   // never more than half its speed again
    EXPECT_GT(most, 1.05);  // the correction was taken in over those frames
    EXPECT_NEAR(g.me().yy, 6030, 0.5);
    const zozi::Prediction& p = *g.c().own_prediction;
    EXPECT_NEAR(p.largestCorrection(), 30, 1);
    EXPECT_LT(p.meanCorrection(), 2);  // one snapshot of 75 disagreed
}

}  // namespace
