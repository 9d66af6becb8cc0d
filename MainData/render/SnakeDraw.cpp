// Drawing one snake from its laid-out segments: the soft shadows, the lit body discs from the tail to
// the head, the running boost light, the flicker of a dying snake, and the eyes on top.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/QuadBatch.h"
#include "world/Tables.h"

namespace zozi {

Number MyZoziPutta::deathGlow(Number dead_amt) {
    constexpr Number pi = std::numbers::pi;
    return (0.3 + 0.3 * std::fabs(std::sin(5 * pi * dead_amt))) * std::sin(pi * dead_amt);
}

void MyZoziPutta::drawSnake(const MyZozi& sk) {
    if (!snake_batch || sgp <= 0) return;
    const Number s = sk.sc;
    const Number L = 29 * s / 64;  // the 64-pixel discs then show 29 x s units across
    auto g = [&sk](Int j) { return j < 4 ? 1 + (4 - j) * sk.swell : 1.0; };
    auto cosT = [this](Number a) { return angx[static_cast<size_t>(angIndex(a, pm2))]; };
    auto sinT = [this](Number a) { return angy[static_cast<size_t>(angIndex(a, pm2))]; };

    const Number life = sk.alive_amt * (1 - sk.dead_amt);
    const Number aa = life * life;  // a new snake fades in, a dying one fades out
    const bool boosting = sk.tsp > sk.fsp;
    Number om = 0;
    if (boosting) {
        const Number span = sk.msp - sk.ssp;
        const Number k = span > 0 ? std::clamp((sk.tsp - sk.ssp) / span, 0.0, 1.0) : 1.0;
        om = life * k;
    }
    const Number am = aa * (1 - om);  // shadows fade out while boosting

    auto shadow = [&](Int k, Number alpha) {
        const MyZoziIllu& q = segs[static_cast<size_t>(k)];
        display::Image& im = *ksmc_ii;
        im.x = q.x;
        im.y = q.y;
        im.rotation = 0;  // never rotated: the shadow always falls down the screen
        im.scaleX = im.scaleY = L * g(k);
        im.alpha = alpha;
        snake_batch->addImage(im);
    };

    // Shadows of the head end; the rest come interleaved with the body below.
    if (ksmc_ii) {
        for (Int j = std::min<Int>(8, sgp - 1); j >= 0; --j) {
            if (segs[static_cast<size_t>(j)].iiv) shadow(j, am * 0.4 * (1 - j / 9.0));
        }
    }

    // Body from the tail to the head, so the head ends on top. Each shadow goes in just before the disc
    // two places nearer the head: together with the head-end pass every shadow sums to 0.4 x am.
    const size_t colours = kmc_iis.size();
    for (Int j = sgp - 1; j >= 0; --j) {
        if (j >= 2 && ksmc_ii) {
            const Int k = j - 2;
            if (segs[static_cast<size_t>(k)].iiv) shadow(k, k < 9 ? am * 0.4 * k / 9.0 : am * 0.4);
        }
        const MyZoziIllu& q = segs[static_cast<size_t>(j)];
        if (!q.iiv || sk.rbl <= 0) continue;
        const SegmentColour sc = stripeColour(sk, j);
        if (sc.cv < 0 || static_cast<size_t>(sc.cv) >= colours) continue;
        const auto& shades = kmc_iis[static_cast<size_t>(sc.cv)];
        if (sc.shade < 0 || static_cast<size_t>(sc.shade) >= shades.size() || !shades[sc.shade]) continue;
        display::Image& im = *shades[static_cast<size_t>(sc.shade)];
        im.x = q.x;
        im.y = q.y;
        im.rotation = q.ang;  // the bright band of the disc runs along the body
        im.scaleX = im.scaleY = L * g(j);
        im.alpha = aa;
        snake_batch->addImage(im);
    }

    auto glowImage = [this](Int cv) -> display::Image* {
        if (cv < 0 || static_cast<size_t>(cv) >= kmc_add_iis.size()) return nullptr;
        return kmc_add_iis[static_cast<size_t>(cv)];
    };

    // The boost light runs along the body as sfr grows; only every third segment glows.
    if (boosting && snake_add_batch && sk.rbl > 0) {
        for (Int j = sgp - 1; j >= 0; --j) {
            const MyZoziIllu& q = segs[static_cast<size_t>(j)];
            if (!q.iiv || j % 3 != 0) continue;
            display::Image* im = glowImage((*sk.rbcs)[static_cast<size_t>(j % sk.rbl)]);
            if (!im) continue;
            im->x = q.x;
            im->y = q.y;
            im->rotation = q.ang;
            im->scaleX = im->scaleY = 1.5 * L * g(j);
            im->alpha = aa * om * (0.5 + 0.5 * cosT(j / 4.0 - sk.sfr));
            snake_add_batch->addImage(*im);
        }
    }

    // A dying snake flares up once over its fade, with five flickers, in its main colour.
    if (sk.dead && snake_add_batch) {
        const Number F = deathGlow(sk.dead_amt);
        display::Image* im = glowImage(sk.cv);
        for (Int j = sgp - 1; j >= 0 && im; --j) {
            const MyZoziIllu& q = segs[static_cast<size_t>(j)];
            if (!q.iiv || j % 3 != 0) continue;
            im->x = q.x;
            im->y = q.y;
            im->rotation = q.ang;
            im->scaleX = im->scaleY = L * g(j);
            im->alpha = F * (0.6 + 0.4 * std::cos(j / 4.0 - 15 * sk.dead_amt));
            snake_add_batch->addImage(*im);
        }
    }

    // Eyes: two whites beside the head along the drawn head angle, then the pupils looking where the
    // snake wants to go.
    if (!eye_ii || eye_ii->width() <= 0) return;
    display::Image& eye = *eye_ii;
    const Number e = sk.ehang;
    const Number ed = 6 * s, es = 6 * s;
    const Number ux = cosT(e), uy = sinT(e);
    const Number lx = cosT(e - pih), ly = sinT(e - pih);  // u(e - pi/2)
    const Number rx = cosT(e + pih), ry = sinT(e + pih);  // u(e + pi/2)
    eye.rotation = 0;
    eye.color = static_cast<uint32_t>(sk.ec);
    eye.alpha = 0.75 * aa;
    eye.scaleX = 12 * s / eye.width();
    eye.scaleY = 12 * s / eye.height();
    eye.x = sk.xx + ux * ed + lx * (es + 0.5);
    eye.y = sk.yy + uy * ed + ly * (es + 0.5);
    snake_batch->addImage(eye);
    eye.x = sk.xx + ux * ed + rx * (es + 0.5);
    eye.y = sk.yy + uy * ed + ry * (es + 0.5);
    snake_batch->addImage(eye);
    eye.color = static_cast<uint32_t>(sk.ppc);
    eye.alpha = sk.ppa * aa;
    eye.scaleX = 7 * s / eye.width();
    eye.scaleY = 7 * s / eye.height();
    const Number px = sk.xx + ux * (ed + 0.5) + sk.rex * s, py = sk.yy + uy * (ed + 0.5) + sk.rey * s;
    eye.x = px + lx * es;
    eye.y = py + ly * es;
    snake_batch->addImage(eye);
    eye.x = px + rx * es;
    eye.y = py + ry * es;
    snake_batch->addImage(eye);
}

}  // namespace zozi
