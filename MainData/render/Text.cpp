// The bitmap font: one white glyph per printable ASCII character, rendered once at size 52 in "Arial"
// and put on the atlas; text is drawn by appending scaled, tinted glyph quads to a caller's batch.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/QuadBatch.h"
#include "platform/draw/Canvas.h"

namespace zozi {

void MyZoziPutta::buildGlyphs() {
    chsz = 52;
    const std::string face = "Arial";
    std::string all;
    for (int c = 32; c <= 126; ++c) all.push_back(static_cast<char>(c));
    chars_lh = draw::Canvas::measureText(all, face, chsz).height;

    const draw::TextStyle style{.face = face, .size = chsz, .rgb = 0xFFFFFF, .alpha = 1};
    const Number bars = draw::Canvas::measureText("||", face, chsz).width;
    for (int c = 32; c <= 126; ++c) {
        const std::string ch(1, static_cast<char>(c));
        // The advance between two bars, so that the space measures too.
        const Number advance = draw::Canvas::measureText("|" + ch + "|", face, chsz).width - bars;
        draw::Bitmap bm(static_cast<int>(std::ceil(advance + 12)),
                        static_cast<int>(std::ceil(chars_lh + 12)));
        {
            draw::Canvas canvas(bm);
            canvas.drawText(ch, style, 6, 6);
        }
        Myubussperu& g = chars[c];
        g.sz = chsz;
        g.w = bm.width() - (c == 32 ? 11 : 12);
        g.t = prepareTexture(std::move(bm), 0);
    }
}

void MyZoziPutta::createGlyphImages() {
    for (int c = 32; c <= 126; ++c) {
        Myubussperu& g = chars[c];
        if (!g.t || !g.t->texture) continue;
        g.ii = std::make_unique<display::Image>(*g.t->texture);
        g.ii->pivotX = g.ii->pivotY = 6;
    }
}

MyZoziPutta::TextSize MyZoziPutta::drawText(const std::string& text, display::QuadBatch* batch, Number x,
                                            Number y, Number size, Int colour, Number alpha, Int align,
                                            Number maxWidth) {
    const Number s = size / chsz;
    const auto drawable = [this](unsigned char c) { return c >= 32 && c <= 126 && chars[c].ii; };
    Number p = 0;
    if (align == 1 || align == 2) {
        Number sum = 0;
        for (unsigned char c : text)
            if (drawable(c)) sum += chars[c].w * s;
        p -= align == 1 ? sum / 2 : sum;
    }
    Number drawn = 0;
    for (unsigned char c : text) {
        if (!drawable(c)) continue;
        const Myubussperu& g = chars[c];
        display::Image& img = *g.ii;
        img.color = static_cast<uint32_t>(colour) & 0xFFFFFF;
        img.x = x + p;
        img.y = y;
        img.scaleX = img.scaleY = s;
        img.alpha = alpha;
        const Number advance = g.w * s;
        p += advance;
        if (p >= maxWidth) break;
        drawn += advance;
        // Twice, the second exactly over the first: the thin glyphs read heavier that way.
        if (batch) {
            batch->addImage(img);
            batch->addImage(img);
        }
    }
    return TextSize{drawn, chars_lh * s};
}

}  // namespace zozi
