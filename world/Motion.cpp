// Snake motion: the boost ramp, the per-snake step (turning, the head's drawing angle, moving, the
// tip and the collision test, laying points, pulling the body, dying tail points and easing, pupils,
// the phase ring, fading), the boost switch and the fade of the player's name.
#include <algorithm>
#include <cmath>

#include "world/Angles.h"
#include "world/Tables.h"
#include "world/World.h"

namespace zozi {

namespace {

// v moves toward target by at most step and never passes it.
inline void approach(Number& v, Number target, Number step) {
    if (v < target) {
        v += step;
        if (v > target) v = target;
    } else if (v > target) {
        v -= step;
        if (v < target) v = target;
    }
}

// A new easing entry on a point that was just pulled by (mx, my): it keeps being drawn where it was
// and glides to its new place. The vectors only ever grow; eiu says how many entries are live.
inline void addEasing(MybussDari& p, Number mx, Number my) {
    p.fx += mx;
    p.fy += my;
    const size_t e = static_cast<size_t>(p.eiu);
    if (e < p.exs.size()) {
        p.exs[e] = mx;
        p.eys[e] = my;
        p.efs[e] = 0;
        p.ems[e] = 2;
    } else {
        p.exs.push_back(mx);
        p.eys.push_back(my);
        p.efs.push_back(0);
        p.ems.push_back(2);
    }
    ++p.eiu;
}

// Ages a point's easing entries by this frame's whole units and sums what is left of them into the
// drawing offset. Entries run from the last to the first, so the last one can fill a finished slot.
inline void ease(MybussDari& p, Int vfrb, Int vfrb2, const Number* hfas, Int hfc) {
    Number sx = 0, sy = 0;
    for (Int j = p.eiu - 1; j >= 0; --j) {
        const Number age = p.efs[j] + (p.ems[j] == 2 ? vfrb2 : vfrb);
        if (age >= hfc) {
            const Int last = --p.eiu;
            p.exs[j] = p.exs[last];
            p.eys[j] = p.eys[last];
            p.efs[j] = p.efs[last];
            p.ems[j] = p.ems[last];
        } else {
            p.efs[j] = age;
            const Number f = hfas[toInt32(age)];  // ages are whole and below hfc here
            sx += p.exs[j] * f;
            sy += p.eys[j] * f;
        }
    }
    p.fx = sx;
    p.fy = sy;
}

}  // namespace

void World::fadePlayerName() {
    MyZozi& sk = *snake;
    if (sk.na > 0) {
        // Shown fully for 500 units, then faded out over the next 1000.
        sk.fnfr += vfrb;
        if (sk.fnfr > 500) {
            sk.na -= 0.001 * vfr;
            if (sk.na < 0) sk.na = 0;
        }
    }
}

void World::rampSpeed(MyZozi& sk) {
    // Big snakes take up to 2.5 times as long to reach full boost and to come off it.
    const Number g = 1 + 0.305 * (sk.sc - 1);
    if (sk.accelerating) {
        if (sk.acceleration_amount < 0.9999) {
            sk.acceleration_amount += 0.015 * vfr / g;
            if (sk.acceleration_amount > 1) sk.acceleration_amount = 1;
            sk.sp = sk.normal_speed + (nsp3 - sk.normal_speed) * sk.acceleration_amount;
            sk.spang = std::min<Number>(1, sk.sp / spangdv);
        }
    } else if (sk.acceleration_amount > 0) {
        sk.acceleration_amount -= 0.02 * vfr / g;
        if (sk.acceleration_amount < 0) sk.acceleration_amount = 0;  // sp lands exactly on normal_speed
        sk.sp = sk.normal_speed + (nsp3 - sk.normal_speed) * sk.acceleration_amount;
        sk.spang = std::min<Number>(1, sk.sp / spangdv);
    }
}

void World::rampSpeeds() {
    for (size_t i = snakes.size(); i-- > 0;) rampSpeed(*snakes[i]);
}

void World::stepSnakes() {
    // A match tests every moving tip against the other bodies: through the grid of the bodies, built
    // now and grown by each snake's new head as it moves. No snake joins the list in here, and one
    // leaves only at its own turn, so entry i is snakes[i] when snake i moves.
    if (single_player && use_body_grid)
        body_index.build(snakes, 2 * grd, collisionReach(), true);  // the dead are never hit
    // From the last to the first: the oldest snake (the player's) moves first.
    for (size_t i = snakes.size(); i-- > 0;) {
        if (i >= snakes.size()) continue;  // the list shrank under us
        const SnakePtr sk = snakes[i];     // keeps it alive should its death clear the world
        const bool gone = stepSnake(*sk);
        if (body_index.live) body_index.grow(static_cast<Int>(i), sk->xx, sk->yy);
        if (gone && i < snakes.size() && snakes[i] == sk) {
            snakes.erase(snakes.begin() + i);
            if (body_index.live) body_index.remove(static_cast<Int>(i));
        }
    }
    body_index.live = false;
}

bool World::stepSnake(MyZozi& sk) {
    // 1. This frame's turn and step are worked out where they happen (turnHead, moveHead): nothing
    //    in between changes what they depend on.

    // 2. Displayed speed, boost light and displayed length; only what is on screen is smoothed.
    if (!sk.dead) {
        if (sk.iiv) {
            showSpeed(sk, sk.sp);
            ringAdvance(Ring{sk.fls, sk.fl, sk.flpos, sk.fltg}, vfrb);
            sk.cfl = sk.tl + sk.fl;
        } else {
            sk.cfl = sk.tl;
        }
    }

    // 3. Turning; a dead snake still turns toward its last wish.
    turnHead(sk);

    // 4. Blend of the head's drawing direction back to the current segment after a laying.
    if (sk.ehl != 1) {
        sk.ehl += 0.03 * vfr;
        if (sk.ehl > 1) sk.ehl = 1;
    }

    // 5. The head's drawing angle follows the segment from the newest point to the head.
    if (!sk.pts.empty()) {
        const MybussDari& p = *sk.pts.back();
        const Number dx = sk.xx - p.xx - p.fx + p.ebx * (1 - sk.ehl);
        const Number dy = sk.yy - p.yy - p.fy + p.eby * (1 - sk.ehl);
        sk.wehang = std::atan2(dy, dx);
    }
    if (!sk.dead && sk.ehang != sk.wehang) {
        const Number d = angleDiff(sk.wehang, sk.ehang);
        if (d < 0) {
            sk.edir = 1;
        } else if (d > 0) {
            sk.edir = 2;
        }
    }
    turnToward(sk.ehang, sk.edir, sk.wehang, 0.1 * vfr);

    // Points that were in the body before this frame's laying; a new point has nothing to age yet.
    const size_t old_count = sk.pts.size();

    // 6. Moving, the collision test of a match, and laying a point.
    if (!sk.dead) {
        moveHead(sk);

        if (single_player) {
            const Int ai = angIndex(sk.ang, pm2);
            const Number ux = angx[ai], uy = angy[ai];
            const Number half = sk.sc * 29 / 2;
            const Number tx = sk.xx + ux * half, ty = sk.yy + uy * half;
            Number px = tx + 0.01, py = ty + 0.01;
            if (sk.hlt) {
                px = sk.ltipx;
                py = sk.ltipy;
            }
            sk.hlt = true;
            sk.ltipx = tx;
            sk.ltipy = ty;
            checkCollision(sk, px, py, tx, ty);
            const Number cx = sk.xx - grd, cy = sk.yy - grd;
            // Nothing keeps a snake inside the world: leaving the circle kills it.
            if (sk.collided || cx * cx + cy * cy > grd98 * grd98) applyDeathRule(sk);
        }

        if (!sk.dead && !sk.pts.empty()) {
            const MybussDari& last = *sk.pts.back();
            const Number dx = sk.xx - last.xx, dy = sk.yy - last.yy;
            if (std::sqrt(dx * dx + dy * dy) >= sk.msl) {
                // 6.1 Mass turns into length, or the tail gives a point up.
                const bool grown = layMass(sk);

                // 6.2 The new point at the head, from the pool when it has one.
                sk.pts.push_back(takePoint(sk.xx, sk.yy, dx, dy));

                // 6.3 Body tightening: from two places behind the new point down to the tail, each
                //     point is pulled toward the one after it, gently near the head and by cst past
                //     the fourth. On screen the pulled points keep their drawn place and ease in.
                const Int a = static_cast<Int>(sk.pts.size()) - 3;
                if (a >= 1) {
                    Number nx = sk.pts[a]->xx, ny = sk.pts[a]->yy;
                    const bool in_view = sk.iiv;
                    Int n = 0;
                    for (Int i = a - 1; i >= 0; --i) {
                        ++n;
                        const Number f = n <= 4 ? cst * n / 4 : cst;
                        MybussDari& p = *sk.pts[i];
                        const Number ox = p.xx, oy = p.yy;
                        p.xx += (nx - p.xx) * f;
                        p.yy += (ny - p.yy) * f;
                        if (in_view) addEasing(p, ox - p.xx, oy - p.yy);
                        nx = p.xx;
                        ny = p.yy;
                    }
                }

                // 6.4 Size follows the count (and the zoom); the length after a growth.
                applySnakeScale(sk);
                if (grown) snl(sk);

                // 6.5 The drawn body phase drops by one spacing; on screen the jump is spread.
                const Number c = sk.chl;
                sk.chl = 0;
                if (sk.iiv) ringJump(Ring{sk.fchls, sk.fchl, sk.fpos, sk.ftg}, rfas, 1 - c);

                // 6.6 The head's drawing direction starts from the previous segment again.
                sk.ehl = 0;
            }
        }
    }

    // 7. Dying tail points fade and leave; pulled points ease back to their true place.
    if (vfrb > 0 && old_count > 0) {
        const Number dda = 0.0015 * vfr;
        const Number* hf = hfas.data();
        bool finished = false;
        for (size_t i = old_count; i-- > 0;) {
            MybussDari& p = *sk.pts[i];
            if (p.dying) {
                p.da += dda;
                if (p.da > 1) finished = true;
            }
            if (p.eiu > 0) ease(p, vfrb, vfrb2, hf, hfc);
        }
        if (finished) {
            // Finished points go to the pool newest first; the others keep their order. They sit at
            // the front (the dying run), so the body shifts once per frame at most.
            for (size_t i = old_count; i-- > 0;) {
                PointPtr& p = sk.pts[i];
                if (p->dying && p->da > 1) {
                    p->dying = false;
                    points_dp.add(std::move(p));
                }
            }
            sk.pts.erase(std::remove(sk.pts.begin(), sk.pts.end(), nullptr), sk.pts.end());
        }
    }

    // 8. Pupils look along eang.
    {
        const Int ei = angIndex(sk.eang, pm2);
        const Number step = vfr / 6;
        approach(sk.rex, angx[ei] * sk.pma, step);
        approach(sk.rey, angy[ei] * sk.pma, step);
    }

    // 9. The body phase ring.
    ringAdvance(Ring{sk.fchls, sk.fchl, sk.fpos, sk.ftg}, vfrb);

    // 10. Fading in after creation, fading out after death; a faded-out snake leaves the world
    //     (its points are not returned to the pool).
    if (sk.dead) return fadeOut(sk);
    fadeIn(sk);
    return false;
}

// ---- the head's motion ----

void World::turnHead(MyZozi& sk) const {
    if (sk.dir == 0) {
        sk.ang = sk.wang;
    } else {
        turnToward(sk.ang, sk.dir, sk.wang, mamu * vfr * sk.scang * sk.spang);
    }
}

Number World::moveHead(MyZozi& sk) const {
    // One step never exceeds the point spacing, so one laying test per frame is enough.
    Number csp = sk.sp * vfr / 4;
    if (csp > sk.msl) csp = sk.msl;
    const Int ai = angIndex(sk.ang, pm2);
    sk.xx += angx[ai] * csp;
    sk.yy += angy[ai] * csp;
    sk.chl += csp / sk.msl;
    return csp;
}

void World::aimHead(MyZozi& sk, Number a) {
    sk.eang = a;
    Number d = std::fmod(a - sk.ang, 2 * kPi);
    if (d > kPi) d -= 2 * kPi;
    if (d <= -kPi) d += 2 * kPi;
    if (d != 0) {
        sk.dir = d < 0 ? 1 : 2;
        sk.wang = a;
    }
}

// ---- a snake's animation ----

void World::showSpeed(MyZozi& sk, Number target) {
    approach(sk.tsp, target, speed_shown_rate * vfr);
    if (sk.tsp > sk.fsp) sk.sfr += (sk.tsp - sk.fsp) * vfr * boost_light_rate;
}

void World::fadeIn(MyZozi& sk) {
    if (sk.alive_amt < 1) {
        sk.alive_amt += fade_in_rate * vfr;
        if (sk.alive_amt > 1) sk.alive_amt = 1;
    }
}

bool World::fadeOut(MyZozi& sk) {
    sk.dead_amt += fade_out_rate * vfr;
    return sk.dead_amt >= 1;
}

}  // namespace zozi
