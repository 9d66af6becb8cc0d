#pragma once
// The bitmaps the game draws for itself at start-up, one function per picture, each returning a fresh
// 32-bit bitmap (transparent unless a fill is named). They only draw: handing them to the atlas, insets
// and images are generateTextures' and createImages' business (MainData/render/Art.cpp). Sizes and
// coordinates are bitmap pixels. Callable any time, from the one game thread (Cairo and librsvg).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/Bitmap.h"
#include "platform/draw/Drawable.h"
#include "world/Records.h"

namespace zozi::art {

inline constexpr int kShades = 7;         // body shades, 0 brightest .. 6 darkest
inline constexpr int kGoldenColour = 24;  // the colour whose body discs carry a golden rim

// The 64 x 64 body discs of every colour (index 0..27 of the three channel tables) in all seven
// shades, [colour][shade]: a disc of radius 32 lit like a cylinder lying along x.
std::vector<std::array<draw::Bitmap, kShades>> bodyDiscs(const std::array<Int, 28>& rrs,
                                                         const std::array<Int, 28>& ggs,
                                                         const std::array<Int, 28>& bbs);
// 96 x 96: a body disc copied unscaled at (16, 16), a 16-pixel empty margin around it.
draw::Bitmap glowDisc(const draw::Bitmap& body);
// 110 x 110: black, opaque on the circle of radius 29 about (55, 60), fading to nothing 20 pixels
// inside and outside it.
draw::Bitmap shadowRing();
// 70 x 70: a disc of colour `rgb` (0xRRGGBB), radius 11.5, centred.
draw::Bitmap foodDisc(uint32_t rgb);
// A size x size canvas with one opaque disc of colour `rgb` about (cx, cy).
draw::Bitmap disc(int size, double cx, double cy, double radius, uint32_t rgb);
// 84 x 84: the finger arrow, white with a black rim, pointing to +x along y = 42.
draw::Bitmap fingerArrow();
// 128 x 128: a white triangle pointing right in the left half.
draw::Bitmap nextTriangle();
// 64 x 64: the menu backdrop, a radial gradient from 0x404958 in the middle to 0x13191E at radius 42.
draw::Bitmap menuBackdrop();

// A picture rasterized as the atlas rasterizes one (prepareTextureFromClip at sheet 0): inside a margin
// of one source pixel, at `scale`, smoothed. Lets the pictures be drawn side by side before they are
// prepared in their order.
draw::Bitmap clipBitmap(const draw::Drawable& picture, double scale);

// 607 x 527: the background picture drawn four times, one period of 599 x 519 apart, over 0xFF080808,
// then darkened (each channel x 0.6 + 4) so the world stays behind the snakes.
inline constexpr int kBackgroundPeriodX = 599, kBackgroundPeriodY = 519;
draw::Bitmap backgroundTile(const draw::Drawable& picture);
// A control-mode picture at `scale` with a white "Verdana Bold" caption under it, on a canvas
// `extraHeight` taller than the scaled picture. In two steps, so that the picture can be drawn while
// other work goes on and the caption afterwards (text is drawn on the game's thread only).
draw::Bitmap controlModePicture(const draw::Drawable& picture, double scale, int extraHeight);
void drawCaption(draw::Bitmap& bitmap, const std::string& caption, double fontSize);
// 220 x 220: the settings picture at scale 0.6, horizontally centred, standing on the bottom edge.
draw::Bitmap settingsPicture(const draw::Drawable& picture);
// The picture unscaled on a canvas of exactly its size, without margin.
draw::Bitmap boostPicture(const draw::Drawable& picture);

}  // namespace zozi::art
