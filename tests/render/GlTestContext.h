#pragma once
// An OpenGL ES 2 context on SDL's offscreen driver (EGL, no window system) for render tests, with the
// GL backend and a renderer on it, drawing frames of up to 1280 x 1280 pixels. The context itself is
// shared by every test of the process. `available()` is false when no context could be made.
#include <memory>
#include <string>

#include "platform/display/Renderer.h"
#include "platform/display/gl/GlBackend.h"
#include "platform/draw/Bitmap.h"

namespace rendertest {

class GlTestContext {
  public:
    GlTestContext(int width, int height);
    ~GlTestContext();
    bool available() const { return gl_ != nullptr; }
    const std::string& error() const { return error_; }

    display::GlBackend& gpu() { return *gpu_; }
    display::Renderer& renderer() { return *renderer_; }
    // Draws one frame and reads it back.
    draw::Bitmap frame();

  private:
    int width_, height_;
    void* window_ = nullptr;
    void* gl_ = nullptr;
    std::string error_;
    std::unique_ptr<display::GlBackend> gpu_;
    std::unique_ptr<display::Renderer> renderer_;
};

// Compares `actual` with the golden PNG `name` in ZOZI_GOLDEN_DIR (tests/golden). With
// ZOZI_UPDATE_GOLDEN=1 the golden is rewritten instead. A pixel differs when a channel is off by more
// than 8; at most 0.5 % of the pixels may differ. Returns a message, empty when they match.
std::string compareWithGolden(const draw::Bitmap& actual, const std::string& name);

}  // namespace rendertest
