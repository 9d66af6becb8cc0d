// SvgClip on the browser's image decoder (shell/draw.js): the SVG text becomes an <img>, which Canvas 2D
// draws at any scale. The page decodes every shipped picture before the game starts; a picture made
// from other text draws once the browser has decoded it, which is never within the frame that made it.
#include <emscripten.h>

#include <fstream>
#include <sstream>

#include "platform/draw/Canvas.h"
#include "platform/draw/SvgClip.h"

namespace draw {
namespace {

// clang-format off
EM_JS(int, zozi_picture_open, (const char* text, size_t length, double* bounds), {
    return Module.zozi.draw.openPicture(UTF8ToString(text, length), bounds);
});
EM_JS(void, zozi_picture_close, (int p), { Module.zozi.draw.closePicture(p); });
EM_JS(void, zozi_picture_draw, (int c, int p, double a, double b, double cc, double d, double e, double f,
                                double x, double y, double w, double h, int smoothing), {
    Module.zozi.draw.picture(c, p, a, b, cc, d, e, f, x, y, w, h, smoothing);
});
// clang-format on

}  // namespace

struct SvgClip::Handle {
    int picture = 0;
    ~Handle() {
        if (picture) zozi_picture_close(picture);
    }
};

SvgClip::SvgClip(std::unique_ptr<Handle> handle, Rect bounds) : handle_(std::move(handle)), bounds_(bounds) {}
SvgClip::~SvgClip() = default;

std::unique_ptr<SvgClip> SvgClip::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return nullptr;
    return fromData(text.str());
}

std::unique_ptr<SvgClip> SvgClip::fromData(std::string_view svg) {
    if (svg.empty()) return nullptr;
    double b[4] = {0, 0, 0, 0};
    auto handle = std::make_unique<Handle>();
    handle->picture = zozi_picture_open(svg.data(), svg.size(), b);
    if (!handle->picture) return nullptr;
    return std::unique_ptr<SvgClip>(new SvgClip(std::move(handle), Rect{b[0], b[1], b[2], b[3]}));
}

void SvgClip::drawInto(Canvas& canvas, const Matrix& m, bool smoothing) const {
    void* native = canvas.nativeContext();
    if (!native) return;
    const int surface = static_cast<int>(reinterpret_cast<uintptr_t>(native));
    // The document's rectangle is where its viewBox lands, so its point (x, y) ends up at m(x, y).
    zozi_picture_draw(surface, handle_->picture, m.a, m.b, m.c, m.d, m.tx, m.ty, bounds_.x, bounds_.y,
                      bounds_.width, bounds_.height, smoothing ? 1 : 0);
}

}  // namespace draw
