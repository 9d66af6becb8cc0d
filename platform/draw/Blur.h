#pragma once
// Box blurs of premultiplied ARGB pixels, the same for every drawing backend. Pixels outside the bitmap
// count as transparent, so coverage near the edges spreads out of the picture and is lost.
#include <cstdint>

namespace draw {

// The radius of a box `width` pixels wide. Widths below 2 give a radius of 0 or less, which leaves that
// axis as it is.
int boxRadius(double width);

// Blurs the w x h pixels at `px` in place: `passes` times a pass along the rows (radius rx) and then one
// along the columns (radius ry). Each channel of a pixel becomes the rounded mean of the 2r + 1 pixels
// around it.
void boxBlur(uint32_t* px, int w, int h, int rx, int ry, int passes);

}  // namespace draw
