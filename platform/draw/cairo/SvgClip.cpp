// SvgClip on librsvg.
#include "platform/draw/SvgClip.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/draw/Canvas.h"

namespace draw {

// Owns one reference to the librsvg object and drops it when the clip is destroyed.
struct SvgClip::Handle {
    RsvgHandle* rsvg = nullptr;
    ~Handle() {
        if (rsvg) g_object_unref(rsvg);
    }
};

namespace {

// Shared end of both factories. It takes over `rsvg` and `error`: the error is freed, and the
// handle is either passed to `make` or released here when the document has no usable size. `make`
// is a plain function pointer, so the lambdas given to it cannot capture anything.
std::unique_ptr<SvgClip> adopt(RsvgHandle* rsvg, GError* error,
                               std::unique_ptr<SvgClip> (*make)(RsvgHandle*, Rect)) {
    if (error) g_error_free(error);
    if (!rsvg) return nullptr;
    // Must come before the size is asked for, because physical units are converted with it: a
    // width of 1in gives 96 pixels.
    rsvg_handle_set_dpi(rsvg, 96);
    gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
    RsvgLength lw, lh;
    RsvgRectangle vb{0, 0, 0, 0};
    rsvg_handle_get_intrinsic_dimensions(rsvg, &hasW, &lw, &hasH, &lh, &hasViewBox, &vb);
    // The document's size in pixels (its width and height, else its viewBox), and where its viewBox
    // starts in those pixels.
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(rsvg, &w, &h) && hasViewBox) {
        w = vb.width;
        h = vb.height;
    }
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(w > 0 && h > 0)) {
        g_object_unref(rsvg);
        return nullptr;
    }
    Rect bounds{0, 0, w, h};
    if (hasViewBox && vb.width > 0 && vb.height > 0) {
        // Scales the viewBox origin from user units to pixels. With viewBox "10 20 100 50" and a
        // size of 200 x 100, x is 10 * 200 / 100 = 20 and y is 20 * 100 / 50 = 40.
        bounds.x = vb.x * w / vb.width;
        bounds.y = vb.y * h / vb.height;
    }
    return make(rsvg, bounds);
}

}  // namespace

SvgClip::SvgClip(std::unique_ptr<Handle> handle, Rect bounds) : handle_(std::move(handle)), bounds_(bounds) {}
// Defined here because destroying the unique_ptr needs the complete Handle type.
SvgClip::~SvgClip() = default;

std::unique_ptr<SvgClip> SvgClip::fromFile(const std::string& path) {
    GError* error = nullptr;
    RsvgHandle* rsvg = rsvg_handle_new_from_file(path.c_str(), &error);
    return adopt(rsvg, error, [](RsvgHandle* h, Rect b) {
        auto handle = std::make_unique<Handle>();
        handle->rsvg = h;
        return std::unique_ptr<SvgClip>(new SvgClip(std::move(handle), b));
    });
}

std::unique_ptr<SvgClip> SvgClip::fromData(std::string_view svg) {
    GError* error = nullptr;
    RsvgHandle* rsvg =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    return adopt(rsvg, error, [](RsvgHandle* h, Rect b) {
        auto handle = std::make_unique<Handle>();
        handle->rsvg = h;
        return std::unique_ptr<SvgClip>(new SvgClip(std::move(handle), b));
    });
}

void SvgClip::drawInto(Canvas& canvas, const Matrix& m, bool smoothing) const {
    auto* cr = static_cast<cairo_t*>(canvas.nativeContext());
    if (!cr) return;
    // The save and restore keep the matrix and antialias changes from leaking into later drawing.
    // cairo_transform adds `m` to the transform already on the context rather than replacing it.
    cairo_save(cr);
    const cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr, &cm);
    if (!smoothing) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The viewBox maps onto the bounds, so the document's point (x, y) lands at m(x, y).
    const RsvgRectangle viewport{bounds_.x, bounds_.y, bounds_.width, bounds_.height};
    rsvg_handle_render_document(handle_->rsvg, cr, &viewport, nullptr);
    cairo_restore(cr);
}

}  // namespace draw
