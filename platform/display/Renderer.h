#pragma once
// The GPU 2D renderer: a root sprite, a native overlay, a root-created event, a per-frame event, start
// and stop, textures. The runtime calls `frame()` once per display frame (vsync); while started, it
// fires the frame listeners and then draws the tree, then the overlay on top.
//
// Drawing: the tree is walked in order; consecutive quads with the same texture and blend mode go out
// in one draw call, whichever batches and images they come from (split only into chunks of 16-bit
// indices). Vertex buffers are kept per run of quads from frame to frame, and only the part from the
// first changed batch on is uploaded again, so batches that did not change cost no upload. Blending is
// premultiplied throughout: normal (ONE, ONE_MINUS_SRC_ALPHA), additive (ONE, ONE).
#include <functional>
#include <memory>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/Texture.h"

namespace draw {
class Bitmap;
}
namespace platform {
class Profiler;
}

namespace display {

class GpuBackend;

struct RendererDesc {
    int viewportWidth = 0;   // pixels
    int viewportHeight = 0;  // pixels
    int antiAliasing = 0;    // requested multisample level; a hint for the runtime's window
};

// What one frame cost the GPU side.
struct FrameStats {
    int drawCalls = 0;
    int quads = 0;
    size_t uploadBytes = 0;  // texture pixels and vertices sent this frame (and since the last one)
};

class Renderer {
  public:
    using Listener = std::function<void()>;

    Renderer(GpuBackend& gpu, const RendererDesc& desc);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Sprite& root() { return root_; }
    // Drawn after the root, in target pixels, never scaled by the root: what the runtime shows above
    // the GPU view (loading screen, text field, debug previews).
    Sprite& overlay() { return overlay_; }
    const RendererDesc& desc() const { return desc_; }

    // Fired once, from the first `frame()`, before any frame listener.
    void addRootCreatedListener(Listener l) { rootCreated_.push_back(std::move(l)); }
    void addEnterFrameListener(Listener l) { enterFrame_.push_back(std::move(l)); }

    void start() { running_ = true; }
    void stop() { running_ = false; }
    bool running() const { return running_; }

    // Runtime side: one display frame on a target of the given size in pixels. Returns whether it
    // drew: with skipping of unchanged frames on, a frame that would draw exactly the last one drawn
    // (the same quads, textures, opacities and target) is not drawn again, and the runtime leaves the
    // last presented picture on the screen instead of presenting.
    bool frame(int targetWidthPx, int targetHeightPx);
    // For runtimes whose screen keeps its last presented picture (a window, a browser canvas).
    void setSkipUnchangedFrames(bool on) { skipUnchanged_ = on; }
    // The screen lost its picture (a window exposed again): the next frame draws whatever it holds.
    void invalidate();

    // A texture of the bitmap, uploaded now. The texture keeps its share of the bitmap for recovering a
    // lost context; change the bitmap only if the texture may pick the change up at such a recovery.
    Texture createTexture(std::shared_ptr<const draw::Bitmap> source, const TextureOptions& options = {});
    // A texture of the bitmap, uploaded now, that keeps no share of it: a lost context calls `redraw` for
    // the pixels instead (for large bitmaps that can be drawn again, such as the atlas sheets). A
    // redraw that gives nothing, or pixels of another size, leaves the texture drawing nothing.
    using Redraw = std::function<std::shared_ptr<const draw::Bitmap>()>;
    Texture createTexture(std::shared_ptr<const draw::Bitmap> pixels, const TextureOptions& options,
                          Redraw redraw);

    // Runtime side: the GPU context was lost and a fresh one is current. Every texture is uploaded again
    // from its bitmap (or its redraw) and every vertex buffer rebuilt at the next frame.
    void restoreContext();

    // Runtime side: `done` gets the next drawn frame, read back before it is presented.
    void requestReadback(std::function<void(const draw::Bitmap&)> done);
    // Runtime side: GPU submission of every frame is timed as FrameSection::Submit.
    void setProfiler(platform::Profiler* profiler) { profiler_ = profiler; }

    const FrameStats& lastFrameStats() const { return last_; }
    // One entry per drawn frame while the history is kept (on by default). It grows without bound, so
    // a run that does not report its figures (the game without --stats) turns it off.
    const std::vector<FrameStats>& statsHistory() const { return history_; }
    void keepStatsHistory(bool keep) { keepHistory_ = keep; }

    unsigned clearColor = 0x000000;

  private:
    struct Impl;
    GpuBackend& gpu_;
    RendererDesc desc_;
    Sprite root_, overlay_;
    bool rootCreatedFired_ = false;
    bool running_ = false;
    std::vector<Listener> rootCreated_, enterFrame_;
    platform::Profiler* profiler_ = nullptr;
    FrameStats last_;
    std::vector<FrameStats> history_;
    bool keepHistory_ = true;
    bool skipUnchanged_ = false;
    std::unique_ptr<Impl> impl_;
};

}  // namespace display
