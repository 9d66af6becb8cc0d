// The 100 ms world tick (far food, eating, boost ticks, one spawn attempt, the bots' decisions), the
// collision test of a moving tip against the other snakes' bodies, the remains of a snake that hit
// one, and the death rule.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/Geometry.h"
#include "world/Tables.h"
#include "world/World.h"

namespace zozi {

namespace {

constexpr Number kPi = std::numbers::pi;
constexpr Number kPi2 = 2 * std::numbers::pi;

// An angle brought into [0, 2 pi).
inline Number normalAngle(Number a) {
    if (a < 0 || a >= kPi2) {
        a = std::fmod(a, kPi2);
        if (a < 0) a += kPi2;
    }
    return a;
}

// The signed difference a - b brought into (-pi, pi].
inline Number angleDiff(Number a, Number b) {
    Number v = std::fmod(a - b, kPi2);
    if (v < 0) v += kPi2;
    if (v > kPi) v -= kPi2;
    return v;
}

}  // namespace

// ---- the step and the world tick ----

void World::step(StepRules& rules) {
    if (single_player) {  // 17
        rules.keepPopulation(*this);
        worldTick(rules);
        rampSpeeds();
    }
    stepSnakes();  // 18: collisions and deaths happen in here
    rules.afterSnakes(*this);
    updateFood();  // 19
    rules.afterFood(*this);
}

void World::worldTick() {
    MatchRules match;
    worldTick(match);
}

void World::worldTick(StepRules& rules) {
    if (!rules.ticks(*this) || !(ctm - lspfmtm > world_tick_ms)) return;
    lspfmtm = ctm;

    rules.beforeFeeding(*this);

    // The oldest snake (a match's player, made first) is last in the list and so is fed first.
    for (size_t i = snakes.size(); i-- > 0;) {
        const SnakePtr& sp = snakes[i];
        MyZozi& s = *sp;
        if (s.dead) continue;
        eatNearbyFood(sp);
        boostTick(s);
    }

    rules.populate(*this);

    // Steering moves no body: one grid of the bodies (the dead ones too, they still frighten) serves
    // every bot's threat scan.
    if (use_body_grid) body_index.build(snakes, 2 * grd, threatReach(), false);
    for (size_t i = snakes.size(); i-- > 0;) {
        MyZozi& s = *snakes[i];
        if (!rules.steers(*this, s)) continue;
        steerBot(s, rules.aimFor(*this, s));
    }
    body_index.live = false;
}

Number World::collisionReach() const {
    Number sc = 6;
    for (const auto& s : snakes) sc = std::max(sc, s->sc);
    return 4.444 * (sc + sc) * 29 / 2 + 1;
}

Number World::threatReach() const {
    Number r = 0;
    for (const auto& s : snakes) r = std::max(r, s->cowardice * 2);
    return r + 1;
}

void World::eatNearbyFood(const SnakePtr& sp) {
    MyZozi& s = *sp;
    const Int ai = angIndex(s.ang, pm2);
    const Number reach = (0.36 * s.lsz + 31) * s.sp / 4.8;
    const Number mx = s.xx + angx[static_cast<size_t>(ai)] * reach;
    const Number my = s.yy + angy[static_cast<size_t>(ai)] * reach;
    d3 = 70 * s.sc13;
    dcsc = 1600 * s.sc13;
    if (food_grid.on()) {
        food_grid.forEachNear(mx - d3, my - d3, mx + d3, my + d3, [&](Mydtem& p) {
            if (p.eaten) return;
            const Number dx = std::fabs(mx - p.xx);
            if (dx > d3) return;
            const Number dy = std::fabs(my - p.yy);
            if (dy > d3) return;
            if (dx * dx + dy * dy < dcsc) {
                markFoodEaten(p, sp);
                feedSnake(s, p.sz);
            }
        });
        return;
    }
    for (Int j = foods_cm1; j >= 0; --j) {
        Mydtem& p = *foods[static_cast<size_t>(j)];
        if (p.eaten) continue;
        const Number dx = std::fabs(mx - p.xx);
        if (dx > d3) continue;
        const Number dy = std::fabs(my - p.yy);
        if (dy > d3) continue;
        if (dx * dx + dy * dy < dcsc) {
            markFoodEaten(p, sp);
            feedSnake(s, p.sz);  // the gain, then snl
        }
    }
}

void World::boostTick(MyZozi& s) {
    if (!(s.accelerating && ctm - s.last_poop_tm > 150)) return;
    s.last_poop_tm = ctm;
    if (s.sct > 2 || s.fam >= 0.14) {
        for (const auto& pt : s.pts) {
            if (pt->dying) continue;
            const Number x = toInt32(pt->xx), y = toInt32(pt->yy);
            if (insideWorld(x, y)) {
                const Number size = 3 + std::pow(random(), 2.5);
                const Int colour = toInt32(std::floor(random() * 9));
                FoodPtr f = newFood(x, y, size, true, colour);
                setFoodSector(*f);
            }
            break;  // only the oldest live point drops
        }
    }
    payBoost(s);  // the cost, the shed point or the end of the boost, then snl
}

// ---- a bot's decisions ----

void World::steerBot(MyZozi& s) {
    steerBot(s, snake.get());
}

void World::steerBot(MyZozi& s, const MyZozi* aim) {
    const Number now = ctm;

    // a. The nearest qualifying body point within reach is the threat. The player's two newest
    //    points never count, so a bot does not shy away from the player's face.
    //    The other snakes from the last to the first: during the world tick only those the grid finds
    //    within reach of the head, in the same order.
    Number r = s.accelerating ? s.cowardice * 2 : s.cowardice;
    const MybussDari* threat = nullptr;
    auto scan = [&](const MyZozi& o) {
        if (&o == &s) return;
        const bool is_player = &o == aim;
        Int num = 0;
        for (auto it = o.pts.rbegin(); it != o.pts.rend(); ++it) {
            const MybussDari& p = **it;
            if (p.dying) break;
            ++num;
            const Number c = arena::chebyshev(p.xx, p.yy, s.xx, s.yy);
            if (c < r && (!is_player || num >= 3)) {
                if (!threat) {
                    s.change_target_after_mtm = now + 1000 + toInt32(random() * 500);
                    s.change_target_after_mtm_set = true;
                }
                r = c;
                threat = &p;
            }
        }
    };
    if (body_index.live) {
        body_index.query(s.xx, s.yy, nearby_bodies);
        for (Int k : nearby_bodies) scan(*body_index.snake(k));
    } else {
        for (size_t i = snakes.size(); i-- > 0;) scan(*snakes[i]);
    }

    // b. With nothing in sight the bot changes its escape side every 2 s.
    if (!threat && now - s.last_avoidance_dir_change_mtm > 2000) {
        s.last_avoidance_dir_change_mtm = now;
        s.avoidance_dir = s.avoidance_dir == 1 ? 2 : 1;
    }

    // c. A new target pellet once the target time has passed or the target was eaten.
    if (food_grid.on() && ((s.change_target_after_mtm_set && now > s.change_target_after_mtm) ||
                           (s.target_food && s.target_food->eaten))) {
        if (Mydtem* p = food_grid.nearest(s.xx, s.yy)) {
            s.target_food = foods[static_cast<size_t>(p->slot)];  // the grid holds pellets of `foods` only
            s.change_target_after_mtm = now + 3000 + toInt32(random() * 500);
            s.change_target_after_mtm_set = true;
        }
    } else if ((s.change_target_after_mtm_set && now > s.change_target_after_mtm) ||
               (s.target_food && s.target_food->eaten)) {
        Int best = -1;
        Number best_d = 0;
        for (Int j = foods_cm1; j >= 0; --j) {
            const Mydtem& p = *foods[static_cast<size_t>(j)];
            if (p.eaten) continue;
            const Number c = arena::chebyshev(p.xx, p.yy, s.xx, s.yy);
            if (best < 0 || c < best_d) {
                best = j;
                best_d = c;
            }
        }
        if (best >= 0) {
            s.target_food = foods[static_cast<size_t>(best)];
            s.change_target_after_mtm = now + 3000 + toInt32(random() * 500);
            s.change_target_after_mtm_set = true;
        }
    }

    // d. Violence is rationed for the whole arena.
    if (s.violent) {
        if (now > s.stop_violence_after_tm) s.violent = false;
    } else if (s.sct > 10 && aim && aim->sct > 7 && now > allow_violence_after_tm && random() < 0.3) {
        allow_violence_after_tm = now + 16000 - (aim->sct - 7) * 25;
        s.violent = true;
        s.stop_violence_after_tm = now + 4000 + std::floor(random() * 7500);
    }

    // e. Excitement, rarely.
    if (s.excited) {
        if (now > s.stop_excitement_after_tm) s.excited = false;
    } else if (s.sct > 10 && random() < 0.001) {
        s.excited = true;
        s.stop_excitement_after_tm = now + 500 + std::floor(random() * 3000);
    }

    // f.
    s.accelerating = s.violent || s.excited;

    // g. Threats win over violence, violence over food, food over the player's head.
    Number a;
    if (threat) {
        a = std::atan2(s.yy - threat->yy, s.xx - threat->xx) + (s.avoidance_dir == 1 ? 0.26 : -0.26);
    } else if (s.violent && aim) {
        const Int ai = angIndex(aim->ang, pm2);
        const Number tx = aim->xx + angx[static_cast<size_t>(ai)] * 95;
        const Number ty = aim->yy + angy[static_cast<size_t>(ai)] * 95;
        a = std::atan2(ty - s.yy, tx - s.xx);
    } else if (s.target_food) {
        a = std::atan2(s.target_food->yy - s.yy, s.target_food->xx - s.xx);
    } else if (aim) {
        a = std::atan2(aim->yy - s.yy, aim->xx - s.xx);
    } else {
        a = s.wang;
    }

    // h.
    a = normalAngle(a);
    const Number v = angleDiff(a, s.ang);
    if (v != 0) {
        s.dir = v < 0 ? 1 : 2;
        s.wang = s.eang = a;
    }
}

// ---- collisions ----

bool World::hitsBody(const MyZozi& s, const MyZozi& o, Number px, Number py, Number tx, Number ty, Number ux,
                     Number uy) {
    mxd = 4.444 * (s.sc + o.sc) * 29 / 2;
    const Number push = o.sc * 29 / 2;  // the tip pushed forward by half of O's width
    const Number ex = tx + ux * push, ey = ty + uy * push;

    // O's body chain: its tip, its head, then its live points from the newest.
    Number ax = o.ltipx, ay = o.ltipy;
    auto test = [&](Number bx, Number by) {
        const bool hit =
            arena::chebyshev(bx, by, tx, ty) < mxd && arena::segmentsCross(px, py, ex, ey, ax, ay, bx, by);
        ax = bx;
        ay = by;
        return hit;
    };
    if (test(o.xx, o.yy)) return true;
    for (auto it = o.pts.rbegin(); it != o.pts.rend(); ++it) {
        const MybussDari& p = **it;
        if (p.dying) break;
        if (test(p.xx, p.yy)) return true;
    }
    return false;
}

void World::checkCollision(MyZozi& s, Number px, Number py, Number tx, Number ty) {
    const Int ai = angIndex(s.ang, pm2);
    const Number ux = angx[static_cast<size_t>(ai)], uy = angy[static_cast<size_t>(ai)];
    // The other snakes from the last to the first; within a step of all snakes the grid gives only
    // those whose body comes within reach of the tip, in the same order.
    const MyZozi* hit = nullptr;
    if (body_index.live) {
        body_index.query(tx, ty, nearby_bodies);
        for (Int k : nearby_bodies) {
            const MyZozi& o = *body_index.snake(k);
            if (&o == &s || o.dead || o.collided) continue;
            if (hitsBody(s, o, px, py, tx, ty, ux, uy)) {
                hit = &o;
                break;
            }
        }
    } else {
        for (size_t i = snakes.size(); i-- > 0;) {
            const MyZozi& o = *snakes[i];
            if (&o == &s || o.dead || o.collided) continue;
            if (hitsBody(s, o, px, py, tx, ty, ux, uy)) {
                hit = &o;
                break;
            }
        }
    }
    if (hit) {
        s.collided = true;
        s.killer = hit->id;
        layRemains(s);
        // A snake dies once: the first body it hits is the one that counts, so the test ends there
        // and the remains are laid a single time.
    }
}

void World::layRemains(MyZozi& s) {
    Number vx = s.xx, vy = s.yy;
    for (auto it = s.pts.rbegin(); it != s.pts.rend(); ++it) {
        const MybussDari& w = **it;
        if (w.dying) break;
        for (Int k = 0; k < 2; ++k) {
            const Number bx = k == 0 ? vx : (vx + w.xx) / 2;
            const Number by = k == 0 ? vy : (vy + w.yy) / 2;
            const Number x = bx + s.lsz * (random() - 0.5);
            const Number y = by + s.lsz * (random() - 0.5);
            const Int colour = toInt32(std::floor(random() * 8));
            FoodPtr f = newFood(x, y, 16, true, colour);
            setFoodSector(*f);
        }
        vx = w.xx;
        vy = w.yy;
    }
}

World::~World() {
    for (auto& f : foods) {
        if (f) f->eaten_by.reset();
    }
    for (auto& s : snakes) s->target_food.reset();
    if (snake) snake->target_food.reset();
}

// ---- death ----

bool World::bodyPointNear(Number x, Number y, Number r) {
    auto near = [&](const MyZozi& o) {
        for (auto it = o.pts.rbegin(); it != o.pts.rend(); ++it) {
            const MybussDari& q = **it;
            if (q.dying) break;
            if (std::fabs(q.xx - x) < r && std::fabs(q.yy - y) < r) return true;
        }
        return false;
    };
    if (body_index.live) {
        body_index.query(x, y, nearby_bodies);
        for (Int k : nearby_bodies) {
            if (near(*body_index.snake(k))) return true;
        }
        return false;
    }
    for (const auto& o : snakes) {
        if (near(*o)) return true;
    }
    return false;
}

bool World::insideWorld(Number x, Number y) const {
    const Number dx = x - grd, dy = y - grd;
    return std::sqrt(dx * dx + dy * dy) < grd98;
}

void World::applyDeathRule(MyZozi& s) {
    os.erase(snakeKey(s.id));
    s.id = -1234;
    s.dead = true;
    s.dead_amt = 0;
    s.edir = 0;
    s.collided = false;
    if (snake.get() == &s) player_died = true;
    if (deaths.size() < kMaxDeathReports) deaths.push_back({s.xx, s.yy, s.sc, snake.get() == &s});
}

}  // namespace zozi
