/*
 * Sets up one hidden SDL window with a GL ES 2 context on first use and lends it to each
 * GlTestContext, which puts its own backend and renderer on top. A frame is drawn and read back as
 * a bitmap, which compareWithGolden then holds against a stored PNG. Callers check available()
 * first: without a context there is no backend or renderer to use.
 */
#include "tests/render/GlTestContext.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "platform/draw/Png.h"

namespace rendertest {

namespace {

// One window and context for the whole test process, never torn down: the GL driver then stays loaded,
// so its own start-up allocations are attributed to it and suppressed, not reported as leaks.
struct SharedGl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::string error;
};

constexpr int kMaxSize = 1280;

SharedGl& sharedGl() {
    // Runs once per process, and a failure is kept too: later callers get the same error and no
    // second attempt.
    static SharedGl* shared = [] {
        auto* s = new SharedGl;
        // Must come before SDL's video start, which picks its driver from this variable; the 1
        // replaces a value already set.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            s->error = SDL_GetError();
            return s;
        }
        // SDL applies these attributes when the window and context are created, so they are set
        // before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        s->window =
            SDL_CreateWindow("render test", 0, 0, kMaxSize, kMaxSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s->window) {
            s->error = SDL_GetError();
            return s;
        }
        s->gl = SDL_GL_CreateContext(s->window);
        if (!s->gl) s->error = SDL_GetError();
        return s;
    }();
    return *shared;
}

}  // namespace

GlTestContext::GlTestContext(int width, int height) : width_(width), height_(height) {
    SharedGl& shared = sharedGl();
    error_ = shared.error;
    // Leaves gl_ null, so available() is false and error() tells why.
    if (!shared.gl) return;
    if (width > kMaxSize || height > kMaxSize) {
        error_ = "render tests draw at most 1280 x 1280";
        return;
    }
    // The context has to be current on this thread before the backend makes GL calls.
    SDL_GL_MakeCurrent(shared.window, shared.gl);
    window_ = shared.window;
    gl_ = shared.gl;
    gpu_ = std::make_unique<display::GlBackend>();
    renderer_ = std::make_unique<display::Renderer>(*gpu_, display::RendererDesc{width, height, 0});
    renderer_->start();
}

GlTestContext::~GlTestContext() {
    // The renderer works on *gpu_, so it goes first; the shared window and context stay for the
    // next test.
    renderer_.reset();
    gpu_.reset();
}

draw::Bitmap GlTestContext::frame() {
    draw::Bitmap shot;
    // Requested before the frame is drawn, and the callback copies the pixels into shot.
    renderer_->requestReadback([&](const draw::Bitmap& b) { shot = b; });
    renderer_->frame(width_, height_);
    return shot;
}

std::string compareWithGolden(const draw::Bitmap& actual, const std::string& name) {
    const char* dir = std::getenv("ZOZI_GOLDEN_DIR");
    const std::filesystem::path path =
        std::filesystem::path(dir ? dir : ZOZI_SOURCE_DIR "/tests/golden") / name;
    const char* update = std::getenv("ZOZI_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        return draw::writePng(actual, path.string()) ? "" : "could not write " + path.string();
    }
    const auto golden = draw::readPng(path.string());
    if (!golden) return "missing golden " + path.string() + " (run with ZOZI_UPDATE_GOLDEN=1)";
    if (golden->width() != actual.width() || golden->height() != actual.height()) return "size differs";
    size_t differing = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const uint32_t a = actual.getPixel32(x, y), g = golden->getPixel32(x, y);
            int d = 0;
            // Shifts 0, 8, 16 and 24 cover the four channels, alpha included; d keeps the largest
            // difference.
            for (int s = 0; s < 32; s += 8)
                d = std::max(d, std::abs(int(a >> s & 0xFF) - int(g >> s & 0xFF)));
            worst = std::max(worst, d);
            if (d > 8) ++differing;
        }
    }
    // Whole-number form of 0.5 %: of 10000 pixels, 50 differing still pass (50 * 200 = 10000) and
    // 51 fail.
    if (differing * 200 > actual.pixelCount()) {
        const std::string bad = path.stem().string() + ".actual.png";
        draw::writePng(actual, (std::filesystem::temp_directory_path() / bad).string());
        return std::to_string(differing) + " pixels differ (worst channel " + std::to_string(worst) +
               "); actual written to " + (std::filesystem::temp_directory_path() / bad).string();
    }
    return "";
}

}  // namespace rendertest
