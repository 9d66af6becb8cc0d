#pragma once
// Angle arithmetic of the simulation: headings are radians in [0, 2 pi), a difference between two
// headings lies in (-pi, pi]. Pure functions, no tables.
#include <cmath>

#include "world/Records.h"

namespace zozi {

inline constexpr Number kTwoPi = 6.283185307179586;
inline constexpr Number kPi = 3.141592653589793;

// The signed turn from heading b to heading a, in (-pi, pi]: the remainder of a - b (sign of the
// dividend), brought up by 2 pi when negative and down by 2 pi when above pi.
inline Number angleDiff(Number a, Number b) {
    Number d = std::fmod(a - b, kTwoPi);
    if (d < 0) d += kTwoPi;
    if (d > kPi) d -= kTwoPi;
    return d;
}

// An angle brought into [0, 2 pi); angles already inside are left exactly as they are.
inline Number normAngle(Number a) {
    if (a < 0 || a >= kTwoPi) {
        a = std::fmod(a, kTwoPi);
        if (a < 0) a += kTwoPi;
    }
    return a;
}

// One frame of a turn toward `want` by `amount`: dir 1 turns toward decreasing angle, 2 toward
// increasing. A turn that goes past `want` stops exactly on it and clears dir. dir 0 is left to the
// caller (the heading snaps to its target, the head's drawing angle stays).
inline void turnToward(Number& ang, Int& dir, Number want, Number amount) {
    if (dir == 1) {
        ang = normAngle(ang - amount);
        if (angleDiff(want, ang) > 0) {
            ang = want;
            dir = 0;
        }
    } else if (dir == 2) {
        ang = normAngle(ang + amount);
        if (angleDiff(want, ang) < 0) {
            ang = want;
            dir = 0;
        }
    }
}

}  // namespace zozi
