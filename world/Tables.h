#pragma once
// Number conversions and table helpers that the hot paths share: the 32-bit wrap of int(x), the angle
// table index, the half-cosine smoothing ramps and the smoothing ring that spreads a sudden jump of a
// quantity over the next frame units. Free functions over plain fields, callable from any thread-free
// context; none of them allocates except buildRamp.
#include <cmath>
#include <cstdint>
#include <vector>

#include "world/Records.h"

namespace zozi {

// int(x): truncates toward zero and wraps into 32 bits the way the game's number conversion always
// has (NaN and infinities give 0). A plain cast of an out-of-range double would be undefined, so the
// wrap is done by hand.
inline Int toInt32(Number x) {
    if (!std::isfinite(x)) return 0;
    const Number t = std::trunc(x);
    if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<Int>(t);
    Number m = std::fmod(t, 4294967296.0);  // exact, in (-2^32, 2^32)
    if (m < 0) m += 4294967296.0;
    const auto u = static_cast<uint32_t>(m);
    return static_cast<Int>(u);  // two's complement wrap (defined since C++20)
}

// Index into the 65536-entry angle tables for an angle in radians, any sign or size: the truncated
// product with 65536 / 2 pi, kept to its low 16 bits, so negative angles wrap onto the circle.
inline Int angIndex(Number ang, Number pm2) {
    return toInt32(ang * pm2) & 65535;
}

// A ramp of n entries falling along a half cosine from 1 at entry 0 to 0 at entry n - 1.
std::vector<Number> buildRamp(Int n);

// A smoothing ring: `slots` holds the pending corrections, `value` the correction shown now, `pos`
// the read position and `remaining` the slots still to be consumed (-1 once idle). The displayed
// quantity is the true one plus `value`.
struct Ring {
    std::vector<Number>& slots;
    Number& value;
    Int& pos;
    Int& remaining;
};

// The quantity has just jumped by d: spread -d over the ring along `ramp` (same size as the ring), so
// quantity + value is continuous across the jump.
void ringJump(Ring ring, const std::vector<Number>& ramp, Number d);

// Consumes one slot per whole frame unit crossed this frame (vfrb); a frame with vfrb > 0 that finds
// nothing left sets the ring idle with a zero correction.
void ringAdvance(Ring ring, Int vfrb);

}  // namespace zozi
