#pragma once
// The GPU 2D renderer: a root sprite, a root-created event, a per-frame event, start and stop.
// The runtime calls `frame()` once per display frame (vsync); while started, it fires the frame
// listeners and then draws the tree.
#include <functional>
#include <vector>

#include "platform/display/DisplayObject.h"

namespace display {

class GpuBackend;

struct RendererDesc {
    int viewportWidth = 0;   // pixels
    int viewportHeight = 0;  // pixels
    int antiAliasing = 0;    // requested multisample level; a hint
};

class Renderer {
  public:
    using Listener = std::function<void()>;

    Renderer(GpuBackend& gpu, const RendererDesc& desc);

    Sprite& root() { return root_; }
    const RendererDesc& desc() const { return desc_; }

    // Fired once, from the first `frame()`, before any frame listener.
    void addRootCreatedListener(Listener l) { rootCreated_.push_back(std::move(l)); }
    void addEnterFrameListener(Listener l) { enterFrame_.push_back(std::move(l)); }

    void start() { running_ = true; }
    void stop() { running_ = false; }
    bool running() const { return running_; }

    // Runtime side: one display frame on a target of the given size in pixels.
    void frame(int targetWidthPx, int targetHeightPx);

    unsigned clearColor = 0x000000;

  private:
    GpuBackend& gpu_;
    RendererDesc desc_;
    Sprite root_;
    bool rootCreatedFired_ = false;
    bool running_ = false;
    std::vector<Listener> rootCreated_, enterFrame_;
};

}  // namespace display
