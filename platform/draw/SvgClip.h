#pragma once
// A picture shipped with the game (an SVG file under assets/), drawn at any scale. Its bounds are the
// document's own rectangle: the viewBox origin and the document size in pixels, not the box of the
// painted ink, so a picture keeps the margins its artist gave it.
#include <memory>
#include <string>
#include <string_view>

#include "platform/draw/Drawable.h"

namespace draw {

class SvgClip final : public Drawable {
  public:
    // Null when the file cannot be read or is not a usable SVG document.
    static std::unique_ptr<SvgClip> fromFile(const std::string& path);
    static std::unique_ptr<SvgClip> fromData(std::string_view svg);
    ~SvgClip() override;

    std::optional<Rect> bounds() const override { return bounds_; }
    double width() const override { return bounds_.width; }
    double height() const override { return bounds_.height; }
    void drawInto(Canvas& canvas, const Matrix& m, bool smoothing) const override;

  private:
    struct Handle;
    SvgClip(std::unique_ptr<Handle> handle, Rect bounds);
    std::unique_ptr<Handle> handle_;
    Rect bounds_;
};

}  // namespace draw
