#pragma once
// Records of the texture atlas and the bitmap text.
#include <memory>
#include <optional>

#include "platform/display/Image.h"
#include "platform/display/Texture.h"
#include "platform/draw/Bitmap.h"
#include "platform/draw/Drawable.h"
#include "platform/draw/Geometry.h"
#include "world/Records.h"

namespace zozi {

// One picture of the atlas: prepared with its bitmap and sheet, given its place and its region of the
// sheet texture by finishTextures. Owned by the `textures` list and shared with whoever keeps it.
struct TextureEntry {
    std::unique_ptr<draw::Bitmap> bm;            // the source picture; released once copied into its sheet
    Int sheet = 0;                               // the sheet it goes to, 0..9
    std::optional<draw::Rect> r;                 // its place on the sheet (pixels), set by finishTextures
    std::optional<Number> inset;                 // pixels trimmed from every side of r; absent: none
    std::optional<display::SubTexture> texture;  // its region of the sheet texture, set by finishTextures
};

using TextureEntryPtr = std::shared_ptr<TextureEntry>;

// One glyph of the bitmap font, rendered once at size `chsz`. Its bitmap goes to the atlas (`t->bm`)
// and is given up there once packed.
struct Myubussperu {
    Number w = 0;                        // advance at the build size, whole pixels (the space one more)
    Number sz = 0;                       // the size it was rendered at, always chsz
    TextureEntryPtr t;                   // its atlas entry, on sheet 0
    std::unique_ptr<display::Image> ii;  // made after packing; pivot (6, 6), where its text box begins
};

}  // namespace zozi
