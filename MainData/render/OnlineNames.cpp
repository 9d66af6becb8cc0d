// Names over the snakes of an online match, where they are players' and must be read: a dark skin's
// own colour on the dark floor is not, so the name is lifted towards white until it is light enough,
// and a dark outline keeps it apart from bright bodies and pellets behind it.
#include <algorithm>

#include "MainData/core/MyZoziPutta.h"

namespace zozi {
namespace {

constexpr Number kNameSize = 16;
constexpr Number kMinLuma = 160;  // of 255: about four times the floor's contrast
constexpr Number kOutline = 1.3;  // units the outline's copies stand off the name
constexpr Number kOutlineAlpha = 0.7;

Number luma(Int rgb) {
    return 0.299 * ((rgb >> 16) & 255) + 0.587 * ((rgb >> 8) & 255) + 0.114 * (rgb & 255);
}

// The colour mixed with white just enough to reach kMinLuma; a light colour stays as it is.
Int lifted(Int rgb) {
    const Number y = luma(rgb);
    if (y >= kMinLuma) return rgb;
    const Number t = (kMinLuma - y) / (255 - y);
    Int out = 0;
    for (int shift : {16, 8, 0}) {
        const Number c = (rgb >> shift) & 255;
        out |= static_cast<Int>(std::min<Number>(255, c + (255 - c) * t + 0.5)) << shift;
    }
    return out;
}

}  // namespace

void MyZoziPutta::drawOnlineName(const MyZozi& sk, Number x, Number y) {
    const Number alpha = sk.na * (1 - sk.dead_amt);
    for (const auto& [dx, dy] :
         {std::pair{-kOutline, 0.0}, {kOutline, 0.0}, {0.0, -kOutline}, {0.0, kOutline}})
        drawText(sk.nick, snake_batch, x + dx, y + dy, kNameSize, 0x000000, kOutlineAlpha * alpha, 1);
    drawText(sk.nick, snake_batch, x, y, kNameSize, lifted(sk.cs), 0.9 * alpha, 1);
}

}  // namespace zozi
