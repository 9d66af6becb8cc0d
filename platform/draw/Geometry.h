#pragma once
// Plain 2D geometry shared by the drawing and display layers: points, rectangles and affine matrices.
// Units are whatever space the caller works in (bitmap pixels, design units, world units).
#include <cmath>

namespace draw {

struct Point {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty). `then` composes in reading order: first this
// matrix, then the other one.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Positive angles turn clockwise on a screen whose y axis points down.
    static Matrix rotation(double radians) {
        const double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }

    Matrix then(const Matrix& m) const {
        return {m.a * a + m.c * b, m.b * a + m.d * b,          m.a * c + m.c * d,
                m.b * c + m.d * d, m.a * tx + m.c * ty + m.tx, m.b * tx + m.d * ty + m.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    double determinant() const { return a * d - b * c; }
    // Only meaningful when the determinant is not 0.
    Matrix inverse() const {
        const double det = determinant();
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    bool operator==(const Matrix&) const = default;
};

}  // namespace draw
