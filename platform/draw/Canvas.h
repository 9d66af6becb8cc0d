#pragma once
// Vector drawing and text into a Bitmap. Opening a Canvas on a bitmap premultiplies its pixels in place
// for the drawing library; `finish()` (or the destructor) turns them back into straight alpha. Do not
// read or write the bitmap's pixels while a Canvas is open on it. Coordinates are bitmap pixels, through
// the canvas transform; colours are 0xRRGGBB with a separate alpha from 0 to 1.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/draw/Bitmap.h"
#include "platform/draw/Geometry.h"

namespace draw {

class Drawable;

struct GradientStop {
    double offset = 0;  // 0 to 1 along the gradient
    uint32_t rgb = 0;
    double alpha = 1;
};

// What a shape is filled with: one colour, or a linear or radial gradient in canvas coordinates.
// Beyond its ends a gradient keeps its end colours.
struct Paint {
    enum class Kind { Solid, Linear, Radial };
    Kind kind = Kind::Solid;
    uint32_t rgb = 0;
    double alpha = 1;
    Point from, to;     // linear: the line the stops run along
    Point centre;       // radial: the centre, where offset 0 lies
    double radius = 0;  // radial: where offset 1 lies
    std::vector<GradientStop> stops;

    static Paint solid(uint32_t rgb, double alpha = 1) {
        Paint p;
        p.rgb = rgb;
        p.alpha = alpha;
        return p;
    }
    static Paint linear(Point from, Point to, std::vector<GradientStop> stops) {
        Paint p;
        p.kind = Kind::Linear;
        p.from = from;
        p.to = to;
        p.stops = std::move(stops);
        return p;
    }
    static Paint radial(Point centre, double radius, std::vector<GradientStop> stops) {
        Paint p;
        p.kind = Kind::Radial;
        p.centre = centre;
        p.radius = radius;
        p.stops = std::move(stops);
        return p;
    }
};

enum class LineJoin { Mitre, Round, Bevel };

struct Stroke {
    double width = 1;
    uint32_t rgb = 0;
    double alpha = 1;
    LineJoin join = LineJoin::Mitre;
    double mitreLimit = 10;  // longest mitre, in line widths, before the joint is bevelled
};

enum class TextAlign { Left, Centre, Right };

// Text in a named face. "Arial" is Liberation Sans, "Verdana Bold" is DejaVu Sans Bold; other names go
// to fontconfig as they are.
struct TextStyle {
    std::string face = "Arial";
    double size = 12;  // in pixels (points at 1 pixel per point)
    uint32_t rgb = 0;
    double alpha = 1;
    TextAlign align = TextAlign::Left;
};

struct TextMetrics {
    double width = 0;   // the advance of the text (widest line for a text box)
    double height = 0;  // line height (ascent + descent) times the number of lines
    double ascent = 0;  // baseline below the top of the first line
};

class Canvas {
  public:
    explicit Canvas(Bitmap& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Hands the pixels back in straight alpha. Further drawing is ignored.
    void finish();

    // The transform every later drawing call goes through (identity at the start).
    void setTransform(const Matrix& m);
    const Matrix& transform() const { return transform_; }
    // Anti-aliased edges (default) or hard ones.
    void setSmoothing(bool on);

    void clear(uint32_t argb = 0);
    void fillRect(const Rect& r, const Paint& paint);
    void fillRoundedRect(const Rect& r, double cornerRadius, const Paint& paint);
    void fillCircle(double cx, double cy, double radius, const Paint& paint);
    void fillPolygon(std::span<const Point> points, const Paint& paint);
    void strokePolygon(std::span<const Point> points, const Stroke& stroke);  // closed outline

    // One line of text whose box starts at (x, y): the top of the line, and its left edge, centre or
    // right edge by `style.align`. Characters the face lacks draw as the face's missing glyph.
    void drawText(const std::string& text, const TextStyle& style, double x, double y);
    // Text in a box: lines are broken at spaces to fit `box.width` when `wrap` is set, each line is
    // aligned inside the box; the first line's top is `box.y`. Returns what was laid out.
    TextMetrics drawTextBox(const std::string& text, const TextStyle& style, const Rect& box, bool wrap);
    static TextMetrics measureText(const std::string& text, const std::string& face, double size);
    static TextMetrics measureTextBox(const std::string& text, const TextStyle& style, double width,
                                      bool wrap);

    // Draws a bitmap through `m` (then the canvas transform), scaled by `alpha`.
    void drawBitmap(const Bitmap& bitmap, const Matrix& m, double alpha = 1, bool smoothing = true);
    // Draws a picture through `m` (then the canvas transform).
    void drawClip(const Drawable& clip, const Matrix& m, bool smoothing = true);

    // Box blur of the whole bitmap, `passes` times (2 looks close to a Gaussian). blurX and blurY are
    // the box widths in pixels; widths below 2 leave that axis as it is.
    void blur(double blurX, double blurY, int passes = 2);

    // For drawing backends only (SvgClip): the drawing library's context, a cairo_t*.
    void* nativeContext();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Bitmap& target_;
    Matrix transform_;
};

}  // namespace draw
