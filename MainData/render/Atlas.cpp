// The texture atlas: every picture of the game is prepared as an entry, packed onto one of a few large
// sheets, uploaded once per sheet as a mipmapped texture and cut back out as a region of it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/sound/GameSound.h"
#include "platform/display/Image.h"
#include "platform/draw/Canvas.h"
#include "platform/draw/RectPacker.h"
#include "platform/runtime/Memory.h"

namespace zozi {

// A sheet's bitmap exists only while finishTextures packs it: 16 MB each, they are not held during
// the art's drawing nor for the run.
void MyZoziPutta::checkSheetExistence(Int n) {
    if (n > max_sheet) return;
    while (static_cast<Int>(texture_sheets.size()) < n + 1) texture_sheets.push_back(nullptr);
}

void MyZoziPutta::startTextures() {
    textures.clear();
}

TextureEntryPtr MyZoziPutta::prepareTexture(draw::Bitmap bm, Int sheet) {
    if (redrawing_sheets) {
        // The art drawn again: the picture goes to the entry it made the first time, in the same order.
        if (redraw_next >= textures.size()) return std::make_shared<TextureEntry>();
        TextureEntryPtr entry = textures[redraw_next++];
        if (entry->r && entry->r->width == bm.width() && entry->r->height == bm.height())
            entry->bm = std::make_unique<draw::Bitmap>(std::move(bm));
        return entry;
    }
    auto entry = std::make_shared<TextureEntry>();
    entry->bm = std::make_unique<draw::Bitmap>(std::move(bm));
    entry->sheet = sheet;
    checkSheetExistence(sheet);
    textures.push_back(entry);
    return entry;
}

TextureEntryPtr MyZoziPutta::prepareTextureFromClip(const draw::Drawable& clip, Number scale, Int sheet) {
    const draw::Rect b = clip.bounds().value_or(draw::Rect{0, 0, clip.width(), clip.height()});
    // The picture's top-left corner goes one pixel in from the bitmap's, at whole source pixels.
    draw::Matrix m = draw::Matrix::translation(1 - std::floor(b.x), 1 - std::floor(b.y));
    if (scale != 1) m = m.then(draw::Matrix::scaling(scale, scale));
    const auto w = static_cast<int>(std::ceil(std::ceil(b.width + 2) * scale));
    const auto h = static_cast<int>(std::ceil(std::ceil(b.height + 2) * scale));
    draw::Bitmap bm(w, h);
    {
        draw::Canvas canvas(bm);
        canvas.drawClip(clip, m, true);
    }
    TextureEntryPtr entry = prepareTexture(std::move(bm), 0);
    entry->sheet = sheet;
    checkSheetExistence(sheet);
    return entry;
}

void MyZoziPutta::finishTextures() {
    // A second pass starts from empty sheets; the regions of the first pass die with its textures.
    if (had_textures_before) sprite_textures.clear();
    had_textures_before = true;
    // What the art's drawing dropped goes back to the system before the sheets take 16 MB each.
    platform::releaseFreeMemory();

    for (Int s = 0; s < static_cast<Int>(texture_sheets.size()); ++s) {
        draw::RectPacker packer(sheet_size, sheet_size, sheet_gap);
        // The sheet's entries, last prepared first; an entry's place in this list is its packing id.
        std::vector<TextureEntry*> list;
        for (auto it = textures.rbegin(); it != textures.rend(); ++it)
            if ((*it)->sheet == s && (*it)->bm) list.push_back(it->get());
        for (Int id = static_cast<Int>(list.size()) - 1; id >= 0; --id)
            packer.insert(list[id]->bm->width(), list[id]->bm->height(), id);
        if (!packer.pack())
            std::fprintf(stderr, "atlas: %zu pictures do not fit on sheet %d and are left out\n",
                         packer.unplaced().size(), s);
        const auto& placed = packer.placements();
        for (auto i = static_cast<Int>(placed.size()) - 1; i >= 0; --i) {
            const draw::RectPacker::Placement& p = placed[i];
            list[p.id]->r = draw::Rect{double(p.x), double(p.y), double(p.width), double(p.height)};
        }

        texture_sheets[s] = std::make_shared<draw::Bitmap>(sheet_size, sheet_size);
        draw::Bitmap& sheet = *texture_sheets[s];
        for (TextureEntry* e : list) {
            if (!e->r) continue;  // did not fit: keeps its bitmap and gets no region
            sheet.copyPixels(*e->bm, static_cast<int>(e->r->x), static_cast<int>(e->r->y));
            e->bm.reset();
        }

        sprite_textures.push_back(renderer->createTexture(texture_sheets[s],
                                                          display::TextureOptions{.mipmaps = true},
                                                          [this, s] { return redrawnSheet(s); }));
        if (final_build) texture_sheets[s].reset();

        for (TextureEntry* e : list) {
            if (!e->r) continue;
            draw::Rect r = *e->r;
            if (e->inset) {
                const Number in = *e->inset;
                r = draw::Rect{r.x + in, r.y + in, r.width - 2 * in, r.height - 2 * in};
            }
            e->texture = sprite_textures[s].region(r.x, r.y, r.width, r.height);
        }
    }

    if (!final_build) showSheetPreview();
    for (auto& sheet : texture_sheets) sheet.reset();
}

std::shared_ptr<const draw::Bitmap> MyZoziPutta::redrawnSheet(Int s) {
    // One drawing of the art serves every sheet: the first sheet asked for draws them all.
    if (redrawn_sheets.empty()) redrawn_sheets = redrawSheets();
    if (s < 0 || static_cast<size_t>(s) >= redrawn_sheets.size()) return nullptr;
    std::shared_ptr<const draw::Bitmap> sheet = std::move(redrawn_sheets[s]);
    if (std::all_of(redrawn_sheets.begin(), redrawn_sheets.end(), [](const auto& b) { return !b; }))
        redrawn_sheets.clear();
    return sheet;
}

std::vector<std::shared_ptr<const draw::Bitmap>> MyZoziPutta::redrawSheets() {
    redrawing_sheets = true;
    redraw_next = 0;
    try {
        drawArt();
        if (sound) sound->preparePictures();  // prepared after the glyphs at start-up
    } catch (const std::exception& e) {
        // What was drawn before the failure is shown; the rest of the sheets stays transparent.
        std::fprintf(stderr, "atlas: the art could not be drawn again: %s\n", e.what());
    }
    redrawing_sheets = false;
    std::vector<std::shared_ptr<draw::Bitmap>> sheets(texture_sheets.size());
    for (auto& sheet : sheets) sheet = std::make_shared<draw::Bitmap>(sheet_size, sheet_size);
    for (const TextureEntryPtr& e : textures) {
        if (!e->r || !e->bm || e->sheet < 0 || static_cast<size_t>(e->sheet) >= sheets.size()) continue;
        sheets[e->sheet]->copyPixels(*e->bm, static_cast<int>(e->r->x), static_cast<int>(e->r->y));
        e->bm.reset();
    }
    return {sheets.begin(), sheets.end()};
}

// A debug build shows every sheet over a light red ground at 1/8 scale above the game: sheets 0 to 3
// in a two-by-two grid at the top left, any further sheet over sheet 0.
void MyZoziPutta::showSheetPreview() {
    constexpr Number step = 2078.0 / 8;  // a sheet and its 30-pixel gap at 1/8
    sheet_previews.clear();
    for (Int k = 0; k < static_cast<Int>(texture_sheets.size()); ++k) {
        auto copy = std::make_shared<draw::Bitmap>(sheet_size, sheet_size, 0x40FF0000u);
        copy->drawOver(*texture_sheets[k], 0, 0);
        SheetPreview preview;
        preview.texture = renderer->createTexture(copy, display::TextureOptions{.mipmaps = true});
        preview.image = std::make_unique<display::Image>(preview.texture.whole());
        display::Image& img = *preview.image;
        img.scaleX = img.scaleY = 1.0 / 8;
        img.x = (k == 1 || k == 3) ? step : 0;
        img.y = (k == 2 || k == 3) ? step : 0;
        renderer->overlay().addChild(&img);
        sheet_previews.push_back(std::move(preview));
    }
}

}  // namespace zozi
