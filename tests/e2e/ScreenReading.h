#pragma once
// Reading the game's screen in the end-to-end tests: brightness and colour of regions, text-like dark
// pixels, and the direction in which the player's body trails from the head at the screen centre.
#include <cstdint>
#include <functional>

#include "platform/draw/Bitmap.h"

namespace e2e {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Mean colour of the rectangle (x, y, w, h), 0..255 a channel.
Rgb meanColour(const draw::Bitmap& shot, int x, int y, int w, int h);
// Mean of the brightest channel over the rectangle.
double brightness(const draw::Bitmap& shot, int x, int y, int w, int h);
// Mean colour of the pixels of the rectangle whose brightest channel is above `threshold` (the
// lit part of a picture over a dark ground); all zero when there are none.
Rgb litColour(const draw::Bitmap& shot, int x, int y, int w, int h, int threshold = 110);
// Pixels of the rectangle with every channel at most `level` (black text on a white field).
int darkPixels(const draw::Bitmap& shot, int x, int y, int w, int h, int level = 60);

// The direction, in degrees in [0, 360) with y downward (0 to the right, 90 down), in which most
// pixels of the body's colour (`ofBody`, given a pixel 0xRRGGBB) lie in the ring between `inner` and
// `outer` pixels around (cx, cy): where the player's body trails from its head, which the camera holds
// at the screen centre. -1 when the ring holds none.
double trailDirection(const draw::Bitmap& shot, int cx, int cy, const std::function<bool(uint32_t)>& ofBody,
                      int inner = 28, int outer = 90);

// The smallest angle between two directions in degrees, 0..180.
double angleBetween(double a, double b);

}  // namespace e2e
