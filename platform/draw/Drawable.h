#pragma once
// A picture that can be drawn at any scale into a Canvas: the pictures shipped with the game (SvgClip)
// and test doubles. Its own units are pixels at scale 1.
#include <optional>

#include "platform/draw/Geometry.h"

namespace draw {

class Canvas;

class Drawable {
  public:
    virtual ~Drawable() = default;
    // The picture's own rectangle in its units, when it knows one (for SvgClip the document's position
    // and size, not the box of the painted ink).
    virtual std::optional<Rect> bounds() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    // Paints the picture with its point (x, y) at m(x, y), after the canvas's own transform.
    virtual void drawInto(Canvas& canvas, const Matrix& m, bool smoothing) const = 0;
};

}  // namespace draw
