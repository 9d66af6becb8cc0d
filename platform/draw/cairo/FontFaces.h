#pragma once
// Internal to platform/draw: the Cairo font faces behind the game's face names, found once through
// fontconfig and kept for the whole process.
#include <cairo.h>

#include <string>

namespace draw {

// Never null: an unknown name falls back to fontconfig's nearest face.
cairo_font_face_t* fontFace(const std::string& name);
// Unhinted outlines and metrics, grey anti-aliasing: the same glyphs at every size and position.
void applyTextOptions(cairo_t* cr);

}  // namespace draw
