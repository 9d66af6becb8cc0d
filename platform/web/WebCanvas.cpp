// Canvas on the browser's Canvas 2D (shell/draw.js): the bitmap's pixels go into a canvas of its size
// when the Canvas opens and come back, in straight alpha, when it finishes. Box blurs run here on the
// premultiplied pixels, the same passes as on the desktop.
//
// Canvas 2D always anti-aliases the edges of shapes; setSmoothing(false) turns off the smoothing of
// scaled bitmaps and pictures only.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "platform/draw/Blur.h"
#include "platform/draw/Canvas.h"
#include "platform/draw/Drawable.h"
#include "platform/draw/TextLayout.h"

namespace draw {
namespace {

// clang-format off
EM_JS(int, zozi_canvas_open, (uint32_t* px, int w, int h, int blank), {
    return Module.zozi.draw.open(px, w, h, blank);
});
EM_JS(void, zozi_canvas_finish, (int c, uint32_t* px), { Module.zozi.draw.finish(c, px); });
EM_JS(void, zozi_canvas_read, (int c, uint32_t* px), { Module.zozi.draw.read(c, px); });
EM_JS(void, zozi_canvas_write, (int c, uint32_t* px), { Module.zozi.draw.write(c, px); });
// `cc` is the matrix's c; the plain name is taken by the surface handle.
EM_JS(void, zozi_canvas_transform, (int c, double a, double b, double cc, double d, double e, double f), {
    Module.zozi.draw.setTransform(c, a, b, cc, d, e, f);
});
EM_JS(void, zozi_canvas_smoothing, (int c, int on), { Module.zozi.draw.setSmoothing(c, on); });
EM_JS(void, zozi_canvas_clear, (int c, uint32_t argb), { Module.zozi.draw.clear(c, argb); });
// What `n` counts depends on the kind. For a polygon (0) it is the points, two numbers each, so a
// triangle passes six numbers and 3. For a rectangle (1), circle (2) and rounded rectangle (3) it
// is the numbers themselves: 4, 3 and 5.
EM_JS(void, zozi_canvas_path, (int c, int kind, const double* p, int n), {
    Module.zozi.draw.path(c, kind, p, n);
});
// Fills the path set by the last zozi_canvas_path call, so the two always go in that order.
EM_JS(void, zozi_canvas_fill, (int c, int kind, uint32_t rgb, double alpha, double p0, double p1, double p2,
                               double p3, const double* stops, int nStops), {
    const d = Module.zozi.draw;
    d.fill(c, d.paint(c, kind, rgb, alpha, p0, p1, p2, p3, stops, nStops));
});
EM_JS(void, zozi_canvas_stroke, (int c, double width, uint32_t rgb, double alpha, int join, double limit), {
    Module.zozi.draw.stroke(c, width, rgb, alpha, join, limit);
});
EM_JS(void, zozi_canvas_measure, (const char* face, double size, const char* text, double* out), {
    Module.zozi.draw.measure(UTF8ToString(face), size, UTF8ToString(text), out);
});
EM_JS(void, zozi_canvas_text, (int c, const char* face, double size, uint32_t rgb, double alpha, int align,
                               const char* text, double x, double y), {
    Module.zozi.draw.text(c, UTF8ToString(face), size, rgb, alpha, align, UTF8ToString(text), x, y);
});
EM_JS(void, zozi_canvas_bitmap, (int c, const uint32_t* px, int w, int h, double a, double b, double cc,
                                 double d, double e, double f, double alpha, int smoothing), {
    Module.zozi.draw.bitmap(c, px, w, h, a, b, cc, d, e, f, alpha, smoothing);
});
// clang-format on

struct FaceMetrics {
    double width = 0, ascent = 0, descent = 0;
};

FaceMetrics measure(const std::string& face, double size, const std::string& text) {
    // The page fills these in order: width, ascent, descent.
    double out[3] = {0, 0, 0};
    zozi_canvas_measure(face.c_str(), size, text.c_str(), out);
    return {out[0], out[1], out[2]};
}

// The returned function holds a reference to `style` and must not outlive it; the callers here use
// it up within one call. Each use asks the page to measure, so breaking a long text makes many
// such calls.
Advance advanceIn(const TextStyle& style) {
    return [&style](const std::string& s) { return measure(style.face, style.size, s).width; };
}

int alignCode(TextAlign a) {
    return a == TextAlign::Left ? 0 : a == TextAlign::Centre ? 1 : 2;
}

}  // namespace

// Once `finished` is set, the drawing methods return without touching the page. Measuring needs no
// surface and still works.
struct Canvas::Impl {
    int handle = 0;
    bool finished = false;
};

Canvas::Canvas(Bitmap& target) : impl_(std::make_unique<Impl>()), target_(target) {
    const uint32_t* px = target.data();
    // Tells the page whether the bitmap starts out fully clear. The scan stops at the first pixel
    // that is not 0, and a bitmap without pixels counts as blank.
    const bool blank = std::all_of(px, px + target.pixelCount(), [](uint32_t p) { return p == 0; });
    impl_->handle = zozi_canvas_open(target.data(), target.width(), target.height(), blank ? 1 : 0);
}

Canvas::~Canvas() {
    finish();
}

// Runs at the latest from the destructor, so the target bitmap must live until then. The flag
// makes a second call harmless: an explicit finish() followed by destruction writes the pixels
// back once.
void Canvas::finish() {
    if (impl_->finished) return;
    impl_->finished = true;
    zozi_canvas_finish(impl_->handle, target_.data());
}

void Canvas::setTransform(const Matrix& m) {
    // Recorded even on a finished Canvas; only the page call is skipped.
    transform_ = m;
    if (!impl_->finished) zozi_canvas_transform(impl_->handle, m.a, m.b, m.c, m.d, m.tx, m.ty);
}

void Canvas::setSmoothing(bool on) {
    if (!impl_->finished) zozi_canvas_smoothing(impl_->handle, on ? 1 : 0);
}

void Canvas::clear(uint32_t argb) {
    if (!impl_->finished) zozi_canvas_clear(impl_->handle, argb);
}

namespace {

// Expects the path to be set already. Stops are flattened to offset, colour, alpha, while `n`
// counts stops: two stops make six numbers and an `n` of 2. A 32-bit colour fits a double exactly.
void fillPath(int handle, const Paint& paint) {
    std::vector<double> stops;
    stops.reserve(paint.stops.size() * 3);
    for (const GradientStop& s : paint.stops) {
        stops.push_back(s.offset);
        stops.push_back(static_cast<double>(s.rgb));
        stops.push_back(s.alpha);
    }
    const int n = static_cast<int>(paint.stops.size());
    // The four numbers after alpha depend on the kind: unused for a solid, the two end points for
    // a linear gradient, and centre, radius and a spare 0 for a radial one. Gradients pass colour
    // 0 and alpha 1, as their colours come from the stops.
    switch (paint.kind) {
        case Paint::Kind::Solid:
            zozi_canvas_fill(handle, 0, paint.rgb, paint.alpha, 0, 0, 0, 0, nullptr, 0);
            break;
        case Paint::Kind::Linear:
            zozi_canvas_fill(handle, 1, 0, 1, paint.from.x, paint.from.y, paint.to.x, paint.to.y,
                             stops.data(), n);
            break;
        case Paint::Kind::Radial:
            zozi_canvas_fill(handle, 2, 0, 1, paint.centre.x, paint.centre.y, paint.radius, 0, stops.data(),
                             n);
            break;
    }
}

}  // namespace

void Canvas::fillRect(const Rect& r, const Paint& paint) {
    if (impl_->finished) return;
    const double p[4] = {r.x, r.y, r.width, r.height};
    zozi_canvas_path(impl_->handle, 1, p, 4);
    fillPath(impl_->handle, paint);
}

void Canvas::fillRoundedRect(const Rect& r, double cornerRadius, const Paint& paint) {
    if (impl_->finished) return;
    // At most half the shorter side: a 100 by 40 rectangle with radius 30 gets 20. The inner max
    // keeps the upper bound at 0 for a negative size, since std::clamp requires bounds in order.
    const double rad = std::clamp(cornerRadius, 0.0, std::max(0.0, std::min(r.width, r.height) / 2));
    const double p[5] = {r.x, r.y, r.width, r.height, rad};
    zozi_canvas_path(impl_->handle, 3, p, 5);
    fillPath(impl_->handle, paint);
}

void Canvas::fillCircle(double cx, double cy, double radius, const Paint& paint) {
    if (impl_->finished) return;
    const double p[3] = {cx, cy, radius};
    zozi_canvas_path(impl_->handle, 2, p, 3);
    fillPath(impl_->handle, paint);
}

void Canvas::fillPolygon(std::span<const Point> points, const Paint& paint) {
    if (impl_->finished) return;
    std::vector<double> p;
    p.reserve(points.size() * 2);
    for (const Point& q : points) p.insert(p.end(), {q.x, q.y});
    zozi_canvas_path(impl_->handle, 0, p.data(), static_cast<int>(points.size()));
    fillPath(impl_->handle, paint);
}

void Canvas::strokePolygon(std::span<const Point> points, const Stroke& stroke) {
    if (impl_->finished) return;
    std::vector<double> p;
    p.reserve(points.size() * 2);
    for (const Point& q : points) p.insert(p.end(), {q.x, q.y});
    zozi_canvas_path(impl_->handle, 0, p.data(), static_cast<int>(points.size()));
    // The page takes the join as a number; whatever is neither mitre nor round becomes 2.
    const int join = stroke.join == LineJoin::Mitre ? 0 : stroke.join == LineJoin::Round ? 1 : 2;
    zozi_canvas_stroke(impl_->handle, stroke.width, stroke.rgb, stroke.alpha, join, stroke.mitreLimit);
}

void Canvas::drawText(const std::string& text, const TextStyle& style, double x, double y) {
    if (impl_->finished || text.empty()) return;
    zozi_canvas_text(impl_->handle, style.face.c_str(), style.size, style.rgb, style.alpha,
                     alignCode(style.align), text.c_str(), x, y);
}

TextMetrics Canvas::drawTextBox(const std::string& text, const TextStyle& style, const Rect& box, bool wrap) {
    // Measured before the test for `finished`, so a caller gets the size even when nothing is
    // drawn.
    const TextMetrics m = measureTextBox(text, style, box.width, wrap);
    if (impl_->finished) return m;
    // Measured with empty text, so the line height depends on face and size and not on the letters
    // in a line.
    const FaceMetrics fm = measure(style.face, style.size, "");
    const double lineHeight = fm.ascent + fm.descent;
    const double anchor = lineAnchor(style.align, box);
    const std::vector<std::string> lines = breakLines(text, box.width, wrap, advanceIn(style));
    // With box.y 10, ascent 12 and descent 4, the lines go to y 10, 26 and 42. drawText() skips an
    // empty line, but the index still counts it, so a blank line keeps its height. The loop does
    // not stop at the bottom of the box.
    for (size_t i = 0; i < lines.size(); ++i) drawText(lines[i], style, anchor, box.y + i * lineHeight);
    return m;
}

// Measures the string as one unwrapped line; measureTextBox() is the one that breaks lines.
TextMetrics Canvas::measureText(const std::string& text, const std::string& face, double size) {
    const FaceMetrics fm = measure(face, size, text);
    return TextMetrics{.width = fm.width, .height = fm.ascent + fm.descent, .ascent = fm.ascent};
}

TextMetrics Canvas::measureTextBox(const std::string& text, const TextStyle& style, double width, bool wrap) {
    const FaceMetrics fm = measure(style.face, style.size, "");
    return measureLines(text, width, wrap, fm.ascent, fm.descent, advanceIn(style));
}

void Canvas::drawBitmap(const Bitmap& bitmap, const Matrix& m, double alpha, bool smoothing) {
    if (impl_->finished || bitmap.empty()) return;
    zozi_canvas_bitmap(impl_->handle, bitmap.data(), bitmap.width(), bitmap.height(), m.a, m.b, m.c, m.d,
                       m.tx, m.ty, alpha, smoothing ? 1 : 0);
}

void Canvas::drawClip(const Drawable& clip, const Matrix& m, bool smoothing) {
    if (impl_->finished) return;
    // The clip draws itself by calling back into this Canvas.
    clip.drawInto(*this, m, smoothing);
}

// Fetches the page's current pixels, blurs them here and puts them back, with target_ as the work
// buffer; finish() overwrites it later with the final picture.
void Canvas::blur(double blurX, double blurY, int passes) {
    if (impl_->finished || target_.empty()) return;
    const int rx = boxRadius(blurX), ry = boxRadius(blurY);
    // A radius of 0 on one axis still blurs along the other. With both at 0 the costly round trip
    // is skipped.
    if (rx <= 0 && ry <= 0) return;
    zozi_canvas_read(impl_->handle, target_.data());
    uint32_t* px = target_.data();
    const size_t n = target_.pixelCount();
    // Averaging straight alpha would let clear pixels darken the edges. Opaque red beside clear
    // black would average to a half-clear dark red; premultiplied, it comes out as half-clear full
    // red.
    for (size_t i = 0; i < n; ++i) px[i] = premultiply(px[i]);
    boxBlur(px, target_.width(), target_.height(), rx, ry, passes);
    // The surface exchanges straight alpha, so this has to be undone before the write.
    for (size_t i = 0; i < n; ++i) px[i] = unpremultiply(px[i]);
    zozi_canvas_write(impl_->handle, px);
}

// The handle's number itself travels as the pointer value, so handle 5 becomes address 5. A
// finished Canvas gives null.
void* Canvas::nativeContext() {
    // The page's surface handle, for the web's SvgClip; never dereferenced.
    return impl_->finished ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(impl_->handle));
}

}  // namespace draw
