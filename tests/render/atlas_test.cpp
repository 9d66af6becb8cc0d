// The texture atlas on the controller: preparing, packing, regions, insets, sheets and the preview.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/draw/Canvas.h"
#include "tests/render/GameFixture.h"

using rendertest::GameFixture;

namespace {

// A picture with chosen bounds that remembers how it was asked to draw and paints one opaque pixel
// at its own point (marker).
struct ProbeClip final : draw::Drawable {
    std::optional<draw::Rect> b;
    double w = 0, h = 0;
    draw::Point marker;
    mutable draw::Matrix seen;
    std::optional<draw::Rect> bounds() const override { return b; }
    double width() const override { return w; }
    double height() const override { return h; }
    void drawInto(draw::Canvas& canvas, const draw::Matrix& m, bool) const override {
        seen = m;
        const draw::Point p = m.apply(marker);
        canvas.fillRect({std::floor(p.x), std::floor(p.y), 1, 1}, draw::Paint::solid(0xFFFFFF));
    }
};

draw::Bitmap solid(int w, int h, uint32_t argb) {
    return draw::Bitmap(w, h, argb);
}

// The pixels of the s-th sheet texture alive, as they were uploaded: the game keeps no sheet bitmap
// once it is on the GPU. Needs `keepPixels` on the recording backend before the upload.
const draw::Bitmap& uploadedSheet(const GameFixture& g, size_t s) {
    static const draw::Bitmap none;
    size_t k = 0;
    for (const auto& [handle, tex] : g.recording->textures())
        if (tex.pixels && tex.width == zozi::MyZoziPutta::sheet_size && k++ == s) return *tex.pixels;
    return none;
}

}  // namespace

TEST(Atlas, InsetTrimsTheRegionOnEverySide) {
    GameFixture g;
    auto& c = g.c();
    g.recording->keepPixels = true;
    c.checkSheetExistence(0);
    c.startTextures();
    auto e = c.prepareTexture(solid(32, 32, 0xFF00FF00));
    e->inset = 4;
    c.finishTextures();
    ASSERT_TRUE(e->r && e->texture);
    EXPECT_EQ(e->r->width, 32);
    EXPECT_EQ(e->texture->width, 24);
    EXPECT_EQ(e->texture->height, 24);
    EXPECT_FLOAT_EQ(e->texture->u0, static_cast<float>((e->r->x + 4) / 2048));
    EXPECT_FLOAT_EQ(e->texture->v1, static_cast<float>((e->r->y + 28) / 2048));
    EXPECT_EQ(e->bm, nullptr);  // released once copied
    EXPECT_EQ(uploadedSheet(g, 0).getPixel32(int(e->r->x), int(e->r->y)), 0xFF00FF00u);
    EXPECT_EQ(c.texture_sheets[0], nullptr);  // not kept once uploaded
}

TEST(Atlas, ClipsAreRasterizedFromTheirBoundsWithAOnePixelMargin) {
    GameFixture g;
    auto& c = g.c();
    ProbeClip clip;
    clip.b = draw::Rect{-10.3, 3.2, 100.4, 50.6};
    clip.marker = {30, 20};
    auto e = c.prepareTextureFromClip(clip, 0.5);
    ASSERT_TRUE(e->bm);
    EXPECT_EQ(e->bm->width(), 52);
    EXPECT_EQ(e->bm->height(), 27);
    for (draw::Point p : {draw::Point{-10.3, 3.2}, draw::Point{30, 20}, draw::Point{90.1, 53.8}}) {
        const draw::Point q = clip.seen.apply(p);
        EXPECT_NEAR(q.x, (p.x + 12) * 0.5, 1e-12);
        EXPECT_NEAR(q.y, (p.y - 2) * 0.5, 1e-12);
    }
    EXPECT_EQ(e->bm->getPixel32(21, 9), 0xFFFFFFFFu);  // the marker at ((30+12)/2, (20-2)/2)

    // A picture that cannot report bounds starts at its origin, plus the margin.
    ProbeClip plain;
    plain.w = 10.5, plain.h = 4;
    auto p = c.prepareTextureFromClip(plain);
    EXPECT_EQ(p->bm->width(), 13);
    EXPECT_EQ(p->bm->height(), 6);
    EXPECT_EQ(plain.seen, draw::Matrix::translation(1, 1));
}

TEST(Atlas, SheetsAreAddedUpToTheEntrysNumberButNeverBeyondTen) {
    GameFixture g;  // before the root exists: no sheet yet
    auto& c = g.c();
    ProbeClip clip;
    clip.w = clip.h = 8;
    auto e = c.prepareTextureFromClip(clip, 1, 1);
    EXPECT_EQ(e->sheet, 1);
    EXPECT_EQ(c.texture_sheets.size(), 2u);

    auto lost = c.prepareTexture(solid(4, 4, 0xFFFFFFFF), 10);
    EXPECT_EQ(c.texture_sheets.size(), 2u);
    c.finishTextures();
    EXPECT_FALSE(lost->texture);
    EXPECT_FALSE(lost->r);
    EXPECT_TRUE(lost->bm);  // never packed, never released
    EXPECT_TRUE(e->texture);
    EXPECT_EQ(c.sprite_textures.size(), 2u);
}

TEST(Atlas, PacksEachSheetWithTheGapAndUploadsEverySheetMipmapped) {
    GameFixture g;
    auto& c = g.c();
    g.recording->keepPixels = true;
    c.checkSheetExistence(0);
    c.checkSheetExistence(2);  // sheet 2 stays empty and is uploaded all the same
    c.startTextures();
    std::vector<zozi::TextureEntryPtr> entries;
    for (int i = 0; i < 60; ++i) {
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 4099);
        entries.push_back(c.prepareTexture(solid(20 + (i * 37) % 90, 16 + (i * 53) % 70, colour), i % 2));
    }
    c.finishTextures();
    ASSERT_EQ(c.sprite_textures.size(), 3u);
    for (const auto& [handle, tex] : g.recording->textures()) {
        EXPECT_EQ(tex.width, 2048);
        EXPECT_TRUE(tex.mipmaps);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& a = *entries[i];
        ASSERT_TRUE(a.r && a.texture);
        EXPECT_EQ(a.texture->texture, c.sprite_textures[a.sheet].id());
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 4099);
        const draw::Bitmap& sheet = uploadedSheet(g, static_cast<size_t>(a.sheet));
        EXPECT_EQ(sheet.getPixel32(int(a.r->x), int(a.r->y)), colour);
        EXPECT_EQ(sheet.getPixel32(int(a.r->x + a.r->width - 1), int(a.r->y + a.r->height - 1)), colour);
        for (size_t j = i + 1; j < entries.size(); ++j) {
            const auto& b = *entries[j];
            if (b.sheet != a.sheet) continue;
            const draw::Rect &p = *a.r, &q = *b.r;
            EXPECT_TRUE(p.x + p.width + 8 <= q.x || q.x + q.width + 8 <= p.x || p.y + p.height + 8 <= q.y ||
                        q.y + q.height + 8 <= p.y);
        }
    }

    // A second pass releases the first pass's textures and starts from clear sheets.
    const display::TextureId old = c.sprite_textures[0].id();
    c.startTextures();
    auto next = c.prepareTexture(solid(10, 10, 0xFFFF0000));
    c.finishTextures();
    EXPECT_NE(c.sprite_textures[0].id(), old);
    EXPECT_EQ(g.recording->textures().size(), 3u);
    EXPECT_EQ(uploadedSheet(g, 1).getPixel32(int(entries[1]->r->x), int(entries[1]->r->y)), 0u);
    EXPECT_TRUE(next->texture);
}

TEST(Atlas, ADebugBuildShowsTheSheetsSideBySideAtAnEighth) {
    GameFixture g;
    auto& c = g.c();
    c.final_build = false;  // the host always makes a final build; a developer flips this
    c.checkSheetExistence(1);
    c.startTextures();
    c.prepareTexture(solid(16, 16, 0xFF0000FF), 1);
    c.finishTextures();
    const auto& shown = g.renderer().overlay().children();
    ASSERT_EQ(shown.size(), 2u);
    const auto& first = static_cast<const display::Image&>(*shown[0]);
    const auto& second = static_cast<const display::Image&>(*shown[1]);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(second.x, 259.75);
    EXPECT_EQ(second.y, 0);
    EXPECT_EQ(second.width() * second.scaleX, 256);
    // The preview is the sheet over a light red ground.
    EXPECT_EQ(c.sheet_previews.size(), 2u);
}

TEST(Atlas, ALostContextDrawsTheSheetsAgainPixelForPixelAndKeepsThemNot) {
    display::RecordingBackend* gpu = nullptr;
    GameFixture g([&gpu] {
        auto b = std::make_unique<display::RecordingBackend>();
        b->keepPixels = true;
        gpu = b.get();
        return std::unique_ptr<display::GpuBackend>(std::move(b));
    });
    g.recording = gpu;
    g.frame();  // the root: every picture drawn, packed and uploaded
    auto& c = g.c();
    ASSERT_EQ(c.sprite_textures.size(), 2u);
    for (const auto& sheet : c.texture_sheets) EXPECT_EQ(sheet, nullptr);
    const draw::Bitmap first0 = uploadedSheet(g, 0), first1 = uploadedSheet(g, 1);
    ASSERT_FALSE(first0.empty());
    const auto logo = c.logo_t;
    const auto foodImages = c.per_color_imgs.at(3).imgs;

    g.renderer().restoreContext();
    const size_t bytes = size_t(first0.width()) * first0.height() * 4;
    ASSERT_EQ(uploadedSheet(g, 0).width(), first0.width());
    EXPECT_EQ(std::memcmp(uploadedSheet(g, 0).data(), first0.data(), bytes), 0);
    EXPECT_EQ(std::memcmp(uploadedSheet(g, 1).data(), first1.data(), bytes), 0);
    // Only pixels came back: the entries, the images made from them and the sheets' absence stand.
    EXPECT_EQ(c.logo_t, logo);
    EXPECT_EQ(logo->bm, nullptr);
    EXPECT_EQ(c.per_color_imgs.at(3).imgs, foodImages);
    EXPECT_TRUE(c.redrawn_sheets.empty());
    for (const auto& sheet : c.texture_sheets) EXPECT_EQ(sheet, nullptr);
    g.frame();
    EXPECT_FALSE(gpu->quads().empty());
}
