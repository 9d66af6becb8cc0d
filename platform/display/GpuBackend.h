#pragma once
// What a renderer needs from the GPU side: the desktop's GL ES 2 backend, or the recording backend of
// the tests. Backends are created by the runtime; the game never sees one.
namespace display {

class GpuBackend {
  public:
    virtual ~GpuBackend() = default;
    // Starts a frame on a target of the given size in pixels, cleared to the given 0xRRGGBB colour.
    virtual void beginFrame(int widthPx, int heightPx, unsigned clearColor) = 0;
    // Finishes the frame (the runtime presents it afterwards).
    virtual void endFrame() = 0;
};

}  // namespace display
