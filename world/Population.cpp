// The arena's population: the built-in names, the simulated leaderboard and its step, bot spawning
// around the player and the culling of bots that drifted far out of view.
#include <cmath>
#include <numbers>
#include <string>

#include "world/FakeNames.h"
#include "world/Tables.h"
#include "world/World.h"

namespace zozi {

namespace {

constexpr Number kPi = std::numbers::pi;

}  // namespace

const std::string& World::snakeKey(Int id) {
    // Written by hand into a kept buffer: the spawn's id tries must not allocate.
    spawn_key.assign(1, 's');
    char digits[12];
    Int n = 0;
    uint32_t u = id < 0 ? 0u - static_cast<uint32_t>(id) : static_cast<uint32_t>(id);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (id < 0) spawn_key.push_back('-');
    while (n) spawn_key.push_back(digits[--n]);
    return spawn_key;
}

// ---- the leaderboard ----

void World::buildFakeLeaderboard() {
    fake_names.clear();
    const std::string text = kFakeNameText;
    size_t start = 0;
    for (;;) {
        const size_t cut = text.find('`', start);
        fake_names.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) break;
        start = cut + 1;
    }

    fake_top.clear();
    for (Int i = 0; i < 50; ++i) {
        const auto j = static_cast<size_t>(std::floor(random() * static_cast<Number>(fake_names.size())));
        auto e = std::make_unique<FakeEntry>();
        e->n = fake_names[j];
        e->v = 75 + std::pow(random(), 2.3) * 250;
        fake_top.push_back(std::move(e));
        fake_names.erase(fake_names.begin() + static_cast<std::ptrdiff_t>(j));
    }
    auto me = std::make_unique<FakeEntry>();
    fake_me = me.get();
    fake_top.push_back(std::move(me));
}

bool World::stepLeaderboard() {
    if (!snake || !(ctm - lfhsutm > 1500)) return false;
    lfhsutm = ctm;
    updateLeaderboard();
    return true;
}

Int World::fakeScore(Number v) const {
    const Number s = std::floor(v);
    return scoreOf(toInt32(s), v - s);
}

void World::updateLeaderboard() {
    // The number of players online drifts by one now and then, kept within 470 to 530.
    if (random() < 0.33) {
        if (snake_count < 470) {
            ++snake_count;
        } else if (snake_count > 530) {
            --snake_count;
        } else if (random() < 0.5) {
            ++snake_count;
        } else {
            --snake_count;
        }
        if (rank > snake_count) rank = snake_count;
    }

    const Int kmax = toInt32(mscps) - 1;
    for (auto& e : fake_top) {
        if (e.get() == fake_me) continue;
        Int k = toInt32(e->v);
        if (k > kmax) k = kmax;
        if (k < 0) k = 0;
        e->v += fmlts[static_cast<size_t>(k)] * (random() - 0.5);
        if (e->v < 75) e->v = 75;
        if (e->v > 325) e->v = 325;
    }

    fake_me->v = snake->sct + snake->fam;

    // Ascending by value; equal values keep their order. The board is nearly sorted from the last
    // step, so an insertion sort is both stable and cheap, and it allocates nothing.
    for (size_t i = 1; i < fake_top.size(); ++i) {
        for (size_t j = i; j > 0 && fake_top[j]->v < fake_top[j - 1]->v; --j)
            std::swap(fake_top[j], fake_top[j - 1]);
    }

    const Int len = static_cast<Int>(fake_top.size());
    Int me_at = 0;
    while (fake_top[static_cast<size_t>(me_at)].get() != fake_me) ++me_at;
    if (me_at == 0) {
        rank = len + toInt32(std::floor((snake_count - len) * (1 - fake_me->v / 75)));
    } else {
        rank = len - me_at;
    }

    wumsts = true;
}

// ---- bots ----

void World::maybeSpawnBot() {
    if (!(snakes.size() < 15 && ctm - last_fake_snake_creation_tm > 700)) return;
    last_fake_snake_creation_tm = ctm;
    spawnBot();
}

bool World::spawnBot() {
    Int id = 0;
    bool found = false;
    for (Int t = 0; t < 20 && !found; ++t) {
        id = toInt32(10 + random() * 65000);
        if (os.find(snakeKey(id)) == os.end()) found = true;
    }
    if (!found) return false;

    Number a = random() * 2 * kPi;
    Int s = toInt32(random() * 9);
    if (random() < 0.5) {
        s = toInt32(random() * (max_skin_cv + 1));
        if (s > max_skin_cv) s = max_skin_cv;
    }
    const Number hx = toInt32(snake->xx + std::cos(a) * 1200);
    const Number hy = toInt32(snake->yy + std::sin(a) * 1200);
    return layBot(id, hx, hy, a, s) != nullptr;
}

SnakePtr World::layBot(Int id, Number hx, Number hy, Number a, Int s) {
    const size_t name_at = static_cast<size_t>(std::floor(random() * static_cast<Number>(fake_names.size())));
    const Int n = 2 + toInt32(std::floor(70 * std::pow(random(), 2)));
    a += random() * 0.9 - 0.45;
    const Number w = a + kPi;

    // Lay the body outward from the head, tail last in the walk and first in the vector. The new
    // points are checked against every live body of the arena as they are laid.
    spawn_pts.clear();
    spawn_pts.resize(static_cast<size_t>(n));
    auto abandon = [&] {
        for (auto& p : spawn_pts) {
            if (p) points_dp.add(std::move(p));
        }
        spawn_pts.clear();
        return SnakePtr();
    };
    Number cx = hx, cy = hy;
    for (Int k = 0; k < n; ++k) {
        const Number px = cx, py = cy;
        cx += std::cos(a) * msl;
        cy += std::sin(a) * msl;
        a += 3 * (random() - 0.5) / n;
        if (std::sqrt((cx - grd) * (cx - grd) + (cy - grd) * (cy - grd)) > grd98) return abandon();
        spawn_pts[static_cast<size_t>(n - 1 - k)] = takePoint(cx, cy, cx - px, cy - py);
        if (bodyPointNear(cx, cy, bot_clearance)) return abandon();
    }

    SnakePtr bot = makeSnake(
        {.id = id, .x = hx, .y = hy, .ang = w, .skin = s, .body = &spawn_pts, .nick = fake_names[name_at]});
    bot->cowardice = 84 * (1.5 + random() * 4);
    return bot;
}

void World::buildClearanceGrid(Number r) {
    body_index.build(snakes, 2 * grd, r + 1, false);
}

void World::cullFarBots() {
    if (!snake || !(ctm - lcfsbtm > 1000)) return;
    lcfsbtm = ctm;
    for (size_t i = snakes.size(); i-- > 0;) {
        MyZozi& o = *snakes[i];
        if (snakes[i] == snake) continue;
        bool inside = false;
        for (auto it = o.pts.rbegin(); it != o.pts.rend(); ++it) {
            const MybussDari& p = **it;
            if (p.dying) break;
            if (p.xx >= spx1 && p.xx <= spx2 && p.yy >= spy1 && p.yy <= spy2) {
                inside = true;
                break;
            }
        }
        if (inside) continue;
        os.erase(snakeKey(o.id));
        o.target_food.reset();  // a culled bot may still be an eater; it must not keep its prey alive
        snakes.erase(snakes.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace zozi
