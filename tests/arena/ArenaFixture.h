#pragma once
// A controller on a runtime that does nothing (no window, no GPU, no stores), with a match started
// and helpers that place snakes and pellets exactly where a test wants them.
#include <cmath>
#include <memory>

#include "MainData/core/MyZoziPutta.h"
#include "platform/headless/NullGpuBackend.h"
#include "tests/support/QuietRuntime.h"

namespace arena_test {

using zozi::Int;
using zozi::Number;

using NullRuntime = testing_support::QuietRuntime<platform::headless::NullGpuBackend>;

// A controller with a match running: the player's snake at the world centre, the first pellets, the
// view rectangles of a 854 x 480 screen around the head.
struct Arena {
    NullRuntime rt;
    std::unique_ptr<zozi::MyZoziPutta> owner;
    zozi::MyZoziPutta& c;
    // Declared after the controller, so they go first: the layer lets go of the sector batches
    // while the controller still owns them.
    display::Image food_image;        // stands in for every pellet image of the art
    display::QuadBatch moving_batch;  // the moving-food batch the layer tree would make
    display::Sprite food_layer;       // the layer the sector batches join

    explicit Arena(uint64_t seed = 1)
        : owner(std::make_unique<zozi::MyZoziPutta>(rt, nullptr, false, true, false, true)), c(*owner) {
        c.seedRandom(seed);
        c.mww2 = 427;
        c.mhh2 = 240;
        food_image.texture.width = food_image.texture.height = 70;  // the food disc's size and pivot
        food_image.pivotX = food_image.pivotY = 35;
        c.per_color_imgs.assign(28, {});
        for (auto& set : c.per_color_imgs) set.imgs = {&food_image};
        c.moving_food_batch = &moving_batch;
        c.food_layer = &food_layer;
        c.startMatch();
        c.updateViewRects();
    }

    // An empty arena: the match constants, no snakes, no pellets, no player.
    void clearWorld() {
        c.clearFood();
        for (auto& s : c.snakes) s->target_food.reset();
        c.snakes.clear();
        c.os.clear();
        c.snake = nullptr;
    }

    // A snake of n live points with its head at (x, y) heading `ang`, the points 42 apart behind it
    // (the newest 42 behind the head, as right after a laying).
    zozi::SnakePtr addSnake(Int id, Number x, Number y, Number ang, Int n, bool player = false) {
        zozi::PointList body;
        for (Int k = n; k >= 1; --k) {
            auto p = std::make_unique<zozi::MybussDari>();
            p->xx = x - std::cos(ang) * 42 * k;
            p->yy = y - std::sin(ang) * 42 * k;
            p->ebx = std::cos(ang) * 42;
            p->eby = std::sin(ang) * 42;
            body.push_back(std::move(p));
        }
        zozi::SnakePtr s = c.newSnake(id, x, y, 0, ang, &body);
        s->sp = c.nsp1;
        s->spang = 1;
        c.applySnakeScale(*s, zozi::MyZoziPutta::ScaleSite::Start);
        c.snl(*s);
        if (player) c.snake = s;
        return s;
    }

    // A pellet at (x, y) as the spawn would leave it.
    zozi::FoodPtr addFood(Number x, Number y, Number size = 5) {
        zozi::FoodPtr f = c.newFood(x, y, size, false, 0);
        c.setFoodSector(*f);
        return f;
    }

    Int liveFoods() const { return c.foods_cm1 + 1; }
};

}  // namespace arena_test
