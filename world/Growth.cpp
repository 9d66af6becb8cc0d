// Growth, length and score: the growth tables, the size of a snake from its point count, the smoothed
// length, and the mass ledger of eating, boosting and laying points.
#include <algorithm>
#include <cmath>

#include "world/Tables.h"
#include "world/World.h"

namespace zozi {

namespace {

// Lengths past the table size stay valid for this many further entries.
constexpr Int kTableTail = 2048;

// Index i kept inside a table of `size` entries (size > 0).
inline size_t clampIndex(Int i, size_t size) {
    if (i < 0) return 0;
    if (static_cast<size_t>(i) >= size) return size - 1;
    return static_cast<size_t>(i);
}

}  // namespace

void World::setMscps(Number n) {
    if (n == mscps) return;
    const Int count = toInt32(n);
    if (count < 1) return;  // no table has a length-0 end to copy
    mscps = n;

    // Each point costs 1 / fmlts of its index in food; growth nearly stops at length n.
    fmlts.assign(static_cast<size_t>(count) + 1, 0);
    fpsls.assign(static_cast<size_t>(count) + 1, 0);
    for (Int i = 0; i < count; ++i) fmlts[i] = std::pow(1 - i / n, 2.25);
    fmlts[count] = fmlts[count - 1];
    fpsls[0] = 0;
    for (Int i = 1; i <= count; ++i) fpsls[i] = fpsls[i - 1] + 1 / fmlts[i - 1];

    fmlts.resize(fmlts.size() + kTableTail, fmlts.back());
    fpsls.resize(fpsls.size() + kTableTail, fpsls.back());
}

void World::applySnakeScale(MyZozi& sk, ScaleSite site) {
    if (site == ScaleSite::Preview) {
        // The preview looks like a new snake however many points it shows.
        sk.sc = 1;
        sk.sc13 = 1;
        sk.lsz = 29;
        sk.scang = 1;
    } else {
        sk.sc = std::min<Number>(6, 1 + (sk.sct - 2) / 106.0);
        sk.sc13 = std::pow(sk.sc, 1.3);
        sk.lsz = 29 * sk.sc;
        const Number t = (7 - sk.sc) / 6;
        sk.scang = 0.13 + 0.87 * (t * t);
    }
    sk.normal_speed = nsp1 + nsp2 * sk.sc;
    sk.ssp = sk.normal_speed;
    sk.fsp = sk.ssp + 0.1;
    sk.wsep = bsep * sk.sc;
    if (sk.wsep < 4.5 / gsc) sk.wsep = 4.5 / gsc;  // the floor follows the zoom
    if (site != ScaleSite::Plain) sk.sep = sk.wsep;
}

void World::snl(MyZozi& sk) {
    const Number old_tl = sk.tl;
    sk.tl = sk.sct + std::min<Number>(1, sk.fam);
    // Out of view (or never drawn yet) the length just jumps: nobody saw the old one.
    if (sk.iiv) ringJump(Ring{sk.fls, sk.fl, sk.flpos, sk.fltg}, lfas, sk.tl - old_tl);
    if (snake.get() == &sk) wumsts = true;
}

Number World::massFactor(const MyZozi& sk) const {
    if (fmlts.empty()) return 1;  // tables not built: every length counts as the start length
    Int k = toInt32(sk.sct + sk.fam);
    const Int top = toInt32(mscps) - 1;
    if (k > top) k = top;
    return fmlts[clampIndex(k, fmlts.size())];
}

void World::feedSnake(MyZozi& sk, Number z) {
    sk.fam += massFactor(sk) * z * z * 25 / 7845;
    snl(sk);
}

void World::payBoost(MyZozi& sk) {
    sk.fam -= boostCost(sk);
    if (sk.fam <= 0) {
        if (sk.sct <= 2) {
            // Two points are the least a snake can be: it stops boosting instead.
            sk.fam = 0;
            sk.accelerating = false;
        } else {
            sk.fam += 0.999999999;
            startOldestDying(sk);
            --sk.sct;
            applySnakeScale(sk);
        }
    }
    snl(sk);
}

bool World::layMass(MyZozi& sk) {
    if (sk.fam >= 1) {
        sk.fam -= 1;
        ++sk.sct;
        return true;
    }
    startOldestDying(sk);
    return false;
}

void World::startOldestDying(MyZozi& sk) {
    // The dying run is at the front, so the oldest live point is the first one past it.
    for (auto& p : sk.pts) {
        if (!p->dying) {
            p->dying = true;
            return;
        }
    }
}

Number World::scoreValue(Int s, Number f) const {
    if (fmlts.empty()) return 0;
    const size_t i = clampIndex(s, fmlts.size());
    return (fpsls[i] + f / fmlts[i] - 1) * 15 - 5;
}

Int World::scoreOf(Int s, Number f) const {
    return toInt32(scoreValue(s, f));
}

}  // namespace zozi
