// PNG through Cairo's reader and writer.
#include "platform/draw/Png.h"

#include <cairo.h>

#include <cstring>

namespace draw {

// Returns false for an empty bitmap, a surface that Cairo could not create, or a failed write.
// Every path past the creation destroys the surface exactly once, even an error surface, since
// Cairo hands back an object rather than null.
bool writePng(const Bitmap& bitmap, const std::string& path) {
    if (bitmap.empty()) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < bitmap.height(); ++y) {
        // Rows are stepped by Cairo's stride in bytes, which may be more than width * 4. The cast
        // to size_t keeps y * stride from overflowing an int on large images.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        // ARGB32 surfaces hold colour already multiplied by alpha: half-transparent red 0x80FF0000
        // is stored as 0x80800000.
        for (int x = 0; x < bitmap.width(); ++x) row[x] = premultiply(bitmap.getPixel32(x, y));
    }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

std::optional<Bitmap> readPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    const cairo_format_t format = cairo_image_surface_get_format(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    Bitmap bm(w, h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // RGB24 leaves the top byte undefined, so alpha is forced to opaque: 0x00336699
            // becomes 0xFF336699.
            const uint32_t p = format == CAIRO_FORMAT_RGB24 ? (row[x] | 0xFF000000u) : unpremultiply(row[x]);
            bm.setPixel32(x, y, p);
        }
    }
    cairo_surface_destroy(s);
    return bm;
}

}  // namespace draw
