#pragma once
// The native overlay in a browser: its pictures are drawn into one bitmap shown above the GPU layers
// (as on the desktop), and every text field is a real HTML <input> over the canvas, placed, sized and
// styled after the field, so that the phone's own keyboard, selection and paste work on it. Typing
// goes from the <input> into the field (filtered to the field's codes), focus both ways.
//
// Made by the web runtime right after its renderer; lives as long as the renderer and the overlay.
#include <memory>

#include "platform/common/NativeOverlay.h"
#include "platform/display/Renderer.h"
#include "platform/runtime/Clock.h"

namespace platform::web {

class WebOverlay {
  public:
    WebOverlay(display::Renderer& renderer, NativeOverlay& overlay, const Clock& clock);
    ~WebOverlay();
    WebOverlay(const WebOverlay&) = delete;
    WebOverlay& operator=(const WebOverlay&) = delete;

    // Once per frame, from the renderer's frame event. `pixelsPerCss` is the canvas's device-pixel ratio.
    void update(double pixelsPerCss);

    // Page side: the <input> of field `id` changed, got or lost the focus.
    void fieldInput(int id, const std::string& text);
    void fieldFocus(int id, bool on);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::web
