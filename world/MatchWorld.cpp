// A single-player match's world: its constants, its rules of a step, the player's snake with the
// first pellets, and the world part of a reset.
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

// ---- the match's rules of a step ----

void MatchRules::keepPopulation(World& w) {
    w.spawnFood();
    w.cullFarBots();
    if (w.stepLeaderboard()) boardChanged(w);
}

bool MatchRules::ticks(const World& w) const {
    return w.snake != nullptr;
}

void MatchRules::beforeFeeding(World& w) {
    w.cullFarFood();
}

void MatchRules::populate(World& w) {
    w.maybeSpawnBot();
}

bool MatchRules::steers(const World& w, const MyZozi& s) const {
    return &s != w.snake.get();
}

const MyZozi* MatchRules::aimFor(const World& w, const MyZozi&) const {
    return w.snake.get();
}

SnakePtr World::placePlayer(Int skin, const std::string& nick) {
    const Number a = random() * 2 * std::numbers::pi;
    SnakePtr sk = placeSnake(1, grd, grd, a, skin, nick, true);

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
