// The online match's cards: the game-over card and its story after a kill and after the border, the
// camera on the killer while the world goes on, "Play Again"; the "Leave match?" card; the notice of
// a stalled line and the drawn moment's catch-up when the snapshots come back; the HUD's kills,
// players and round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/display/QuadBatch.h"
#include "platform/draw/Png.h"
#include "tests/online/OnlineFixture.h"
#include "tests/render/GlTestContext.h"
#include "world/Angles.h"

namespace {

using namespace onlinetest;
using Phase = zozi::OnlineMatch::Phase;

constexpr uint32_t kOther = 42;
constexpr double kTickMs = 1000.0 / 60;

// The player at (6000, 6000) heading right, the other 300 units right of it running down the screen.
net::View scene(uint32_t tick, double otherY = 6000, bool withMe = true) {
    net::View v;
    v.tick = tick;
    if (withMe) v.snakes.push_back(snakeAt(kMe, 6000, 6000, 0, 6, 3, "Me"));
    v.snakes.push_back(snakeAt(kOther, 6300, otherY, zozi::kPi / 2, 20, 11, "Other"));
    return v;
}

struct Joined : Game {
    SnapshotWriter snaps;
    double first_ms = 0;  // when the first snapshot, of tick 100, came
    explicit Joined(std::function<std::unique_ptr<display::GpuBackend>()> gpu = nullptr)
        : Game(true, "ws://127.0.0.1:9/", 1280, 720, std::move(gpu)) {
        rt.fakeSockets.script = [](FakeArena& a) { a.connect(); };
        pressMultiPlayer();
        frames(2);
        first_ms = now();
        arena().message(net::encode(welcome()), now());
        arena().message(snaps.next(scene(100)), now());
        until([&] { return c().jcfr >= 1 && c().snake; });
    }
    // The server's tick at a platform time, as a server on a line without delay has it.
    uint32_t tickAt(double ms) const {
        return 100 + static_cast<uint32_t>(std::lround((ms - first_ms) / kTickMs));
    }
    // Snapshots from now on, one every two ticks for `ms`, the other moving down at `speed` units
    // a ms from `y`; `withMe` false once the player's snake is gone.
    void feed(double ms, double y, double speed, bool withMe) {
        const double t0 = now();
        for (double t = 2 * kTickMs; t <= ms; t += 2 * kTickMs)
            arena().message(snaps.next(scene(tickAt(t0 + t), y + speed * t, withMe)), t0 + t);
    }
    void board(uint32_t rank, uint32_t kills = 0, uint32_t players = 2) {
        net::Leaderboard lb;
        lb.top = {{"Other", 300}, {"Me", 120}};
        lb.rank = rank;
        lb.snakes = 20;
        lb.score = 120;
        lb.players = players;
        lb.kills = kills;
        arena().message(net::encode(lb), now());
        frames(1);
    }
    void key(const char* name) {
        rt.inner.stage().dispatchKey({.name = name, .down = true});
        rt.inner.stage().dispatchKey({.name = name, .down = false});
        frames(1);
    }
};

struct Ending {
    const char* name;
    net::Death death;
    std::vector<std::string> lines;
    bool followsKiller;
};

class OnlineDeathCard : public testing::TestWithParam<Ending> {};

TEST_P(OnlineDeathCard, TellsTheLifeWhileTheWorldGoesOnThenTheMenuComes) {
    const Ending& e = GetParam();
    Joined g;
    auto& c = g.c();
    // Boards over the life: the best rank is the best of them, not the last.
    g.board(5);
    g.board(2, 1);
    g.board(3, 2);
    g.arena().message(net::encode(e.death), g.now());
    // The world goes on after the death: the other runs down the screen, the player is gone.
    g.feed(3000, 6000, 0.2, false);
    g.frames(2);
    ASSERT_EQ(g.phase(), Phase::Watching);
    EXPECT_TRUE(c.death_card);
    EXPECT_EQ(c.online_card_lines, e.lines);
    EXPECT_TRUE(c.againbtn.holder && c.againbtn.holder->visible && !c.againbtn.disabled);
    EXPECT_EQ(c.final_score, e.death.score);
    EXPECT_TRUE(g.rt.shownAlerts().empty());

    g.frames(120);  // two seconds of the card
    EXPECT_TRUE(c.death_card);
    const zozi::MyZozi& other = *c.online_snakes.at(kOther);
    EXPECT_GT(other.yy, 6200) << "the world moved on";
    if (e.followsKiller) {
        EXPECT_NEAR(c.view_xx, other.xx, 1e-9);
        EXPECT_NEAR(c.view_yy, other.yy, 1e-9);
    } else {
        // Where the head was drawn last (predicted a little ahead of the server's 6000, 6000).
        ASSERT_TRUE(c.snake);
        EXPECT_NEAR(c.view_xx, c.snake->xx, 0.5);
        EXPECT_NEAR(c.view_yy, c.snake->yy, 0.5);
        EXPECT_NEAR(c.snake->xx, 6000, 100);
        EXPECT_NEAR(c.snake->yy, 6000, 100);
    }
    EXPECT_FALSE(g.arena().client_closed);

    // After the card's time the menu comes back, and with it the connection closes.
    ASSERT_TRUE(g.until([&] { return !c.death_card; }, 400));
    ASSERT_TRUE(g.until([&] { return !c.playing && c.jcfr <= 0; }, 400));
    EXPECT_TRUE(g.arena().client_closed);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, OnlineDeathCard,
    testing::Values(
        Ending{"EatenByAnother",
               {.killer = kOther,
                .score = 345,
                .kills = 2,
                .length = 31,
                .ticks = 83 * 60,
                .killer_name = "Other"},
               {"Eaten by Other", "Score: 345    Length: 31", "Best rank: 2    Kills: 2", "Time alive: 1:23"},
               true},
        Ending{
            "IntoTheBorder",
            {.killer = 0, .score = 12, .kills = 0, .length = 9, .ticks = 5 * 60, .killer_name = ""},
            {"Ran into the border", "Score: 12    Length: 9", "Best rank: 2    Kills: 0", "Time alive: 0:05"},
            false}),
    [](const testing::TestParamInfo<Ending>& i) { return std::string(i.param.name); });

TEST(OnlineDeathCard, PlayAgainJoinsAtOnceAndTheMenuStaysAway) {
    Joined g;
    auto& c = g.c();
    g.arena().message(net::encode(net::Death{.killer = kOther, .score = 50, .killer_name = "Other"}),
                      g.now());
    g.frames(30);
    ASSERT_TRUE(c.death_card);
    c.againbtn.clicked();
    EXPECT_TRUE(g.arena(0).client_closed);
    ASSERT_EQ(g.rt.fakeSockets.opened.size(), 2u);
    g.frames(2);
    EXPECT_EQ(g.arena(1).sentOf<net::Hello>().size(), 1u);
    EXPECT_FALSE(c.death_card);
    EXPECT_FALSE(c.login_layer->visible);
    g.arena(1).message(net::encode(welcome()), g.now());
    SnapshotWriter second;
    g.arena(1).message(second.next(scene(900)), g.now());
    g.frames(3);
    EXPECT_EQ(g.phase(), Phase::Playing);
    EXPECT_TRUE(c.playing);
    EXPECT_EQ(c.jcfr, 1);  // straight into the match, no fade of a menu that never showed
    EXPECT_FALSE(c.login_layer->visible);
    ASSERT_TRUE(c.snake);
    EXPECT_FALSE(c.snake->dead);
    EXPECT_FALSE(g.arena(1).client_closed) << "the new connection stays";
}

TEST(OnlineLeaveCard, EscAsksTheWorldGoesOnAndLeavingClosesNormally) {
    Joined g;
    auto& c = g.c();
    g.feed(6000, 6000, 0.1, true);
    g.frames(10);
    const double heading = c.snake->wang;
    g.key("Escape");
    EXPECT_TRUE(c.leave_card);
    EXPECT_EQ(c.online_card_lines, std::vector<std::string>{"Leave match?"});
    EXPECT_FALSE(c.leavebtn.disabled);
    EXPECT_FALSE(c.staybtn.disabled);

    // Under the card the world moves and the snake keeps its heading, whatever the keys say.
    const double y0 = c.online_snakes.at(kOther)->yy;
    const size_t inputs = g.arena().sentOf<net::Input>().size();
    g.rt.inner.stage().dispatchKey({.name = "Right", .down = true});
    g.frames(30);
    g.rt.inner.stage().dispatchKey({.name = "Right", .down = false});
    EXPECT_GT(c.online_snakes.at(kOther)->yy, y0 + 20);
    EXPECT_EQ(c.snake->wang, heading);
    EXPECT_EQ(g.arena().sentOf<net::Input>().size(), inputs);

    // P (or Esc) again, or "Stay", goes on.
    g.key("P");
    EXPECT_FALSE(c.leave_card);
    g.key("P");
    ASSERT_TRUE(c.leave_card);
    c.staybtn.clicked();
    g.frames(1);
    EXPECT_FALSE(c.leave_card);

    g.key("Escape");
    ASSERT_TRUE(c.leave_card);
    c.leavebtn.clicked();
    g.frames(1);
    EXPECT_TRUE(g.arena().client_closed);
    EXPECT_EQ(g.phase(), Phase::Ended);
    EXPECT_FALSE(c.leave_card);
    ASSERT_TRUE(g.until([&] { return !c.playing && c.jcfr <= 0 && c.login_layer->alpha >= 1; }, 400));
    EXPECT_TRUE(g.rt.shownAlerts().empty());
    EXPECT_EQ(c.getSo("best_score"), "") << "leaving is no game over";
    EXPECT_FALSE(c.playbtn.disabled);
}

TEST(OnlineHud, KillsPlayersAndTheRoundTripUnderTheScore) {
    Joined g;
    auto& c = g.c();
    const int before = c.length_batch->numQuads();
    g.board(2, 3, 4);
    EXPECT_EQ(c.online_kills, 3);
    EXPECT_EQ(c.online->board().players, 4u);
    // Pings go out about once a second; a Pong 80 ms after its Ping is a round trip of 80 ms.
    const size_t sent = g.arena().sentOf<net::Ping>().size();
    ASSERT_GE(sent, 1u);
    ASSERT_TRUE(g.until([&] { return g.arena().sentOf<net::Ping>().size() > sent; }, 80));
    const auto pings = g.arena().sentOf<net::Ping>();
    g.arena().message(net::encode(net::Pong{pings.back().stamp}), g.now() + 80);
    ASSERT_TRUE(g.until([&] { return c.online->pingMs() >= 0; }, 20));
    EXPECT_NEAR(c.online->pingMs(), 80, 16);
    g.board(2, 3, 4);
    // "Kills: 3" and "4 players online   Ping: 80 ms" beside the score and rank: more glyphs.
    EXPECT_GT(c.length_batch->numQuads(), before + 2 * 2 * 30);
    g.frames(130);
    EXPECT_GE(g.arena().sentOf<net::Ping>().size(), pings.size() + 2);
}

// The other runs down the screen at `speed`; the line holds every snapshot from 1 s in for `holdMs`
// and then lets them through at once, as a stalled TCP connection does.
struct StallRun {
    std::vector<double> steps;  // the drawn head's movement in each frame
    std::vector<bool> notice;   // the notice showed
    std::vector<double> lag;    // newest snapshot held minus the drawn moment
    std::vector<double> at;     // the platform time of each frame
    double releasedAt = 0;
};

StallRun heldLine(double speed, double holdMs) {
    Joined g;
    auto& c = g.c();
    const double t0 = g.now(), holdFrom = t0 + 1000, holdTo = holdFrom + holdMs;
    for (double t = 2 * kTickMs; t <= holdMs + 3000; t += 2 * kTickMs) {
        const double due = t0 + t;
        g.arena().message(g.snaps.next(scene(g.tickAt(due), 6000 + speed * t)),
                          due >= holdFrom && due < holdTo ? holdTo : due);
    }
    StallRun r;
    r.releasedAt = holdTo;
    double last = c.online_snakes.at(kOther)->yy;
    while (g.now() < t0 + holdMs + 3300) {
        g.frames(1);
        const double y = c.online_snakes.at(kOther)->yy;
        r.steps.push_back(y - last);
        last = y;
        r.notice.push_back(c.online_notice_batch->visible);
        r.lag.push_back(c.online->buffer().back().ms - c.online->renderMs());
        r.at.push_back(g.now());
    }
    EXPECT_NEAR(last, 6000 + speed * (holdMs + 3000), 1) << "it got to the last snapshot's place";
    return r;
}

TEST(OnlineStall, SaidAfterHalfASecondAndCaughtUpWithinHalfASecondNeverFastLonger) {
    const double speed = 0.2;
    const StallRun r = heldLine(speed, 2000);
    const double holdFrom = r.releasedAt - 2000;
    // From a while before the hold: the join's own wait for the first snapshots is over by then.
    const double from = holdFrom - 300;
    double noticeFrom = -1, noticeTo = -1, fastFrom = -1, fastTo = -1, caughtUp = -1;
    for (size_t i = 0; i < r.steps.size(); ++i) {
        EXPECT_GE(r.steps[i], -1e-9) << "frame " << i;
        if (r.at[i] < from) continue;
        if (r.notice[i] && noticeFrom < 0) noticeFrom = r.at[i];
        if (r.notice[i]) noticeTo = r.at[i];
        if (r.steps[i] > 1.2 * speed * 16 + 1e-6) {
            if (fastFrom < 0) fastFrom = r.at[i];
            fastTo = r.at[i];
        }
        if (r.at[i] > r.releasedAt && caughtUp < 0 && r.lag[i] <= zozi::OnlineMatch::kBufferMs + 40)
            caughtUp = r.at[i];
    }
    // The last snapshot before the hold came up to 33 ms before it; the notice 500 ms after that.
    ASSERT_GT(noticeFrom, 0);
    EXPECT_GE(noticeFrom, holdFrom - 34 + 500);
    EXPECT_LE(noticeFrom, holdFrom + 500 + 16);
    EXPECT_LT(noticeTo, r.releasedAt + 16) << "it goes when the snapshots come";
    // Fast only after the release, and for at most half a second.
    ASSERT_GT(fastFrom, 0) << "the drawn moment ran to catch up";
    EXPECT_GE(fastFrom, r.releasedAt);
    EXPECT_LE(fastTo - fastFrom, 500);
    ASSERT_GT(caughtUp, 0);
    EXPECT_LE(caughtUp - r.releasedAt, 500 + 16);
}

// The cards and the HUD through the GL renderer: the white buttons where the layout puts them, the
// dark panel behind the lines, the world still drawn around it. ZOZI_KEEP_SHOTS=DIR keeps the pictures.
TEST(OnlineScreen, TheCardsAndTheHudAsDrawn) {
    rendertest::GlTestContext ctx{1280, 720};
    if (!ctx.available()) GTEST_SKIP() << ctx.error();
    Joined g([] { return std::make_unique<display::GlBackend>(); });
    auto& c = g.c();
    auto shoot = [&](const char* name) {
        draw::Bitmap shot;
        c.renderer->requestReadback([&shot](const draw::Bitmap& b) { shot = b; });
        g.frames(1);
        if (const char* keep = std::getenv("ZOZI_KEEP_SHOTS"); keep && *keep)
            draw::writePng(shot, std::string(keep) + "/" + name + ".png");
        return shot;
    };
    auto brightness = [](uint32_t argb) {
        return std::max({(argb >> 16) & 255, (argb >> 8) & 255, argb & 255});
    };
    // A button on the screen, above its label, in pixels.
    auto at = [&](const zozi::MyZoziBtn& b, const draw::Bitmap& shot) {
        const Number k = c.force_game_scale;
        return shot.getPixel32(static_cast<int>((c.mww2 + b.holder->x) / k),
                               static_cast<int>((c.mhh2 + b.holder->y - 22) / k));
    };
    // (The fake's messages come in the order given: each board or death after the snapshots before it.)
    g.feed(1500, 6000, 0.15, true);
    g.board(3, 2, 5);
    ASSERT_TRUE(g.until([&] { return g.arena().pending.empty(); }, 200));
    const size_t pinged = g.arena().sentOf<net::Ping>().size();
    ASSERT_TRUE(g.until([&] { return g.arena().sentOf<net::Ping>().size() > pinged; }, 80));
    g.arena().message(net::encode(net::Pong{g.arena().sentOf<net::Ping>().back().stamp}), g.now() + 40);
    g.board(3, 2, 5);
    g.feed(3000, 6000 + 0.15 * 1500, 0.15, true);
    g.frames(20);
    const draw::Bitmap hud = shoot("online_hud");
    // "Kills: 2" under the score at the top left: white glyphs somewhere in its band.
    const Number k = c.force_game_scale;
    uint32_t brightest = 0;
    for (int x = 0; x < static_cast<int>(90 / k); ++x)
        for (int y = static_cast<int>(28 / k); y < static_cast<int>(44 / k); ++y)
            brightest = std::max(brightest, brightness(hud.getPixel32(x, y)));
    EXPECT_GT(brightest, 180u);

    g.key("Escape");
    const draw::Bitmap leave = shoot("online_leave_card");
    EXPECT_GT(brightness(at(c.leavebtn, leave)), 200u);
    EXPECT_GT(brightness(at(c.staybtn, leave)), 200u);
    g.key("Escape");

    ASSERT_TRUE(g.until([&] { return g.arena().pending.empty(); }, 300));
    g.arena().message(net::encode(net::Death{.killer = kOther,
                                             .score = 345,
                                             .kills = 2,
                                             .length = 31,
                                             .ticks = 83 * 60,
                                             .killer_name = "Other"}),
                      g.now());
    g.feed(1000, 6000 + 0.15 * 4500, 0.15, false);
    g.frames(30);
    const draw::Bitmap card = shoot("online_death_card");
    EXPECT_GT(brightness(at(c.againbtn, card)), 200u);
    // The panel darkens the world under the lines, beside them; the killer's head, at the centre
    // where the camera holds it, is left clear.
    const uint32_t panel =
        card.getPixel32(static_cast<int>((c.mww2 + 190) / k), static_cast<int>((c.mhh2 - 130) / k));
    EXPECT_LT(brightness(panel), 70u);
    ASSERT_TRUE(c.watch_snake);
    EXPECT_GT(brightness(card.getPixel32(static_cast<int>(c.mww2 / k), static_cast<int>(c.mhh2 / k))), 120u);
}

// Every skin's name reads on the dark floor: the name's own colour is at least 4.5 times the floor's
// contrast (the floor's lighter tiles, #1D222B), and a dark outline stands around it.
double linear(double c) {
    c /= 255;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(double r, double g, double b) {
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

TEST(OnlineNames, EverySkinsNameReadsOnTheDarkFloor) {
    Joined g;
    auto& c = g.c();
    const double floor = luminance(0x1D, 0x22, 0x2B);
    c.snake->nick.clear();  // the player's own label would come first in the batch
    std::vector<int> skins;
    for (int s = 0; s <= 39; ++s) skins.push_back(s);
    skins.push_back(42);
    for (int skin : skins) {
        SCOPED_TRACE(testing::Message() << "skin " << skin);
        net::View v;
        v.tick = g.tickAt(g.now());
        v.snakes.push_back(snakeAt(kMe, 6000, 6000, 0, 6, 3, ""));  // no name of its own: one label
        v.snakes.push_back(snakeAt(100 + static_cast<uint32_t>(skin), 6150, 6000, zozi::kPi / 2, 10,
                                   static_cast<uint8_t>(skin), "Wren"));
        g.arena().message(g.snaps.next(v), g.now());
        g.frames(40);  // the new snake fades in, its name with it (the one before fades out)
        double best = 0;
        int dark = 0, lit = 0;
        // The newest snake's label is the batch's first: "Wren", four glyphs, each drawn twice over,
        // the outline's four copies first.
        const auto all = c.snake_batch->vertices();
        ASSERT_GE(all.size(), 4u * 4 * 2 * 5);
        for (const display::Vertex& x : all.first(4 * 4 * 2 * 5)) {
            const double a = (x.rgba >> 24) / 255.0;
            if (a < 0.3) continue;
            const double r = (x.rgba & 255) / a, gr = (x.rgba >> 8 & 255) / a, b = (x.rgba >> 16 & 255) / a;
            if (r + gr + b < 3) {
                ++dark;
                continue;
            }
            ++lit;
            best = std::max(best, luminance(r, gr, b));
        }
        ASSERT_GT(lit, 0) << "the name was drawn";
        EXPECT_GE((best + 0.05) / (floor + 0.05), 4.5);
        EXPECT_GE(dark, 4 * lit) << "the outline: four dark copies of each glyph";
    }
}

}  // namespace
