// The bitmap font: the glyph set built at start-up and drawText's alignment, skipping and width limit.
#include <gtest/gtest.h>

#include "platform/display/QuadBatch.h"
#include "tests/render/GameFixture.h"

using rendertest::GameFixture;

namespace {

// The game after its first frame: the glyphs are built, packed and have their images.
struct Text : ::testing::Test {
    static GameFixture* game;
    static void SetUpTestSuite() {
        game = new GameFixture;
        game->frame();
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }
    zozi::MyZoziPutta& c() { return game->c(); }
    display::QuadBatch batch;

    // Left edge of the text box of quad pair i: the quad's corner plus the scaled pivot.
    double penAt(int pair, double s) { return batch.vertices()[pair * 8].x + 6 * s; }
    double advance(const std::string& t, double size) {
        double sum = 0;
        for (unsigned char ch : t) sum += c().chars[ch].w * size / 52;
        return sum;
    }
};
GameFixture* Text::game = nullptr;

}  // namespace

TEST_F(Text, GlyphsCoverPrintableAsciiAtSize52) {
    EXPECT_EQ(c().chsz, 52);
    EXPECT_NEAR(c().chars_lh, 52 * (0.905 + 0.212), 0.5);  // Liberation Sans' line
    for (int code : {31, 127, 200}) EXPECT_FALSE(c().chars[code].ii) << code;
    for (int code = 32; code <= 126; ++code) {
        const zozi::Myubussperu& g = c().chars[code];
        ASSERT_TRUE(g.ii && g.t && g.t->texture) << code;
        EXPECT_EQ(g.sz, 52);
        EXPECT_EQ(g.ii->pivotX, 6);
        EXPECT_EQ(g.ii->pivotY, 6);
        EXPECT_EQ(g.t->sheet, 0);
        EXPECT_EQ(g.w, g.ii->width() - (code == 32 ? 11 : 12)) << code;
        EXPECT_EQ(g.ii->height(), std::ceil(c().chars_lh + 12));
    }
    EXPECT_NEAR(c().chars['W'].w, std::ceil(52 * 1933.0 / 2048), 1e-9);  // Arial's advance, rounded up
}

TEST_F(Text, AlignmentsPlaceTheLineAgainstTheAnchor) {
    const std::string t = "Score: 42";
    const double size = 20, s = size / 52, sum = advance(t, size);
    struct Case {
        int align;
        double firstPen;
    };
    for (const Case& k : {Case{0, 100}, Case{1, 100 - sum / 2}, Case{2, 100 - sum}}) {
        SCOPED_TRACE(k.align);
        batch.reset();
        const zozi::MyZoziPutta::TextSize r = c().drawText(t, &batch, 100, 50, size, 0xFF8000, 0.5, k.align);
        ASSERT_EQ(batch.numQuads(), 2 * static_cast<int>(t.size()));
        EXPECT_NEAR(penAt(0, s), k.firstPen, 1e-3);
        EXPECT_NEAR(batch.vertices()[0].y + 6 * s, 50, 1e-3);  // y is the top of the line
        // The last glyph's advance ends the line: for right alignment exactly at the anchor.
        EXPECT_NEAR(penAt(static_cast<int>(t.size()) - 1, s) + c().chars['2'].w * s, k.firstPen + sum, 1e-3);
        EXPECT_NEAR(r.w, sum, 1e-9);
        EXPECT_NEAR(r.h, c().chars_lh * s, 1e-9);
        // Each glyph is drawn twice in the same place, tinted and faded.
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(batch.vertices()[v].x, batch.vertices()[4 + v].x);
            EXPECT_EQ(batch.vertices()[v].rgba, display::vertexColor(0xFF8000, 0.5));
        }
    }
}

TEST_F(Text, EmptyAndUnprintableTextDrawsNothingAndDoesNotAdvance) {
    zozi::MyZoziPutta::TextSize r = c().drawText("", &batch, 0, 0, 26);
    EXPECT_EQ(batch.numQuads(), 0);
    EXPECT_EQ(r.w, 0);
    EXPECT_NEAR(r.h, c().chars_lh / 2, 1e-9);
    r = c().drawText("\n\t\xC3\xA9", &batch, 0, 0);  // a newline, a tab and a UTF-8 "é"
    EXPECT_EQ(batch.numQuads(), 0);
    EXPECT_EQ(r.w, 0);

    display::QuadBatch plain;
    c().drawText("AB", &plain, 10, 0, 30, 0, 1, 1);
    c().drawText(
        "A\n\xC3\xA9"
        "B",
        &batch, 10, 0, 30, 0, 1, 1);  // skipped without advance, also when centred
    ASSERT_EQ(batch.numQuads(), plain.numQuads());
    for (size_t i = 0; i < plain.vertices().size(); ++i)
        EXPECT_EQ(batch.vertices()[i].x, plain.vertices()[i].x);

    // The space advances one pixel more than its bitmap's text area.
    EXPECT_EQ(c().chars[' '].w, c().chars[' '].ii->width() - 11);
}

TEST_F(Text, DrawingStopsAtTheGlyphThatReachesTheWidthLimit) {
    const std::string name = "Wwwwwwwwwwwwwwwwwwwwwwwwww";
    const double s = 11.0 / 52;
    const zozi::MyZoziPutta::TextSize r = c().drawText(name, &batch, 0, 0, 11, 0xFFFFFF, 1, 0, 125);
    const int drawn = batch.numQuads() / 2;
    ASSERT_GT(drawn, 0);
    ASSERT_LT(drawn, static_cast<int>(name.size()));
    EXPECT_LT(r.w, 125);
    EXPECT_GE(r.w + c().chars[static_cast<unsigned char>(name[drawn])].w * s, 125);
    EXPECT_NEAR(r.w, advance(name.substr(0, drawn), 11), 1e-9);
    EXPECT_EQ(c().drawText(name, nullptr, 0, 0, 11, 0xFFFFFF, 1, 0, 125).w, r.w);  // measuring only

    // Centred text tests the limit against the pen including the shift, so it may go further.
    batch.reset();
    c().drawText(name, &batch, 0, 0, 11, 0, 1, 1, 125);
    EXPECT_GT(batch.numQuads() / 2, drawn);
}
