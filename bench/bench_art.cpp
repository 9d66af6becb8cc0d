// The start-up art: the body discs, each picture at the size the game rasterizes it (one after another,
// on one thread), all of generateTextures (pictures side by side), and the whole first frame through
// the GL renderer on SDL's offscreen driver: art, glyphs, packing and upload; and the recovery of a
// lost context, which draws the sheets again.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/render/ArtPixels.h"
#include "Zozi.h"
#include "bench/OffscreenGl.h"
#include "platform/display/gl/GlBackend.h"
#include "platform/draw/SvgClip.h"
#include "platform/headless/HeadlessRuntime.h"
#include "platform/runtime/Pictures.h"

namespace {

std::unique_ptr<draw::SvgClip> picture(const char* name) {
    return draw::SvgClip::fromFile(platform::assetsDirectory() + "/" + name + ".svg");
}

struct Controller {
    platform::headless::HeadlessRuntime rt{platform::headless::HeadlessDesc{}};
    zozi::MyZoziPutta c{rt, nullptr, false, true, false, true};
};

struct PictureCase {
    const char* name;
    std::function<draw::Bitmap(const draw::Drawable&)> rasterize;
};

const PictureCase kPictures[] = {
    {"TitleLogo", [](const draw::Drawable& p) { return zozi::art::clipBitmap(p, 0.9); }},
    {"SelectSnakeBtn", [](const draw::Drawable& p) { return zozi::art::clipBitmap(p, 1); }},
    {"MultiplayerBtn", [](const draw::Drawable& p) { return zozi::art::clipBitmap(p, 0.4); }},
    {"SinglePlayerBtn", [](const draw::Drawable& p) { return zozi::art::clipBitmap(p, 0.35); }},
    {"settingsBtn", [](const draw::Drawable& p) { return zozi::art::settingsPicture(p); }},
    {"Select_arrowBtn", [](const draw::Drawable& p) { return zozi::art::controlModePicture(p, 0.85, 56); }},
    {"Select_joystickBtn", [](const draw::Drawable& p) { return zozi::art::controlModePicture(p, 1, 56); }},
    {"BackGroundImg", [](const draw::Drawable& p) { return zozi::art::backgroundTile(p); }},
    {"PowerBtn", [](const draw::Drawable& p) { return zozi::art::boostPicture(p); }},
};

}  // namespace

// 28 colours x 7 shades of 64 x 64 discs.
static void BM_BodyDiscs(benchmark::State& state) {
    Controller k;
    for (auto _ : state) benchmark::DoNotOptimize(zozi::art::bodyDiscs(k.c.rrs, k.c.ggs, k.c.bbs));
}
BENCHMARK(BM_BodyDiscs)->Unit(benchmark::kMillisecond);

// Arg: the picture, in the order the game prepares them.
static void BM_Picture(benchmark::State& state) {
    const PictureCase& p = kPictures[state.range(0)];
    const auto clip = picture(p.name);
    if (!clip) {
        state.SkipWithError("picture missing");
        return;
    }
    state.SetLabel(p.name);
    for (auto _ : state) benchmark::DoNotOptimize(p.rasterize(*clip));
}
BENCHMARK(BM_Picture)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// Every texture of the art handed to the atlas (not packed), the pictures drawn side by side.
static void BM_GenerateTextures(benchmark::State& state) {
    Controller k;
    for (auto _ : state) {
        k.c.startTextures();
        k.c.generateTextures();
    }
}
BENCHMARK(BM_GenerateTextures)->Unit(benchmark::kMillisecond)->Iterations(10);

// The game's first frame on the GL renderer: layers, art, glyphs, packing, upload and drawing.
static void BM_FirstFrame(benchmark::State& state) {
    if (!benchscene::offscreenGl()) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    for (auto _ : state) {
        platform::headless::HeadlessRuntime rt(platform::headless::HeadlessDesc{.gpu = [] {
            return std::unique_ptr<display::GpuBackend>(std::make_unique<display::GlBackend>());
        }});
        Zozi host(rt);
        host.seed = 1;
        host.start();
        rt.runFrame(16);
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// A lost GL context recovered: the atlas sheets drawn again (the art and the glyphs, nothing kept from
// start-up) and every texture uploaded again.
static void BM_RestoreLostContext(benchmark::State& state) {
    if (!benchscene::offscreenGl()) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    platform::headless::HeadlessRuntime rt(platform::headless::HeadlessDesc{
        .gpu = [] { return std::unique_ptr<display::GpuBackend>(std::make_unique<display::GlBackend>()); }});
    Zozi host(rt);
    host.seed = 1;
    host.start();
    rt.runFrame(16);
    for (auto _ : state) {
        host.main->renderer->restoreContext();
        rt.runFrame(16);
    }
}
BENCHMARK(BM_RestoreLostContext)->Unit(benchmark::kMillisecond)->Iterations(5);
