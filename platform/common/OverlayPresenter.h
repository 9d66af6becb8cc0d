#pragma once
// Shows a NativeOverlay through a Renderer: once per frame (from the renderer's frame event, so the
// overlay as the previous frame left it) the visible items are drawn into one bitmap over the box they
// cover, which becomes the texture of an image on the renderer's overlay sprite, above every GPU layer.
// Nothing is drawn or uploaded while the overlay looks the same as at the last frame. Backends make one
// right after their renderer; it lives no longer than the renderer and the overlay.
#include <cstdint>
#include <memory>

#include "platform/common/NativeOverlay.h"
#include "platform/display/Image.h"
#include "platform/display/Renderer.h"
#include "platform/runtime/Clock.h"

namespace platform {

class OverlayPresenter {
  public:
    OverlayPresenter(display::Renderer& renderer, const NativeOverlay& overlay, const Clock& clock);
    ~OverlayPresenter();
    OverlayPresenter(const OverlayPresenter&) = delete;
    OverlayPresenter& operator=(const OverlayPresenter&) = delete;

    // Redraws when the overlay changed; called by the renderer's frame event.
    void update();

  private:
    display::Renderer& renderer_;
    const NativeOverlay& overlay_;
    const Clock& clock_;
    display::Image image_;
    display::Texture texture_;
    uint64_t shown_ = 0;  // signature of what the texture shows
};

}  // namespace platform
