// The world's records and lookup tables: the point pool, the frame's units, the angle tables, the
// smoothing ramps and rings, and the snake factory.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "world/Tables.h"
#include "world/World.h"

namespace zozi {

// ---- the pool of free body points ----

void MyZoziMarDone::add(PointPtr p) {
    // Slots below end_pos hold points and those from end_pos to len are empty, so the vector grows
    // only when every slot is filled.
    if (end_pos == len) {
        os.push_back(std::move(p));
        ++len;
    } else {
        os[end_pos] = std::move(p);
    }
    ++end_pos;
}

PointPtr MyZoziMarDone::get() {
    if (end_pos < 1) return nullptr;
    --end_pos;
    return std::move(os[end_pos]);  // leaves the slot empty
}

// ---- ramps and rings ----

std::vector<Number> buildRamp(Int n) {
    // n must be at least 2, since n - 1 is the divisor. For n = 3 the entries are 1, 0.5 and 0.
    std::vector<Number> r(n);
    for (Int i = 0; i < n; ++i) r[i] = 0.5 * (1 - std::cos(std::numbers::pi * (n - 1 - i) / (n - 1)));
    return r;
}

void ringJump(Ring ring, const std::vector<Number>& ramp, Number d) {
    const Int n = static_cast<Int>(ring.slots.size());
    Int k = ring.pos;
    // The write starts at the read position and goes once round the ring, so entry 0 of the ramp
    // meets the slot shown next. Subtracting lets a new jump add to corrections still pending. On
    // an idle ring, d = 10 gives a value of -10, which cancels the jump at first and then fades.
    for (Int i = 0; i < n; ++i) {
        ring.slots[k] -= d * ramp[i];
        if (++k >= n) k = 0;
    }
    ring.value = ring.slots[ring.pos];
    ring.remaining = n;
}

void ringAdvance(Ring ring, Int vfrb) {
    if (vfrb <= 0) return;
    if (ring.remaining > 0) {
        const Int n = static_cast<Int>(ring.slots.size());
        // A long frame skips through several slots and shows the last one consumed; the limit
        // stops it running past the pending ones. Consumed slots are zeroed because ringJump adds
        // to what it finds there.
        const Int k = vfrb < ring.remaining ? vfrb : ring.remaining;
        for (Int i = 0; i < k; ++i) {
            ring.value = ring.slots[ring.pos];
            ring.slots[ring.pos] = 0;
            if (++ring.pos >= n) ring.pos = 0;
        }
        ring.remaining -= k;
    } else if (ring.remaining == 0) {
        ring.remaining = -1;
        ring.value = 0;
    }
}

// ---- the frame's units ----

void World::countFrameUnits(Number units) {
    vfr = units;
    lfr = fr;
    fr += vfr;
    // Differencing the truncated sums carries fractions between frames: frames of 0.6 bring fr
    // from 0 to 0.6, 1.2, 1.8 and 2.4, and cross 0, 1, 0 and 1 units.
    vfrb = toInt32(fr) - toInt32(lfr);

    lfr2 = fr2;
    fr2 += 2 * vfr;
    vfrb2 = toInt32(fr2) - toInt32(lfr2);
}

// ---- the world's tables ----

void World::fillAngleTables() {
    if (angx.empty()) angx.assign(65536, 0);
    if (angy.empty()) angy.assign(65536, 0);
    for (Int i = 0; i < 65536; ++i) {
        angx[i] = std::cos(i * plm);
        angy[i] = std::sin(i * plm);
    }
}

// The ramps share their sizes with the rings made in newSnake (lfc for fls, rfc for fchls),
// because ringJump indexes the ramp by the ring's size.
void World::buildRamps() {
    lfas = buildRamp(lfc);
    rfas = buildRamp(rfc);
    hfas = buildRamp(hfc);
}

// ---- the snake factory ----

PointPtr World::takePoint(Number xx, Number yy, Number ebx, Number eby) {
    PointPtr p = points_dp.get();
    if (!p) p = std::make_unique<MybussDari>();
    p->eiu = 0;
    p->xx = xx;
    p->yy = yy;
    p->fx = p->fy = 0;
    p->da = 0;
    p->ebx = ebx;
    p->eby = eby;
    p->dying = false;
    return p;
}

SnakePtr World::newSnake(Int id, Number xx, Number yy, Int skin, Number ang, PointList* body) {
    auto sk = std::make_shared<MyZozi>();
    sk->id = id;
    sk->xx = xx;
    sk->yy = yy;

    setSkin(*sk, foldSkin(skin));  // from here on the colour index is sk->cv

    sk->fnfr = 0;
    sk->na = 1;
    sk->chl = 0;
    sk->tsp = 0;
    sk->sfr = 0;

    deriveOwnColour(*sk);

    sk->sc = 1;
    sk->sc13 = 1;
    sk->lsz = 29;
    // At scale 1 this is 4.25 + 0.5 = 4.75 with the default speeds, and fsp is 4.85.
    sk->ssp = nsp1 + nsp2 * sk->sc;
    sk->fsp = sk->ssp + 0.1;
    sk->msp = nsp3;
    sk->sep = sk->wsep = bsep;

    sk->fchls.assign(rfc, 0);
    sk->fpos = sk->ftg = 0;
    sk->fchl = 0;

    sk->ehang = sk->wehang = ang;
    sk->ehl = 1;
    sk->msl = 42;
    sk->fam = 0;
    sk->ang = sk->eang = sk->wang = ang;
    sk->rex = sk->rey = 0;
    sk->sp = 2;

    if (body) {
        sk->pts = std::move(*body);
        body->clear();
        sk->sct = static_cast<Int>(sk->pts.size());
        // sct counts live points only: three points with a dying one at the front give 2.
        if (!sk->pts.empty() && sk->pts.front()->dying) --sk->sct;  // the dying run starts at the tail
    } else {
        sk->sct = 0;
    }

    sk->flpos = 0;
    sk->fls.assign(lfc, 0);
    sk->fl = 0;
    sk->fltg = 0;
    sk->tl = sk->sct + sk->fam;
    // The shown length starts equal to the true one, so a new snake has no length correction
    // pending.
    sk->cfl = sk->tl;
    sk->scang = 1;
    sk->normal_speed = nsp1 + nsp2 * sk->sc;
    sk->dead_amt = 0;
    sk->alive_amt = 0;

    // The tip lies half of 29 scaled units ahead of the head, 14.5 at scale 1.
    sk->ltipx = sk->xx + std::cos(sk->ang) * sk->sc * 29 / 2;
    sk->ltipy = sk->yy + std::sin(sk->ang) * sk->sc * 29 / 2;
    sk->hlt = true;

    snakes.insert(snakes.begin(), sk);
    std::string key = "s";  // appended rather than "s" + ...: GCC 12 warns falsely on the latter
    key += std::to_string(id);
    // Both containers share ownership of the snake. A repeated id replaces the entry here, while
    // `snakes` keeps both.
    os[key] = sk;
    return sk;
}

SnakePtr World::makeSnake(const SnakeDef& def) {
    SnakePtr sk = newSnake(def.id, def.x, def.y, def.skin, def.ang, def.body);
    if (def.player) snake = sk;  // before snl, which asks for the player's score line
    sk->nick = def.nick;
    // Replaces the bare record's speed of 2; with the defaults spang becomes 4.25 / 4.8, about
    // 0.885.
    sk->sp = nsp1;
    sk->spang = std::min<Number>(1, sk->sp / spangdv);
    applySnakeScale(*sk, ScaleSite::Start);
    snl(*sk);
    return sk;
}

SnakePtr World::placeSnake(Int id, Number hx, Number hy, Number a, Int skin, const std::string& nick,
                           bool player) {
    const Number ux = std::cos(a), uy = std::sin(a);
    PointList body;
    Number cx = hx, cy = hy;
    // With a = 0, msl = 42 and a start of (100, 100), the points fall at (58, 100) and (16, 100),
    // each with offset (-42, 0). The start itself gets no point, and the head ends on the last one
    // laid, which keeps the body tail first.
    for (Int k = 0; k < start_points; ++k) {
        const Number px = cx, py = cy;
        cx -= ux * msl;
        cy -= uy * msl;
        body.push_back(takePoint(cx, cy, cx - px, cy - py));
    }
    return makeSnake(
        {.id = id, .x = cx, .y = cy, .ang = a, .skin = skin, .body = &body, .nick = nick, .player = player});
}

}  // namespace zozi
