#pragma once
// The square rings of cells around a grid cell, for nearest-first searches: ring 0 is the cell itself,
// ring k the cells k steps out in x or y. A search walks the rings outward and stops once the ring it
// would visit next cannot hold anything nearer than what it found.
#include "world/Records.h"

namespace zozi {

// Calls visit(ix, iy) once for every cell of ring k around (cx, cy); cells off the grid are the
// caller's to skip.
template <typename Visit>
void visitRing(Int cx, Int cy, Int k, Visit&& visit) {
    if (k == 0) {
        visit(cx, cy);
        return;
    }
    for (Int i = -k; i <= k; ++i) {
        visit(cx + i, cy - k);
        visit(cx + i, cy + k);
    }
    for (Int i = -k + 1; i <= k - 1; ++i) {
        visit(cx - k, cy + i);
        visit(cx + k, cy + i);
    }
}

}  // namespace zozi
