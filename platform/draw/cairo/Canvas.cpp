// Canvas on Cairo: the bitmap's own memory becomes a Cairo image surface while the canvas is open.
#include "platform/draw/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/draw/Blur.h"
#include "platform/draw/Drawable.h"
#include "platform/draw/TextLayout.h"
#include "platform/draw/cairo/FontFaces.h"

namespace draw {

struct Canvas::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    uint32_t dummy = 0;  // backs the surface of an empty bitmap
    bool smoothing = true;
    // Set once by finish(); from then on the drawing methods do nothing.
    bool finished = false;
};

namespace {

// One 8-bit colour channel as 0 to 1: shift 16 is red, 8 green, 0 blue. For 0xFF8000, shift 8
// gives 128 / 255, about 0.5.
double channel(uint32_t rgb, int shift) {
    return ((rgb >> shift) & 0xFF) / 255.0;
}

// Gradient coordinates are read under the matrix in force at this call, so a gradient moves and
// scales together with the shape it fills.
void setSource(cairo_t* cr, const Paint& paint) {
    if (paint.kind == Paint::Kind::Solid) {
        cairo_set_source_rgba(cr, channel(paint.rgb, 16), channel(paint.rgb, 8), channel(paint.rgb, 0),
                              paint.alpha);
        return;
    }
    // Any kind other than solid or linear is drawn as radial, running from the centre point out to
    // the radius.
    cairo_pattern_t* p = paint.kind == Paint::Kind::Linear
                             ? cairo_pattern_create_linear(paint.from.x, paint.from.y, paint.to.x, paint.to.y)
                             : cairo_pattern_create_radial(paint.centre.x, paint.centre.y, 0, paint.centre.x,
                                                           paint.centre.y, paint.radius);
    for (const GradientStop& s : paint.stops) {
        cairo_pattern_add_color_stop_rgba(p, s.offset, channel(s.rgb, 16), channel(s.rgb, 8),
                                          channel(s.rgb, 0), s.alpha);
    }
    // Beyond the first and last stops the end colours carry on.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this only gives up ours.
    cairo_pattern_destroy(p);
}

cairo_matrix_t toCairo(const Matrix& m) {
    return cairo_matrix_t{m.a, m.b, m.c, m.d, m.tx, m.ty};
}

// Replaces the current path with a closed outline. With no points the path stays empty, and the
// fill or stroke that follows paints nothing.
void polygonPath(cairo_t* cr, std::span<const Point> points) {
    cairo_new_path(cr);
    if (points.empty()) return;
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
}

// A context for measuring text, shared by every measurement.
cairo_t* measuringContext() {
    struct Holder {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        // The same options as a Canvas context gets, so that measured widths agree with drawn
        // ones.
        Holder() { applyTextOptions(cr); }
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };
    static Holder holder;
    return holder.cr;
}

// Has to come before any extents call on this context: both font extents and advances depend on
// the face and size set here.
void selectFace(cairo_t* cr, const std::string& face, double size) {
    cairo_set_font_face(cr, fontFace(face));
    cairo_set_font_size(cr, size);
}

// Takes the pen advance rather than the width of the ink, so spaces at either end count.
double advanceOf(cairo_t* cr, const std::string& text) {
    if (text.empty()) return 0;
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

}  // namespace

Canvas::Canvas(Bitmap& target) : impl_(std::make_unique<Impl>()), target_(target) {
    // Cairo's ARGB32 holds colours premultiplied by alpha, so the pixels are converted in place
    // and stay that way until finish() converts them back. Cairo paints straight into this memory,
    // which must stay where it is until then.
    uint32_t* px = target.data();
    for (size_t i = 0, n = target.pixelCount(); i < n; ++i) px[i] = premultiply(px[i]);
    unsigned char* data = target.empty() ? reinterpret_cast<unsigned char*>(&impl_->dummy)
                                         : reinterpret_cast<unsigned char*>(px);
    // An empty bitmap gets a 1x1 surface over the dummy pixel, so the context is still valid to
    // draw on. Rows have no padding: 4 bytes a pixel, so 100 pixels take a stride of 400.
    const int w = target.empty() ? 1 : target.width(), h = target.empty() ? 1 : target.height();
    impl_->surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, w * 4);
    impl_->cr = cairo_create(impl_->surface);
    applyTextOptions(impl_->cr);
}

Canvas::~Canvas() {
    finish();
}

void Canvas::finish() {
    // The destructor calls finish() too; without this check an explicit call before it would
    // release the context and surface twice.
    if (impl_->finished) return;
    impl_->finished = true;
    // Pending drawing has to reach the bitmap's memory before the loop below converts the pixels.
    cairo_surface_flush(impl_->surface);
    cairo_destroy(impl_->cr);
    cairo_surface_destroy(impl_->surface);
    impl_->cr = nullptr;
    uint32_t* px = target_.data();
    for (size_t i = 0, n = target_.pixelCount(); i < n; ++i) px[i] = unpremultiply(px[i]);
}

void Canvas::setTransform(const Matrix& m) {
    transform_ = m;
    if (impl_->finished) return;
    const cairo_matrix_t cm = toCairo(m);
    // Replaces the context's matrix instead of adding to it, so transforms do not pile up from
    // call to call.
    cairo_set_matrix(impl_->cr, &cm);
}

void Canvas::setSmoothing(bool on) {
    impl_->smoothing = on;
    // Affects shapes only; the smoothing of text comes from the font options set in the
    // constructor.
    if (!impl_->finished) cairo_set_antialias(impl_->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Canvas::clear(uint32_t argb) {
    if (impl_->finished) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    // Overwrites colour and alpha alike. With Cairo's default operator, clearing to a fully
    // transparent colour would change nothing. The restore brings the previous operator back.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, channel(argb, 16), channel(argb, 8), channel(argb, 0), (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void Canvas::fillRect(const Rect& r, const Paint& paint) {
    if (impl_->finished) return;
    cairo_new_path(impl_->cr);
    cairo_rectangle(impl_->cr, r.x, r.y, r.width, r.height);
    setSource(impl_->cr, paint);
    cairo_fill(impl_->cr);
}

void Canvas::fillRoundedRect(const Rect& r, double cornerRadius, const Paint& paint) {
    if (impl_->finished) return;
    cairo_t* cr = impl_->cr;
    // At most half the shorter side, so the corners cannot overlap: a 100x40 rectangle with radius
    // 30 gets 20, which makes its short ends half circles. A negative radius becomes 0.
    const double rad = std::clamp(cornerRadius, 0.0, std::min(r.width, r.height) / 2);
    cairo_new_path(cr);
    // Clockwise from the top right corner. Each cairo_arc first draws a line from the current
    // point to its own start, which makes the straight sides; closing the path adds the top one.
    cairo_arc(cr, r.x + r.width - rad, r.y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, r.x + r.width - rad, r.y + r.height - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, r.x + rad, r.y + r.height - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + rad, r.y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    setSource(cr, paint);
    cairo_fill(cr);
}

void Canvas::fillCircle(double cx, double cy, double radius, const Paint& paint) {
    if (impl_->finished) return;
    cairo_new_path(impl_->cr);
    cairo_arc(impl_->cr, cx, cy, radius, 0, 2 * M_PI);
    setSource(impl_->cr, paint);
    cairo_fill(impl_->cr);
}

void Canvas::fillPolygon(std::span<const Point> points, const Paint& paint) {
    if (impl_->finished) return;
    polygonPath(impl_->cr, points);
    setSource(impl_->cr, paint);
    cairo_fill(impl_->cr);
}

void Canvas::strokePolygon(std::span<const Point> points, const Stroke& stroke) {
    if (impl_->finished) return;
    cairo_t* cr = impl_->cr;
    polygonPath(cr, points);
    // The stroke is centred on the outline: a width of 4 reaches 2 units to either side.
    cairo_set_line_width(cr, stroke.width);
    cairo_set_line_join(cr, stroke.join == LineJoin::Mitre   ? CAIRO_LINE_JOIN_MITER
                            : stroke.join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                                                             : CAIRO_LINE_JOIN_BEVEL);
    // Applies to mitre joins only: with a limit of 2, corners sharper than 60 degrees are cut off
    // flat.
    cairo_set_miter_limit(cr, stroke.mitreLimit);
    setSource(cr, Paint::solid(stroke.rgb, stroke.alpha));
    cairo_stroke(cr);
}

void Canvas::drawText(const std::string& text, const TextStyle& style, double x, double y) {
    if (impl_->finished || text.empty()) return;
    cairo_t* cr = impl_->cr;
    selectFace(cr, style.face, style.size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const double adv = advanceOf(cr, text);
    // x is the anchor that the alignment refers to: with x = 100 and an advance of 40, text starts
    // at 100, 80 or 60 for left, centre and right.
    const double x0 = style.align == TextAlign::Left     ? x
                      : style.align == TextAlign::Centre ? x - adv / 2
                                                         : x - adv;
    setSource(cr, Paint::solid(style.rgb, style.alpha));
    cairo_new_path(cr);
    // y is the top of the line while Cairo places text by its baseline: y = 100 with an ascent of
    // 12 puts the baseline at 112.
    cairo_move_to(cr, x0, y + fe.ascent);
    cairo_show_text(cr, text.c_str());
    // Drops the current point that cairo_show_text leaves behind the text.
    cairo_new_path(cr);
}

TextMetrics Canvas::drawTextBox(const std::string& text, const TextStyle& style, const Rect& box, bool wrap) {
    // Measured on the shared context, so the result is available even after finish().
    const TextMetrics m = measureTextBox(text, style, box.width, wrap);
    if (impl_->finished) return m;
    cairo_t* cr = impl_->cr;
    // The face must be set before breakLines(), whose callback measures on this context.
    selectFace(cr, style.face, style.size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const double lineHeight = fe.ascent + fe.descent;
    const double anchor = lineAnchor(style.align, box);
    const std::vector<std::string> lines =
        breakLines(text, box.width, wrap, [cr](const std::string& s) { return advanceOf(cr, s); });
    // Empty lines draw nothing but still take up their height, since the position comes from i.
    // The box's height is not used, so long text runs on below it.
    for (size_t i = 0; i < lines.size(); ++i) drawText(lines[i], style, anchor, box.y + i * lineHeight);
    return m;
}

// Uses the shared context, so no canvas transform enters the result. The height is that of a line
// in this face, whatever the text.
TextMetrics Canvas::measureText(const std::string& text, const std::string& face, double size) {
    cairo_t* cr = measuringContext();
    selectFace(cr, face, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    return TextMetrics{.width = advanceOf(cr, text), .height = fe.ascent + fe.descent, .ascent = fe.ascent};
}

TextMetrics Canvas::measureTextBox(const std::string& text, const TextStyle& style, double width, bool wrap) {
    cairo_t* cr = measuringContext();
    selectFace(cr, style.face, style.size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    return measureLines(text, width, wrap, fe.ascent, fe.descent,
                        [cr](const std::string& s) { return advanceOf(cr, s); });
}

void Canvas::drawBitmap(const Bitmap& bitmap, const Matrix& m, double alpha, bool smoothing) {
    if (impl_->finished || bitmap.empty()) return;
    // Only the copy is premultiplied; the caller's bitmap keeps its pixels. The surface below
    // borrows the copy's memory, so the copy has to outlive it.
    Bitmap copy = bitmap;
    uint32_t* px = copy.data();
    for (size_t i = 0, n = copy.pixelCount(); i < n; ++i) px[i] = premultiply(px[i]);
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px), CAIRO_FORMAT_ARGB32,
                                            copy.width(), copy.height(), copy.width() * 4);
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    const cairo_matrix_t cm = toCairo(m);
    // Added to the canvas's own transform: a bitmap point goes through m first, then through the
    // canvas matrix.
    cairo_transform(cr, &cm);
    cairo_set_source_surface(cr, s, 0, 0);
    // The filter belongs to the pattern that the line above has just created, so it cannot be set
    // earlier.
    cairo_pattern_set_filter(cairo_get_source(cr), smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, copy.width(), copy.height());
    // The paint call covers everything inside the clip, so the clip holds it to the bitmap's
    // rectangle. It is set after the transform and thus turns and scales with the picture.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    // Undoes the matrix and the clip and lets go of the source pattern, so that the surface can be
    // released next.
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

void Canvas::drawClip(const Drawable& clip, const Matrix& m, bool smoothing) {
    if (impl_->finished) return;
    clip.drawInto(*this, m, smoothing);
}

void Canvas::blur(double blurX, double blurY, int passes) {
    if (impl_->finished || target_.empty()) return;
    // The blur works on the memory behind Cairo's back: drawing is flushed before it, and the
    // surface is marked dirty after it so that Cairo rereads the pixels. It covers the whole
    // bitmap, whatever the transform, and gets premultiplied pixels.
    cairo_surface_flush(impl_->surface);
    boxBlur(target_.data(), target_.width(), target_.height(), boxRadius(blurX), boxRadius(blurY), passes);
    cairo_surface_mark_dirty(impl_->surface);
}

// Borrowed: finish() destroys the context, so callers must neither release it nor keep it beyond
// that.
void* Canvas::nativeContext() {
    return impl_->finished ? nullptr : impl_->cr;
}

}  // namespace draw
