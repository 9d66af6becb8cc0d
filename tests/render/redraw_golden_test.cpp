// Whole frames of a match drawn by the real game (its generated art, atlas, text and renderer) through
// the GL ES 2 renderer on the offscreen context, 1280 x 720, from a fixed seed and a fixed step, and
// compared with golden pictures: a match with bots, pellets, a boosting and a dying snake; a snake at
// the world border; a long snake zoomed out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/draw/Png.h"
#include "tests/render/GameFixture.h"
#include "tests/render/GlTestContext.h"
#include "tests/render/MatchLayout.h"
#include "world/Angles.h"

namespace {

using zozi::Int;
using zozi::MyZoziPutta;
using zozi::Number;

constexpr int kW = 1280, kH = 720;

struct GoldenMatch {
    rendertest::GlTestContext ctx{kW, kH};
    std::unique_ptr<rendertest::GameFixture> g;
    MyZoziPutta* c = nullptr;

    bool start(uint64_t seed, bool multiplayer) {
        if (!ctx.available()) return false;
        g = std::make_unique<rendertest::GameFixture>([] { return std::make_unique<display::GlBackend>(); },
                                                      kW, kH);
        g->host.seed = seed;
        g->frame();  // root created: the art, the atlas, the glyphs
        c = &g->c();
        c->seedRandom(seed);
        g->host.DummyMultiplayer = multiplayer;
        c->my_nick = "Wren";
        c->hint_given = true;  // the scenes show the world, not the first match's hint
        c->startMatch();
        rendertest::skipMenuFade(*c);
        return true;
    }

    // Frames of the whole game at a fixed 16 ms step; the player circles gently.
    void run(int frames, Number turn = 0.25) {
        c->external_oef = [this, turn] {
            zozi::MyZozi& sk = *c->snake;
            if (sk.dead) return;
            sk.wang = sk.eang = zozi::normAngle(sk.ang + turn);
            sk.dir = turn > 0 ? 2 : 1;
        };
        for (int k = 0; k < frames; ++k) g->frame();
    }

    // Lays n points behind the head along a curve bending by `bend` per point (falling off as
    // spread / (spread + k) when a spread is given: a spiral), and sizes the snake.
    void grow(zozi::MyZozi& sk, Int n, Number bend, Number spread = 0) {
        for (auto& p : sk.pts) c->points_dp.add(std::move(p));
        sk.pts.clear();
        Number x = sk.xx, y = sk.yy, a = sk.ang + MyZoziPutta::pi2 / 2;
        std::vector<std::pair<Number, Number>> at;
        for (Int k = 0; k < n; ++k) {
            x += std::cos(a) * 42;
            y += std::sin(a) * 42;
            a += spread > 0 ? bend * spread / (spread + k) : bend;
            at.emplace_back(x, y);
        }
        for (Int k = n - 1; k >= 0; --k) {
            auto p = std::make_unique<zozi::MybussDari>();
            p->xx = at[static_cast<size_t>(k)].first;
            p->yy = at[static_cast<size_t>(k)].second;
            sk.pts.push_back(std::move(p));
        }
        sk.sct = n;
        sk.fam = 0;
        c->applySnakeScale(sk, MyZoziPutta::ScaleSite::Start);
        c->snl(sk);
    }

    draw::Bitmap shot(const std::string& name) {
        draw::Bitmap out;
        c->renderer->requestReadback([&out](const draw::Bitmap& b) { out = b; });
        g->frame();
        const char* keep = std::getenv("ZOZI_KEEP_SHOTS");
        if (keep && *keep) draw::writePng(out, std::string(keep) + "/" + name);  // to look at it
        return out;
    }
};

TEST(RedrawGolden, MatchWithBotsPelletsABoostingAndADyingSnake) {
    GoldenMatch m;
    if (!m.start(24, true)) GTEST_SKIP() << m.ctx.error();
    auto& c = *m.c;
    m.grow(*c.snake, 40, 0.05);
    m.run(900, 0.012);  // bots arrive 1200 units out and come in; pellets appear and settle
    ASSERT_FALSE(c.snake->dead);
    ASSERT_GE(c.snakes.size(), 8u);
    // The player boosts; a bot in view, clear of the player's head, dies where it is and falls apart.
    c.snake->accelerating = true;
    zozi::SnakePtr victim;
    Number best = 1e18;
    for (auto& s : c.snakes) {
        if (s == c.snake || s->dead || !s->iiv) continue;
        const Number d = std::hypot(s->xx - c.snake->xx, s->yy - c.snake->yy);
        if (d > 300 && d < best) best = d, victim = s;
    }
    ASSERT_TRUE(victim);
    m.run(11, 0.012);
    c.layRemains(*victim);
    c.applyDeathRule(*victim);
    m.run(9, 0.012);  // the shot's frame brings the fade to about half, where the flare is brightest
    EXPECT_TRUE(victim->dead);
    EXPECT_GT(victim->dead_amt, 0.4);
    ASSERT_FALSE(c.snake->dead);
    EXPECT_GT(c.snake->tsp, c.snake->fsp);
    const draw::Bitmap shot = m.shot("redraw_match.png");
    EXPECT_EQ(rendertest::compareWithGolden(shot, "redraw_match.png"), "");
}

TEST(RedrawGolden, ASnakeAtTheWorldBorder) {
    GoldenMatch m;
    if (!m.start(12, false)) GTEST_SKIP() << m.ctx.error();
    auto& c = *m.c;
    // 250 units inside the border circle, heading along it.
    const Number a = 0.8, r = c.grd98 - 250;
    c.snake->xx = c.grd + std::cos(a) * r;
    c.snake->yy = c.grd + std::sin(a) * r;
    c.snake->ang = c.snake->wang = c.snake->eang = zozi::normAngle(a + MyZoziPutta::pih);
    m.grow(*c.snake, 30, -0.03);
    c.gsc = 1.01;     // snap to the zoom of this length
    m.run(240, 0.0);  // pellets appear around it
    ASSERT_FALSE(c.snake->dead);
    const draw::Bitmap shot = m.shot("redraw_border.png");
    EXPECT_EQ(rendertest::compareWithGolden(shot, "redraw_border.png"), "");
}

TEST(RedrawGolden, ALongPlayerSnakeZoomedOut) {
    GoldenMatch m;
    if (!m.start(13, false)) GTEST_SKIP() << m.ctx.error();
    auto& c = *m.c;
    m.grow(*c.snake, 300, 0.09, 60);  // a spiral around its head
    c.gsc = 1.01;
    m.run(30, 0.05);
    ASSERT_FALSE(c.snake->dead);
    EXPECT_NEAR(c.gsc, MyZoziPutta::zoomTarget(c.snake->sct), 0.01);
    const draw::Bitmap shot = m.shot("redraw_long_snake.png");
    EXPECT_EQ(rendertest::compareWithGolden(shot, "redraw_long_snake.png"), "");
}

}  // namespace
