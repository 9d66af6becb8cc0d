#pragma once
// Small plane-geometry helpers of the arena's hot loops: the Chebyshev pre-filter distance and the
// crossing test of two segments. Header-only so the loops inline them; pure functions, no state.
#include <algorithm>
#include <cmath>

namespace zozi::arena {

// The larger of the absolute x and y differences: the cheap distance every search filters with.
inline double chebyshev(double ax, double ay, double bx, double by) {
    return std::max(std::fabs(ax - bx), std::fabs(ay - by));
}

// Does the segment (x1,y1)-(x2,y2) cross the segment (x3,y3)-(x4,y4)? The two lines are intersected
// by Cramer's rule; parallel or degenerate pairs (determinant 0) never cross. The intersection must
// lie inside the closed range of both segments on each axis; a segment whose ends share an x (or y)
// only accepts a point with exactly that x (or y).
inline bool segmentsCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                          double y4) {
    const double a1 = x1 - x2, b1 = y1 - y2;
    const double a2 = x3 - x4, b2 = y3 - y4;
    const double det = a1 * b2 - b1 * a2;
    if (det == 0) return false;
    const double c1 = x1 * y2 - y1 * x2;
    const double c2 = x3 * y4 - y3 * x4;
    const double px = (c1 * a2 - a1 * c2) / det;
    const double py = (c1 * b2 - b1 * c2) / det;
    auto within = [](double v, double e1, double e2) {
        return e1 <= e2 ? (v >= e1 && v <= e2) : (v >= e2 && v <= e1);
    };
    return within(px, x1, x2) && within(py, y1, y2) && within(px, x3, x4) && within(py, y3, y4);
}

}  // namespace zozi::arena
