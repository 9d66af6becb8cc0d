// A single-player match's world: its constants, the player's snake with the first pellets, and the
// world part of a reset.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/Tables.h"
#include "world/World.h"

namespace zozi {

void World::setMatchConstants() {
    grd = 21600;
    grd98 = 0.98 * grd;
    sector_size = 450;
    spangdv = 4.8;
    nsp1 = 5.39;
    nsp2 = 0.4;
    nsp3 = 14;
    mamu = 0.033;
    cst = 0.43;
    setMscps(411);
}

SnakePtr World::placePlayer(Int skin, const std::string& nick) {
    const Number a = random() * 2 * std::numbers::pi;
    const Number ux = std::cos(a), uy = std::sin(a);
    PointList body;
    Number cx = grd, cy = grd;
    for (Int k = 0; k < 2; ++k) {
        const Number px = cx, py = cy;
        cx -= ux * msl;
        cy -= uy * msl;
        body.push_back(takePoint(cx, cy, cx - px, cy - py));
    }
    SnakePtr sk = newSnake(1, cx, cy, skin, a, &body);
    snake = sk;
    sk->nick = nick;
    sk->eang = sk->wang = a;
    sk->sp = nsp1;
    sk->spang = std::min<Number>(1, sk->sp / spangdv);
    sk->fam = 0;
    applySnakeScale(*sk, ScaleSite::Start);
    snl(*sk);

    // The first pellets, in the 1600 x 1600 square around the head.
    for (Int t = 0; t < 100; ++t) {
        const Int colour = toInt32(std::floor(random() * 9));
        const Number x = toInt32(sk->xx + 1600 * (random() - 0.5));
        const Number y = toInt32(sk->yy + 1600 * (random() - 0.5));
        const Number dx = x - grd, dy = y - grd;
        if (std::sqrt(dx * dx + dy * dy) < grd98) {
            FoodPtr f = newFood(x, y, 2 + std::pow(random(), 2.5) * 14.5, false, colour);
            setFoodSector(*f);
        }
    }
    return sk;
}

void World::clearWorld() {
    clearFood();
    // Bots may hold pellets as targets while pellets hold bots as eaters; untie them.
    for (auto& sk : snakes) sk->target_food.reset();
    snake = nullptr;
    snakes = {};
    foods = {};
    foods_cm1 = -1;
    os = {};
    rank = 0;
    snake_count = 0;
    single_player = false;
    gsc = 1.01;
    player_died = false;
}

}  // namespace zozi
