// Food pellets: creation and removal in the dense list `foods`, the spawn near the player's head, the
// far-food cull, the per-frame update (appearing, the eaten flight) and the sector batches that hold
// settled pellets; the view draws a batch once and rebuilds it only when a pellet leaves it.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/Tables.h"
#include "world/World.h"

namespace zozi {

namespace {

constexpr Number kPi = std::numbers::pi;
constexpr Int kFoodColourSets = 28;  // one image set per entry of the colour table

}  // namespace

Int World::foodImageCount(Int cv) const {
    if (cv < 0 || static_cast<size_t>(cv) >= food_image_counts.size()) return 1;
    const Int n = food_image_counts[static_cast<size_t>(cv)];
    return n > 0 ? n : 1;
}

FoodPtr World::newFood(Number x, Number y, Number size, bool fast, Int colour) {
    auto p = std::make_shared<Mydtem>();
    p->xx = p->rx = x;
    p->yy = p->ry = y;
    p->rsp = fast ? 2 : 1;
    p->cv = colour % kFoodColourSets;
    p->sz = size;
    p->rad = 0.000001;
    p->lrrad = p->rad;
    p->fr = 0;
    p->eaten_fr = 0;
    p->eaten = false;
    p->food_batch = nullptr;
    const Int n = foodImageCount(p->cv);
    Int cv2 = toInt32(n * p->sz / 16.5);
    if (cv2 > n - 1) cv2 = n - 1;
    if (cv2 < 0) cv2 = 0;
    p->cv2 = cv2;
    p->id = ++food_made;
    if (food_grid.on()) food_grid.add(*p);
    ++foods_cm1;
    p->slot = foods_cm1;
    if (static_cast<size_t>(foods_cm1) < foods.size()) {
        foods[static_cast<size_t>(foods_cm1)] = p;
    } else {
        foods.push_back(p);
    }
    return p;
}

void World::startFoodGrid() {
    food_grid.start(2 * grd, sector_size);
    sector_side = toInt32(std::ceil(2 * grd / sector_size)) + 1;
    sector_batches.assign(static_cast<size_t>(sector_side) * static_cast<size_t>(sector_side), nullptr);
}

void World::setFoodSector(Mydtem& p) {
    p.sx = toInt32(p.xx / sector_size);
    p.sy = toInt32(p.yy / sector_size);
}

void World::spawnFood() {
    if (!snake) return;  // the match section without a player (only tests make one)
    const Number r = random();
    const Int n = foods_cm1 + 1;
    if (!(n <= 150 && ((n <= 25 && r < 0.3) || r < 0.1))) return;
    const Int colour = toInt32(std::floor(random() * 9));
    const Number ang = random() * 2 * kPi;
    const Number dist = 300 + std::pow(random(), 0.3) * 950;
    const Number x = toInt32(snake->xx + std::cos(ang) * dist);
    const Number y = toInt32(snake->yy + std::sin(ang) * dist);
    if (!insideWorld(x, y)) return;  // refused, and not retried this frame
    const Number size = 2 + std::pow(random(), 2.5) * 14.5;
    FoodPtr p = newFood(x, y, size, false, colour);
    setFoodSector(*p);
}

void World::cullFarFood() {
    if (!snake) return;
    const Number hx = snake->xx, hy = snake->yy;
    for (Int i = foods_cm1; i >= 0; --i) {
        Mydtem& p = *foods[static_cast<size_t>(i)];
        if (std::fabs(p.xx - hx) >= 1600 || std::fabs(p.yy - hy) >= 1600) {
            detachFoodBatch(p);
            removeFood(i);
        }
    }
}

void World::detachFoodBatch(Mydtem& p) {
    if (!p.food_batch) return;
    p.food_batch->regenerating = true;
    --p.food_batch->count;
    p.food_batch = nullptr;
}

void World::removeFood(Int slot) {
    // The pellet leaving the list no longer flies anywhere: dropping its eater here breaks the cycle
    // eater -> target_food -> pellet -> eater once neither is in a list.
    foods[static_cast<size_t>(slot)]->eaten_by.reset();
    if (food_grid.on()) food_grid.remove(*foods[static_cast<size_t>(slot)]);
    foods[static_cast<size_t>(slot)] = std::move(foods[static_cast<size_t>(foods_cm1)]);
    foods[static_cast<size_t>(foods_cm1)].reset();
    if (foods[static_cast<size_t>(slot)]) foods[static_cast<size_t>(slot)]->slot = slot;
    --foods_cm1;
}

void World::markFoodEaten(Mydtem& p, const SnakePtr& sk) {
    p.eaten = true;
    detachFoodBatch(p);
    p.eaten_by = sk;
    p.eaten_fr = 0;
    if (keep_eaten) eaten_food.push_back({p.id, sk->id});
    if (sk == snake) {
        ++player_pellets;
        player_pellet_sz = std::max(player_pellet_sz, p.sz);
    }
}

void World::updateFood() {
    moving_food.clear();
    settled_food.clear();
    for (Int i = foods_cm1; i >= 0; --i) {
        Mydtem& p = *foods[static_cast<size_t>(i)];
        if (p.eaten) {
            p.eaten_fr += vfr / 41;
            if (p.eaten_fr >= 1 || !p.eaten_by) {
                detachFoodBatch(p);
                removeFood(i);
                continue;
            }
            const Number e = p.eaten_fr;
            const Number q = e * e;
            p.rad = p.lrrad * (1 - e * e * e);
            const MyZozi& by = *p.eaten_by;
            const Int ai = angIndex(by.ang, pm2);
            const Number reach = (43 - 24 * q) * (1 - q);
            const Number tx = by.xx + angx[static_cast<size_t>(ai)] * reach;
            const Number ty = by.yy + angy[static_cast<size_t>(ai)] * reach;
            p.rx = p.xx + (tx - p.xx) * q;
            p.ry = p.yy + (ty - p.yy) * q;
            moving_food.push_back({p.cv, p.cv2, p.rx, p.ry, p.fr, 1.35 * (p.sz / 16 + 0.2) * p.rad});
            continue;
        }
        if (p.fr < 1) {
            p.fr += p.rsp * vfr / 150;
            if (p.fr >= 1) {
                p.fr = 1;
                p.rad = 1;
                assignFoodBatch(p);
            } else {
                p.rad = 0.5 * (1 - std::cos(kPi * p.fr));
                p.rad += (0.5 * (1 - std::cos(kPi * p.rad)) - p.rad) * 0.66;
                moving_food.push_back({p.cv, p.cv2, p.rx, p.ry, p.fr, 1.35 * (p.sz / 16 + 0.2) * p.rad});
            }
            p.lrrad = p.rad;
        }
        p.rx = p.xx;
        p.ry = p.yy;
    }
}

void World::keyFoodBatch(MyBusstems& b, Int sx, Int sy) {
    b.sx = sx;
    b.sy = sy;
    b.xx = sx * sector_size;
    b.yy = sy * sector_size;
    b.xx2 = b.xx + sector_size;
    b.yy2 = b.yy + sector_size;
}

void World::assignFoodBatch(Mydtem& p) {
    MyBusstems* taken = nullptr;
    MyBusstems* free_batch = nullptr;
    MyBusstems** slot = nullptr;  // with the grid: where the sector keeps its batch
    if (food_grid.on() && p.sx >= 0 && p.sy >= 0 && p.sx < sector_side && p.sy < sector_side) {
        slot = &sector_batches[static_cast<size_t>(p.sy * sector_side + p.sx)];
        taken = *slot;
    }
    for (size_t i = food_batches.size(); !slot && i-- > 0;) {
        MyBusstems& b = *food_batches[i];
        if (b.used) {
            if (b.sx == p.sx && b.sy == p.sy) {
                taken = &b;
                break;
            }
        } else if (!free_batch) {
            free_batch = &b;
        }
    }
    if (!taken) taken = free_batch;
    if (!taken && slot) {
        // The sector has none yet: a free batch (they are freed only all at once), else a new one.
        for (auto& b : food_batches) {
            if (!b->used) {
                taken = b.get();
                break;
            }
        }
    }
    if (!taken) {
        // A new batch; the view gives it its drawing batch when it takes the report.
        auto b = std::make_unique<MyBusstems>();
        b->shown = false;
        keyFoodBatch(*b, p.sx, p.sy);
        food_batches.push_back(std::move(b));
        taken = food_batches.back().get();
    }
    if (taken->sx != p.sx || taken->sy != p.sy) keyFoodBatch(*taken, p.sx, p.sy);
    taken->used = true;
    if (slot) *slot = taken;
    ++taken->count;
    p.food_batch = taken;
    settled_food.push_back(
        {taken, p.cv, p.cv2, p.rx - taken->xx, p.ry - taken->yy, 1.35 * (p.sz / 16 + 0.2)});
}

void World::clearFood() {
    moving_food.clear();
    settled_food.clear();
    for (auto& b : food_batches) {
        b->count = 0;
        b->used = false;
        b->shown = false;
        b->regenerating = false;
    }
    // Pellets still flying hold their eater, which may hold them as its target: let go of both ends.
    for (Int i = foods_cm1; i >= 0; --i) foods[static_cast<size_t>(i)]->eaten_by.reset();
    if (food_grid.on()) {
        food_grid.clear();
        std::fill(sector_batches.begin(), sector_batches.end(), nullptr);
    }
    foods = {};
    foods_cm1 = -1;
}

}  // namespace zozi
