#pragma once
// A controller on a runtime whose renderer records instead of drawing, with a match started and the
// layers, batches and images the art would make standing in as plain objects on one fake sheet. Each
// image has its own region of the sheet, so a quad tells which image it came from by its u0.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/QuadBatch.h"
#include "platform/display/recording/RecordingBackend.h"
#include "tests/support/QuietRuntime.h"

namespace render_test {

using zozi::Int;
using zozi::Number;

using RecordingRuntime = testing_support::QuietRuntime<display::RecordingBackend>;

// Regions of the fake sheet, by image.
enum Region : int {
    kBody = 1,    // + colour * 7 + shade
    kGlow = 200,  // + colour
    kShadow = 300,
    kEye = 301,
    kBorder = 302,
    kArrow = 303,
    kArrowAdd = 304,
    kMyLoc = 305,
    kTile = 306,
};

struct Quad {
    int region = 0;
    double cx = 0, cy = 0;  // centre, batch units
    double w = 0;           // length of the top edge, batch units
    double alpha = 0;
};

inline std::vector<Quad> quadsOf(const display::QuadBatch& b) {
    std::vector<Quad> out;
    const auto& v = b.vertices();
    for (size_t i = 0; i + 3 < v.size(); i += 4) {
        Quad q;
        q.region = static_cast<int>(std::lround(v[i].u));
        q.cx = (v[i].x + v[i + 1].x + v[i + 2].x + v[i + 3].x) / 4;
        q.cy = (v[i].y + v[i + 1].y + v[i + 2].y + v[i + 3].y) / 4;
        q.w = std::hypot(v[i + 1].x - v[i].x, v[i + 1].y - v[i].y);
        q.alpha = (v[i].rgba >> 24) / 255.0;
        out.push_back(q);
    }
    return out;
}

struct Scene {
    display::Sprite gameholder, bg, game, stats;
    display::QuadBatch snake_batch, snake_add, arrows, arrows_add, length, moving_food;
    display::Sprite food_layer;
    std::array<std::array<display::Image, 7>, 28> body;
    std::array<display::Image, 28> glow;
    display::Image shadow, eye, border, arrow, arrow_add, myloc, food;

    RecordingRuntime rt{1000};
    std::unique_ptr<zozi::MyZoziPutta> owner;
    zozi::MyZoziPutta& c;

    static void setUp(display::Image& im, int region, double w, double h, double px, double py) {
        im.texture = {display::TextureId{1, 1}, float(region), 0, float(region + 1), 1, w, h};
        im.pivotX = px;
        im.pivotY = py;
    }

    explicit Scene(uint64_t seed = 1)
        : owner(std::make_unique<zozi::MyZoziPutta>(rt, nullptr, false, true, false, true)), c(*owner) {
        c.seedRandom(seed);
        c.mww = 854;
        c.mhh = 480;
        c.mww2 = 427;
        c.mhh2 = 240;
        c.bgw = 599;
        c.bgh = 519;
        c.bgw2 = 299;
        c.bgh2 = 259;
        c.buildDirectionTables();
        gameholder.addChild(&bg);
        gameholder.addChild(&game);
        game.addChild(&food_layer);
        game.addChild(&moving_food);
        game.addChild(&snake_batch);
        game.addChild(&snake_add);
        snake_add.blendMode = display::BlendMode::Additive;
        c.gameholder_layer = &gameholder;
        c.bg_layer = &bg;
        c.game_layer = &game;
        c.food_layer = &food_layer;
        c.moving_food_batch = &moving_food;
        c.snake_batch = &snake_batch;
        c.snake_add_batch = &snake_add;
        c.arrow_batch = &arrows;
        c.arrow_add_batch = &arrows_add;
        c.length_batch = &length;
        c.kmc_iis.assign(28, {});
        c.kmc_add_iis.assign(28, nullptr);
        for (int k = 0; k < 28; ++k) {
            for (int s = 0; s < 7; ++s) {
                setUp(body[k][s], kBody + k * 7 + s, 64, 64, 32, 32);
                c.kmc_iis[k].push_back(&body[k][s]);
            }
            setUp(glow[k], kGlow + k, 96, 96, 48, 48);
            glow[k].blendMode = display::BlendMode::Additive;
            c.kmc_add_iis[k] = &glow[k];
        }
        setUp(shadow, kShadow, 110, 110, 55, 55);
        setUp(eye, kEye, 32, 32, 16, 16);
        setUp(border, kBorder, 60, 12, 0, 6);
        setUp(arrow, kArrow, 84, 84, 1, 42);
        setUp(arrow_add, kArrowAdd, 84, 84, 1, 42);
        setUp(myloc, kMyLoc, 10, 10, 5, 5);
        setUp(food, kTile + 1, 70, 70, 35, 35);
        c.ksmc_ii = &shadow;
        c.eye_ii = &eye;
        c.border_ii = &border;
        c.arrow_ii = &arrow;
        c.arrow_add_ii = &arrow_add;
        c.myloc_ii = &myloc;
        c.bgp_tex = {display::TextureId{1, 1}, float(kTile), 0, float(kTile + 1), 1, 605, 525};
        c.per_color_imgs.assign(28, {});
        for (auto& set : c.per_color_imgs) set.imgs = {&food};
        c.startMatch();
        c.redraw();
    }

    // An empty world around the player's snake: no bots, no pellets.
    void clearBots() {
        c.clearFood();
        for (auto& s : c.snakes) s->target_food.reset();
        c.snakes.erase(std::remove_if(c.snakes.begin(), c.snakes.end(),
                                      [this](const zozi::SnakePtr& s) { return s != c.snake; }),
                       c.snakes.end());
    }

    // A snake of n live points heading `ang` with its head at (x, y) and its points 42 apart behind it,
    // the newest 42 behind the head; at chl = fchl = 0 and cfl = n.
    zozi::SnakePtr addSnake(Int id, Number x, Number y, Number ang, Int n, Int skin = 0) {
        zozi::PointList body;
        for (Int k = n; k >= 1; --k) {
            auto p = std::make_unique<zozi::MybussDari>();
            p->xx = x - std::cos(ang) * 42 * k;
            p->yy = y - std::sin(ang) * 42 * k;
            body.push_back(std::move(p));
        }
        zozi::SnakePtr s = c.newSnake(id, x, y, skin, ang, &body);
        s->sp = c.nsp1;
        s->spang = 1;
        c.applySnakeScale(*s, zozi::MyZoziPutta::ScaleSite::Start);
        c.snl(*s);
        s->alive_amt = 1;
        s->ehang = ang;
        s->chl = s->fchl = 0;
        s->cfl = n;
        return s;
    }
};

}  // namespace render_test
