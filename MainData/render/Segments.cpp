// The body of a snake as the renderer sees it: a chain of quadratic curves through the midpoints of
// its body points, sampled in quarter steps and cut at the smoothed length, with a body disc placed
// every `sep` units along the samples.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "world/Tables.h"

namespace zozi {

namespace {

constexpr Number kStep = 0.25;  // curve parameter step of one sample

}  // namespace

Number MyZoziPutta::stepAngle(Number dx, Number dy) const {
    if (at2lt.size() == 65536) {
        if (dx >= -15 && dx < 15 && dy >= -15 && dy < 15) {
            return at2lt[static_cast<size_t>(toInt32(dy * 8 + 128) * 256 + toInt32(dx * 8 + 128))];
        }
        if (dx >= -127 && dx < 127 && dy >= -127 && dy < 127) {
            return at2lt[static_cast<size_t>(toInt32(dy + 128) * 256 + toInt32(dx + 128))];
        }
    }
    return std::atan2(dy, dx);
}

Number MyZoziPutta::stepLength(Number dx, Number dy) const {
    const Number ax = std::fabs(dx), ay = std::fabs(dy);
    if (ax < 15 && ay < 15 && dist16t.size() == 65536) {
        return dist16t[static_cast<size_t>(toInt32(ay * 16) * 256 + toInt32(ax * 16))];
    }
    return std::sqrt(dx * dx + dy * dy);
}

void MyZoziPutta::layoutSegments(MyZozi& sk) {
    // Records come from the pool by index; a longer body than ever before appends new ones.
    auto place = [this](Int k, Number x, Number y, Number ang) {
        if (k >= sgc) {
            segs.emplace_back();
            sgc = static_cast<Int>(segs.size());
        }
        MyZoziIllu& g = segs[static_cast<size_t>(k)];
        g.x = x;
        g.y = y;
        g.ang = ang;
        g.iiv = inBodyView(x, y);
    };

    const Number hx = sk.xx, hy = sk.yy;
    place(0, hx, hy, sk.ang);
    sgp = 1;

    // The phase of the first sample follows the head's progress since the newest point, so the
    // samples stay put on the body while the head moves; R counts the body left to walk, in points.
    const Number c = sk.chl + sk.fchl;
    Number f = std::fmod(c, kStep);
    if (f < 0) f += kStep;
    const Number t0 = kStep - f;
    Number R = sk.cfl + 1 - kStep * std::ceil(c / kStep);

    if (sk.sep < sk.wsep) {
        sk.sep = std::min(sk.wsep, sk.sep + 0.003);
    } else if (sk.sep > sk.wsep) {
        sk.sep = std::max(sk.wsep, sk.sep - 0.003);
    }
    const Number sep = sk.sep;

    Number W = 0;             // walked since the last placed segment
    Number ax = hx, ay = hy;  // current sample
    Number lx = hx, ly = hy;  // sample before it
    Number sx = hx, sy = hy;  // start of the current curve
    Number px = hx, py = hy;  // previous body point: the current curve's control point
    bool ended = false;

    for (size_t i = sk.pts.size(); i-- > 0 && !ended;) {
        if (R <= -kStep) break;
        const MybussDari& p = *sk.pts[i];
        const Number qx = p.xx + p.fx, qy = p.yy + p.fy;
        const Number ex = (px + qx) / 2, ey = (py + qy) / 2;  // the curve ends between the two points

        for (Int k = 0; k < 4; ++k) {
            const Number t = t0 + k * kStep;
            const Number u = 1 - t;
            const Number a = u * u, b = 2 * t * u, d2 = t * t;
            lx = ax;
            ly = ay;
            ax = a * sx + b * px + d2 * ex;
            ay = a * sy + b * py + d2 * ey;
            if (R < 0) {
                // The body ends at its exact fractional length: pull the sample back along its step.
                const Number keep = 1 + R / kStep;
                ax = lx + (ax - lx) * keep;
                ay = ly + (ay - ly) * keep;
            }
            const Number dx = ax - lx, dy = ay - ly;
            const Number d = stepLength(dx, dy);
            if (W + d < sep || sep <= 0) {
                W += d;
            } else {
                const Int n = toInt32(std::floor((d + W) / sep));
                const Number ang = stepAngle(dx, dy);
                for (Int m = 1; m <= n; ++m) {
                    const Number along = (m * sep - W) / d;
                    place(sgp, lx + dx * along, ly + dy * along, ang);
                    ++sgp;
                }
                W = d - (n * sep - W);
            }
            if (R < 1) {
                R -= kStep;
                if (R <= -kStep) {
                    ended = true;
                    break;
                }
            }
        }
        if (!ended && R >= 1) R -= 1;
        sx = ex;
        sy = ey;
        px = qx;
        py = qy;
    }

    // The tail tip closes the body at the last sample, facing along the last step.
    place(sgp, ax, ay, stepAngle(ax - lx, ay - ly));
    ++sgp;
}

}  // namespace zozi
