#pragma once
// A textured quad in the display tree: a region of a texture, tinted. Its own units are the region's
// pixels, so the pivot and the scale work in those.
#include <cstdint>

#include "platform/display/DisplayObject.h"
#include "platform/display/Texture.h"

namespace display {

class Image : public DisplayObject {
  public:
    Image() : DisplayObject(Kind::Image) {}
    explicit Image(const SubTexture& t) : DisplayObject(Kind::Image), texture(t) {}

    SubTexture texture;
    uint32_t color = 0xFFFFFF;  // tint, 0xRRGGBB, multiplies the texture

    double width() const { return texture.width; }
    double height() const { return texture.height; }
};

}  // namespace display
