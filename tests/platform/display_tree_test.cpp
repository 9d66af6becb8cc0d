// The display tree on the recording backend: transforms, opacity, tint, blending, flattening.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/display/Image.h"
#include "platform/display/QuadBatch.h"
#include "platform/display/Renderer.h"
#include "platform/display/recording/RecordingBackend.h"
#include "platform/draw/Bitmap.h"

using namespace display;

namespace {

struct Scene : ::testing::Test {
    RecordingBackend gpu;
    Renderer renderer{gpu, RendererDesc{.viewportWidth = 800, .viewportHeight = 600}};
    Texture sheet = renderer.createTexture(std::make_shared<draw::Bitmap>(256, 128));
    Texture other = renderer.createTexture(std::make_shared<draw::Bitmap>(16, 16));

    Scene() { renderer.start(); }
    void frame() { renderer.frame(800, 600); }
    std::vector<RecordedQuad> quads() { return gpu.quads(); }
};

void expectCorners(const RecordedQuad& q, std::array<draw::Point, 4> want, double eps = 1e-3) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(q.corners[k].x, want[k].x, eps) << "corner " << k;
        EXPECT_NEAR(q.corners[k].y, want[k].y, eps) << "corner " << k;
    }
}

}  // namespace

TEST_F(Scene, ImageTransformsAboutItsPivot) {
    struct Case {
        const char* name;
        double x, y, px, py, sx, sy, rot;
        std::array<draw::Point, 4> corners;  // of a 40 x 20 region
    };
    const double h = M_PI / 2;
    const Case cases[] = {
        {"plain", 10, 20, 0, 0, 1, 1, 0, {{{10, 20}, {50, 20}, {50, 40}, {10, 40}}}},
        {"pivot", 10, 20, 20, 10, 1, 1, 0, {{{-10, 10}, {30, 10}, {30, 30}, {-10, 30}}}},
        {"scale about pivot", 100, 100, 20, 10, 2, 0.5, 0, {{{60, 95}, {140, 95}, {140, 105}, {60, 105}}}},
        // A quarter turn clockwise on screen: the top edge now runs downwards.
        {"rotation", 100, 100, 0, 0, 1, 1, h, {{{100, 100}, {100, 140}, {80, 140}, {80, 100}}}},
        {"rotation about pivot", 100, 100, 20, 10, 1, 1, h, {{{110, 80}, {110, 120}, {90, 120}, {90, 80}}}},
        {"mirrored", 100, 0, 0, 0, -1, 1, 0, {{{100, 0}, {60, 0}, {60, 20}, {100, 20}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img(sheet.region(8, 16, 40, 20));
        img.x = c.x, img.y = c.y, img.pivotX = c.px, img.pivotY = c.py;
        img.scaleX = c.sx, img.scaleY = c.sy, img.rotation = c.rot;
        renderer.root().addChild(&img);
        frame();
        ASSERT_EQ(quads().size(), 1u);
        const RecordedQuad q = quads()[0];
        expectCorners(q, c.corners);
        EXPECT_FLOAT_EQ(q.uvs[0].x, 8.f / 256);
        EXPECT_FLOAT_EQ(q.uvs[0].y, 16.f / 128);
        EXPECT_FLOAT_EQ(q.uvs[2].x, 48.f / 256);
        EXPECT_FLOAT_EQ(q.uvs[2].y, 36.f / 128);
        img.removeFromParent();
    }
}

TEST_F(Scene, NestedContainersComposeTransformOpacityAndTint) {
    Sprite outer, inner;
    outer.x = 400, outer.y = 300, outer.scaleX = outer.scaleY = 2, outer.alpha = 0.5;
    inner.rotation = M_PI, inner.alpha = 0.5;  // half a turn
    Image img(sheet.region(0, 0, 10, 10));
    img.x = 5, img.alpha = 0.8, img.color = 0xFF8000;
    renderer.root().addChild(&outer);
    outer.addChild(&inner);
    inner.addChild(&img);
    frame();
    ASSERT_EQ(quads().size(), 1u);
    const RecordedQuad q = quads()[0];
    // (5, 0) turned half round is (-5, 0), then doubled and moved to the centre.
    expectCorners(q, {{{390, 300}, {370, 300}, {370, 280}, {390, 280}}});
    EXPECT_NEAR(q.alpha(), 0.5 * 0.5 * 0.8, 0.01);
    EXPECT_EQ(q.tint() >> 16, 0xFFu);
    EXPECT_NEAR(static_cast<int>(q.tint() >> 8 & 0xFF), 0x80, 3);
    EXPECT_EQ(q.tint() & 0xFF, 0u);

    inner.visible = false;
    frame();
    EXPECT_TRUE(quads().empty());
    inner.visible = true;
    outer.alpha = 0;
    frame();
    EXPECT_TRUE(quads().empty());
}

TEST_F(Scene, AdditiveAndNormalBlending) {
    Sprite glow;
    glow.blendMode = BlendMode::Additive;
    Image base(sheet.region(0, 0, 10, 10)), light(sheet.region(0, 0, 10, 10)),
        later(sheet.region(0, 0, 10, 10));
    renderer.root().addChild(&base);
    renderer.root().addChild(&glow);
    glow.addChild(&light);  // additive through its container
    renderer.root().addChild(&later);
    frame();
    ASSERT_EQ(gpu.draws().size(), 3u);
    EXPECT_EQ(gpu.draws()[0].call.blend, BlendMode::Normal);
    EXPECT_EQ(gpu.draws()[1].call.blend, BlendMode::Additive);
    EXPECT_EQ(gpu.draws()[2].call.blend, BlendMode::Normal);
}

TEST_F(Scene, QuadBatchCopiesTheImageAsItWasWhenAdded) {
    QuadBatch batch;
    batch.x = 100;
    Image img(sheet.region(0, 0, 10, 10));
    img.x = 1;
    img.color = 0x00FF00;
    batch.addImage(img);
    img.x = 50;  // one image serves for many quads
    img.alpha = 0.5;
    batch.addImage(img);
    img.x = 999;
    renderer.root().addChild(&batch);
    frame();
    ASSERT_EQ(quads().size(), 2u);
    EXPECT_NEAR(quads()[0].corners[0].x, 101, 1e-4);
    EXPECT_NEAR(quads()[1].corners[0].x, 150, 1e-4);
    EXPECT_EQ(quads()[0].tint(), 0x00FF00u);
    EXPECT_NEAR(quads()[1].alpha(), 0.5, 0.01);

    batch.reset();
    frame();
    EXPECT_TRUE(quads().empty());
}

TEST_F(Scene, BatchesOfOneTextureAndBlendModeMakeOneDrawCall) {
    std::vector<std::unique_ptr<QuadBatch>> batches;
    Image img(sheet.region(0, 0, 4, 4));
    Sprite layer;
    layer.x = 30;
    renderer.root().addChild(&layer);
    for (int i = 0; i < 5; ++i) {
        batches.push_back(std::make_unique<QuadBatch>());
        batches.back()->y = 10.0 * i;  // different places, one draw call all the same
        img.x = i;
        for (int k = 0; k <= i; ++k) batches.back()->addImage(img);
        layer.addChild(batches.back().get());
    }
    Image loose(sheet.region(0, 0, 4, 4));
    renderer.root().addChild(&loose);
    frame();
    ASSERT_EQ(gpu.draws().size(), 1u);
    EXPECT_EQ(gpu.draws()[0].call.quadCount, 16);
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 1);
    EXPECT_EQ(renderer.lastFrameStats().quads, 16);
    EXPECT_NEAR(quads()[15 - 1].corners[0].y, 40, 1e-4);  // the last batch's quads sit at its y
    EXPECT_NEAR(quads()[14].corners[0].x, 34, 1e-4);

    // A change of texture or of blend mode in the middle starts a new draw call each time.
    QuadBatch otherTexture;
    otherTexture.addImage(Image(other.region(0, 0, 4, 4)));
    layer.addChildAt(&otherTexture, 2);
    frame();
    EXPECT_EQ(gpu.draws().size(), 3u);
    otherTexture.removeFromParent();
    batches[3]->blendMode = BlendMode::Additive;
    frame();
    EXPECT_EQ(gpu.draws().size(), 3u);
    EXPECT_EQ(gpu.draws()[1].call.blend, BlendMode::Additive);
    // A hidden batch in between does not split its neighbours.
    batches[3]->visible = false;
    frame();
    EXPECT_EQ(gpu.draws().size(), 1u);
}

TEST_F(Scene, UnchangedBatchesAreNotUploadedAgain) {
    Image img(sheet.region(0, 0, 4, 4));
    QuadBatch a, b, c;
    for (int i = 0; i < 100; ++i) a.addImage(img), b.addImage(img), c.addImage(img);
    Sprite world;
    world.addChild(&a);
    world.addChild(&b);
    world.addChild(&c);
    renderer.root().addChild(&world);
    frame();
    EXPECT_EQ(renderer.lastFrameStats().uploadBytes, 300u * 4 * sizeof(Vertex) + 256 * 128 * 4 + 16 * 16 * 4);
    world.x = 123;  // the camera moves: a uniform, no vertices
    frame();
    EXPECT_EQ(renderer.lastFrameStats().uploadBytes, 0u);
    EXPECT_NEAR(quads()[0].corners[0].x, 123, 1e-4);
    c.reset();  // the last batch changes: only it is sent
    for (int i = 0; i < 50; ++i) c.addImage(img);
    frame();
    EXPECT_EQ(renderer.lastFrameStats().uploadBytes, 50u * 4 * sizeof(Vertex));
    b.addImage(img);  // a middle batch grows: it and what follows it are sent
    frame();
    EXPECT_EQ(renderer.lastFrameStats().uploadBytes, 151u * 4 * sizeof(Vertex));
    EXPECT_EQ(renderer.lastFrameStats().quads, 251);
}

TEST_F(Scene, LongRunsSplitIntoSixteenBitIndexChunks) {
    QuadBatch big;
    Image img(sheet.region(0, 0, 1, 1));
    for (int i = 0; i < kMaxQuadsPerDraw + 100; ++i) big.addImage(img);
    renderer.root().addChild(&big);
    gpu.captureQuads = false;
    frame();
    ASSERT_EQ(gpu.draws().size(), 2u);
    EXPECT_EQ(gpu.draws()[0].call.quadCount, kMaxQuadsPerDraw);
    EXPECT_EQ(gpu.draws()[1].call.firstQuad, kMaxQuadsPerDraw);
    EXPECT_EQ(gpu.draws()[1].call.quadCount, 100);
}

TEST_F(Scene, FlattenBakesTheSubtreeAndKeepsTheSpriteLive) {
    Sprite bg;
    std::vector<std::unique_ptr<Image>> tiles;
    for (int i = 0; i < 4; ++i) {
        tiles.push_back(std::make_unique<Image>(sheet.region(0, 0, 10, 10)));
        tiles.back()->x = 10.0 * i;
        tiles.back()->alpha = 0.5;
        bg.addChild(tiles.back().get());
    }
    Image odd(other.region(0, 0, 4, 4));
    odd.y = 50;
    bg.addChild(&odd);
    renderer.root().addChild(&bg);
    frame();
    const std::vector<RecordedQuad> live = quads();

    bg.flatten();
    ASSERT_EQ(bg.flattenedBatches().size(), 2u);  // one per texture run
    frame();
    const std::vector<RecordedQuad> baked = quads();
    ASSERT_EQ(baked.size(), live.size());
    for (size_t i = 0; i < baked.size(); ++i) {
        expectCorners(baked[i], live[i].corners);
        EXPECT_EQ(baked[i].rgba, live[i].rgba);
        EXPECT_EQ(baked[i].texture, live[i].texture);
    }
    tiles[0]->x = 500;  // not seen until flattened again
    bg.x = 7;           // the sprite itself stays live
    frame();
    EXPECT_NEAR(quads()[0].corners[0].x, 7, 1e-4);
    EXPECT_EQ(renderer.lastFrameStats().uploadBytes, 0u);
    bg.flatten();
    frame();
    EXPECT_NEAR(quads()[0].corners[0].x, 507, 1e-4);
    bg.unflatten();
    tiles[0]->x = 0;
    frame();
    EXPECT_NEAR(quads()[0].corners[0].x, 7, 1e-4);
}

TEST_F(Scene, AFlattenedSubtreeDrawsAsTheLiveOneDid) {
    // Nested transforms and opacity, a batch, additive blending that sticks to a subtree, and hidden or
    // fully transparent parts that drop out with everything below them; the sprite itself is moved
    // and faded, and sits in a holder that is drawn normally and then additively.
    Sprite holder, bg, nested, glow, glowInner, faded;
    Image a(sheet.region(0, 0, 10, 10)), b(sheet.region(10, 0, 10, 10)), c(sheet.region(0, 10, 10, 10)),
        d(other.region(0, 0, 4, 4)), hidden(sheet.region(0, 0, 10, 10)), gone(sheet.region(0, 0, 10, 10)),
        f(sheet.region(20, 0, 10, 10));
    QuadBatch qb;
    Image q(other.region(0, 0, 4, 4));
    qb.addImage(q);
    q.x = 6;
    qb.addImage(q);
    qb.y = 5;
    bg.x = 40, bg.alpha = 0.9;
    nested.x = 20, nested.rotation = 0.3, nested.scaleX = 2, nested.alpha = 0.5;
    b.x = 3, b.alpha = 0.8;
    glow.blendMode = BlendMode::Additive;
    glowInner.y = 30;
    hidden.visible = false;
    faded.alpha = 0;
    f.x = 70;
    renderer.root().addChild(&holder);
    holder.addChild(&bg);
    bg.addChild(&a);
    bg.addChild(&nested);
    nested.addChild(&b);
    nested.addChild(&qb);
    bg.addChild(&glow);
    glow.addChild(&c);
    glow.addChild(&glowInner);
    glowInner.addChild(&d);
    bg.addChild(&hidden);
    bg.addChild(&faded);
    faded.addChild(&gone);
    bg.addChild(&f);

    for (const BlendMode outer : {BlendMode::Normal, BlendMode::Additive}) {
        SCOPED_TRACE(outer == BlendMode::Additive ? "additive holder" : "normal holder");
        holder.blendMode = outer;
        bg.unflatten();
        frame();
        const std::vector<RecordedQuad> live = quads();
        ASSERT_EQ(live.size(), 7u);  // a, b, two of the batch, c, d, f
        const BlendMode want[] = {BlendMode::Normal, BlendMode::Normal,   BlendMode::Normal,
                                  BlendMode::Normal, BlendMode::Additive, BlendMode::Additive,
                                  BlendMode::Normal};
        for (size_t i = 0; i < live.size(); ++i)
            EXPECT_EQ(live[i].blend, outer == BlendMode::Additive ? outer : want[i]) << "quad " << i;

        bg.flatten();
        frame();
        const std::vector<RecordedQuad> baked = quads();
        ASSERT_EQ(baked.size(), live.size());
        for (size_t i = 0; i < baked.size(); ++i) {
            SCOPED_TRACE(i);
            expectCorners(baked[i], live[i].corners);
            EXPECT_EQ(baked[i].texture, live[i].texture);
            EXPECT_EQ(baked[i].blend, live[i].blend);
            for (int shift = 0; shift < 32; shift += 8)  // opacity baked into bytes may round once more
                EXPECT_NEAR(static_cast<int>(baked[i].rgba >> shift & 0xFF),
                            static_cast<int>(live[i].rgba >> shift & 0xFF), 1);
        }
    }
}

TEST_F(Scene, OverlayDrawsLastInPixelsAndRootCreatedComesFirst) {
    Renderer fresh(gpu, {});
    std::vector<std::string> order;
    fresh.addRootCreatedListener([&] { order.push_back("root"); });
    fresh.addEnterFrameListener([&] { order.push_back("frame"); });
    fresh.frame(10, 10);  // not started: root created only
    fresh.start();
    fresh.frame(10, 10);
    fresh.frame(10, 10);
    EXPECT_EQ(order, (std::vector<std::string>{"root", "frame", "frame"}));

    renderer.root().scaleX = renderer.root().scaleY = 3;
    Image world(sheet.region(0, 0, 10, 10)), over(other.region(0, 0, 16, 16));
    over.x = 5;
    renderer.overlay().addChild(&over);
    renderer.root().addChild(&world);
    frame();
    ASSERT_EQ(quads().size(), 2u);
    EXPECT_EQ(quads()[1].texture, gpu.draws()[1].call.texture);
    expectCorners(quads()[1], {{{5, 0}, {21, 0}, {21, 16}, {5, 16}}});
    expectCorners(quads()[0], {{{0, 0}, {30, 0}, {30, 30}, {0, 30}}});
}

TEST_F(Scene, ReleasedTexturesDrawNothingAndALostContextIsRecovered) {
    Image img(other.region(0, 0, 4, 4)), kept(sheet.region(0, 0, 4, 4));
    renderer.root().addChild(&img);
    renderer.root().addChild(&kept);
    frame();
    EXPECT_EQ(quads().size(), 2u);
    other.release();
    frame();
    ASSERT_EQ(quads().size(), 1u);  // the stale region is skipped, not a crash
    EXPECT_EQ(gpu.textures().size(), 1u);

    Texture later = renderer.createTexture(std::make_shared<draw::Bitmap>(8, 8));
    Image fresh(later.region(0, 0, 8, 8));
    EXPECT_NE(fresh.texture.texture, img.texture.texture);  // the reused slot has a new generation
    renderer.root().addChild(&fresh);
    renderer.restoreContext();
    EXPECT_EQ(gpu.textures().size(), 2u);  // both live textures uploaded again
    frame();
    EXPECT_EQ(quads().size(), 2u);
    EXPECT_GE(renderer.lastFrameStats().uploadBytes, 256u * 128 * 4 + 8 * 8 * 4);
}

// A window keeps its last picture: with skipping on, a frame that would draw the same picture is
// not drawn; any change of what shows (a position, an opacity, a batch's quads, a new texture, the
// target's size), a picture asked for, or a lost screen draws again.
TEST_F(Scene, AnUnchangedFrameIsNotDrawnAgain) {
    Image img(sheet.region(0, 0, 40, 20));
    QuadBatch batch;
    Image piece(other.whole());
    batch.addImage(piece);
    renderer.root().addChild(&img);
    renderer.root().addChild(&batch);
    renderer.setSkipUnchangedFrames(true);
    const auto drawn = [this](int w = 800, int h = 600) { return renderer.frame(w, h); };

    EXPECT_TRUE(drawn());
    EXPECT_FALSE(drawn());
    EXPECT_FALSE(drawn());
    EXPECT_EQ(renderer.lastFrameStats().drawCalls, 0);
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"a position", [&] { img.x += 0.5; }},
        {"an opacity", [&] { renderer.root().alpha = 0.5; }},
        {"a batch refilled",
         [&] {
             batch.reset();
             piece.x = 3;
             batch.addImage(piece);
         }},
        {"a texture made", [&] { renderer.createTexture(std::make_shared<draw::Bitmap>(8, 8)); }},
        {"the screen lost", [&] { renderer.invalidate(); }},
        {"a picture asked for", [&] { renderer.requestReadback([](const draw::Bitmap&) {}); }},
        {"something hidden", [&] { img.visible = false; }},
    };
    for (const Change& c : changes) {
        c.make();
        EXPECT_TRUE(drawn()) << c.what;
        EXPECT_GT(renderer.lastFrameStats().quads, 0) << c.what;
        EXPECT_FALSE(drawn()) << c.what << ", then nothing more";
    }
    EXPECT_TRUE(drawn(640, 480)) << "a new size";
    EXPECT_FALSE(drawn(640, 480));
    // A frame drawn for a picture asked for is the one on the screen: moving back draws again.
    img.visible = true;
    EXPECT_TRUE(drawn(640, 480));
    EXPECT_FALSE(drawn(640, 480));
    img.x += 10;
    renderer.requestReadback([](const draw::Bitmap&) {});
    EXPECT_TRUE(drawn(640, 480));
    img.x -= 10;
    EXPECT_TRUE(drawn(640, 480)) << "moved back after a picture";

    // Off (the default, as headless runs have it), every frame draws.
    renderer.setSkipUnchangedFrames(false);
    EXPECT_TRUE(drawn(640, 480));
    EXPECT_TRUE(drawn(640, 480));
}
