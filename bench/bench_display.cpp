// The display framework's hot paths: one quad into a batch, a frame of 30,000 quads through the
// renderer, and building the two mipmapped atlas sheets at start-up.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "bench/OffscreenGl.h"
#include "platform/display/QuadBatch.h"
#include "platform/display/Renderer.h"
#include "platform/display/gl/GlBackend.h"
#include "platform/display/recording/RecordingBackend.h"
#include "platform/draw/Canvas.h"
#include "platform/headless/HeadlessRuntime.h"

namespace {}  // namespace

// One image with a rotation into a batch, as the body of a snake is drawn.
static void BM_AddImage(benchmark::State& state) {
    display::QuadBatch batch;
    display::Image img(display::SubTexture{{1, 1}, 0.1f, 0.1f, 0.2f, 0.2f, 64, 64});
    img.pivotX = img.pivotY = 32;
    img.scaleX = img.scaleY = 0.45;
    img.alpha = 0.9;
    double a = 0;
    for (auto _ : state) {
        img.x += 0.5;
        img.rotation = a += 0.001;
        batch.addImage(img);
        if (batch.numQuads() == 16384) batch.reset();  // keeps its capacity
    }
    benchmark::DoNotOptimize(batch.vertices().data());
}
BENCHMARK(BM_AddImage);

// 30,000 quads in 4 batches (normal and additive on two textures) through Renderer::frame.
// Arg 0: the batches are static; arg 1: every batch is refilled before each frame (refilling is not
// timed), so all of them are uploaded. Arg 2 runs 1 on the offscreen GL backend instead of recording.
static void BM_SubmitFrame30k(benchmark::State& state) {
    const bool refill = state.range(0) >= 1, gl = state.range(0) == 2;
    if (gl && !benchscene::offscreenGl()) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    std::unique_ptr<display::GpuBackend> gpu;
    if (gl) {
        gpu = std::make_unique<display::GlBackend>();
    } else {
        auto rec = std::make_unique<display::RecordingBackend>();
        rec->captureQuads = false;
        gpu = std::move(rec);
    }
    display::Renderer renderer(*gpu, {1280, 720, 0});
    renderer.start();
    display::Texture sheet0 = renderer.createTexture(std::make_shared<draw::Bitmap>(256, 256));
    display::Texture sheet1 = renderer.createTexture(std::make_shared<draw::Bitmap>(256, 256));
    display::QuadBatch batches[4];
    display::Image img0(sheet0.region(0, 0, 64, 64)), img1(sheet1.region(0, 0, 64, 64));
    const auto fill = [&] {
        for (int b = 0; b < 4; ++b) {
            batches[b].reset();
            display::Image& img = b == 3 ? img1 : img0;
            for (int i = 0; i < 7500; ++i) {
                img.x = (i * 37) % 1280, img.y = (i * 91) % 720, img.rotation = i * 0.01;
                img.scaleX = img.scaleY = 0.3;
                batches[b].addImage(img);
            }
        }
    };
    fill();
    batches[1].blendMode = batches[3].blendMode = display::BlendMode::Additive;
    for (auto& b : batches) renderer.root().addChild(&b);
    renderer.frame(1280, 720);
    for (auto _ : state) {
        if (refill) {
            state.PauseTiming();
            fill();
            state.ResumeTiming();
        }
        renderer.frame(1280, 720);
    }
    state.counters["draw_calls"] = renderer.lastFrameStats().drawCalls;
    state.counters["quads"] = renderer.lastFrameStats().quads;
    state.counters["upload_bytes"] = static_cast<double>(renderer.lastFrameStats().uploadBytes);
}
BENCHMARK(BM_SubmitFrame30k)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The start-up atlas: drawing the art's kind of pictures (28 x 7 shaded body discs, glows, food,
// a background tile, a few large pictures on both sheets, the 95 glyphs), packing them and uploading
// the two 2048 x 2048 sheets with mipmaps, through the controller's atlas on the offscreen GL backend.
static void BM_BuildSheets(benchmark::State& state) {
    if (!benchscene::offscreenGl()) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    platform::headless::HeadlessRuntime rt(
        {.gpu = [] { return std::unique_ptr<display::GpuBackend>(std::make_unique<display::GlBackend>()); }});
    Zozi host(rt);
    host.start();
    zozi::MyZoziPutta& c = *host.main;
    c.checkSheetExistence(1);
    for (auto _ : state) {
        c.startTextures();
        for (int colour = 0; colour < 28; ++colour) {
            const uint32_t rgb =
                static_cast<uint32_t>(c.rrs[colour] << 16 | c.ggs[colour] << 8 | c.bbs[colour]);
            for (int shade = 0; shade < 7; ++shade) {
                draw::Bitmap disc(64, 64);
                {
                    draw::Canvas cv(disc);
                    cv.fillCircle(32, 32, 32, draw::Paint::solid(0xFFFFFF));
                }
                const double k0 = 1.22 - 0.44 * shade / 6;
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        const uint32_t p = disc.getPixel32(x, y);
                        const double v = std::sqrt(std::clamp(1 - std::abs(y - 32) / 32.0, 0.0, 1.0));
                        const double w = std::clamp(1 - std::hypot(x - 32, y - 32) / 66, 0.0, 1.0);
                        const double k = (v + (w - v) * 0.5) * k0;
                        const auto ch = [&](int s) {
                            return static_cast<uint32_t>(
                                std::clamp(std::floor((rgb >> s & 0xFF) * k), 0.0, 255.0));
                        };
                        disc.setPixel32(x, y, (p & 0xFF000000u) | ch(16) << 16 | ch(8) << 8 | ch(0));
                    }
                c.prepareTexture(std::move(disc));
            }
            draw::Bitmap glow(96, 96), food(70, 70);
            {
                draw::Canvas g(glow), f(food);
                g.fillCircle(48, 48, 32, draw::Paint::solid(rgb));
                f.fillCircle(35, 35, 11.5, draw::Paint::solid(rgb));
            }
            c.prepareTexture(std::move(glow));
            c.prepareTexture(std::move(food));
        }
        draw::Bitmap tile(607, 527, 0xFF080808), logo(640, 220), panelA(420, 300), panelB(420, 300);
        {
            draw::Canvas t(tile), l(logo), a(panelA), b(panelB);
            for (int i = 0; i < 40; ++i) t.fillCircle(i * 15.0, i * 13.0, 30, draw::Paint::solid(0x303030));
            l.fillRoundedRect({0, 0, 640, 220}, 40,
                              draw::Paint::linear({0, 0}, {0, 220}, {{0, 0x60FF60}, {1, 0x106010}}));
            a.fillRoundedRect({0, 0, 420, 300}, 20, draw::Paint::solid(0x404040));
            b.fillRoundedRect({0, 0, 420, 300}, 20, draw::Paint::solid(0x404040));
        }
        c.prepareTexture(std::move(tile))->inset = 1;
        c.prepareTexture(std::move(logo));
        c.prepareTexture(std::move(panelA), 1);
        c.prepareTexture(std::move(panelB), 1);
        c.buildGlyphs();
        c.finishTextures();
    }
    state.counters["entries"] = static_cast<double>(c.textures.size());
}
BENCHMARK(BM_BuildSheets)->Unit(benchmark::kMillisecond)->Iterations(5);
