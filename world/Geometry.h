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

// Does the segment (x1,y1)-(x2,y2) cross the segment (x3,y3)-(x4,y4)? Cramer's rule solves the
// two line equations for the crossing's position along each segment; parallel or degenerate pairs
// (determinant 0) never cross. The crossing point must lie inside the closed range of both segments
// on each axis, so a segment whose ends share an x (or y) only accepts a point with exactly that x
// (or y). Each segment's check uses the point as measured along that segment, from its first end:
// the point measured along the other would carry rounding off the exact value (at world coordinates
// of some twenty thousand units it nearly always does), and a tip moving exactly along an axis
// could then never hit anything.
inline bool segmentsCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                          double y4) {
    const double dx1 = x2 - x1, dy1 = y2 - y1;
    const double dx2 = x4 - x3, dy2 = y4 - y3;
    const double det = dx1 * dy2 - dy1 * dx2;
    if (det == 0) return false;
    const double ox = x3 - x1, oy = y3 - y1;
    const double t = (ox * dy2 - oy * dx2) / det;  // along the first segment
    const double u = (ox * dy1 - oy * dx1) / det;  // along the second
    auto within = [](double v, double e1, double e2) {
        return e1 <= e2 ? (v >= e1 && v <= e2) : (v >= e2 && v <= e1);
    };
    const double ax = x1 + t * dx1, ay = y1 + t * dy1;
    const double bx = x3 + u * dx2, by = y3 + u * dy2;
    return within(ax, x1, x2) && within(ay, y1, y2) && within(bx, x3, x4) && within(by, y3, y4);
}

}  // namespace zozi::arena
