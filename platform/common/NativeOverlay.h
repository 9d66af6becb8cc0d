#pragma once
// The overlay every runtime shows (Overlay.h): it keeps the top-level items, routes the stage's
// touches, keys and typed text to its text fields, and draws its items into a bitmap, which a backend
// puts above its GPU layers (OverlayPresenter.h, the browser's WebOverlay).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/draw/Bitmap.h"
#include "platform/draw/Geometry.h"
#include "platform/runtime/Overlay.h"

namespace platform {

class Stage;
struct KeyEvent;

class NativeOverlay final : public Overlay {
  public:
    NativeOverlay() = default;
    ~NativeOverlay() override;
    NativeOverlay(const NativeOverlay&) = delete;
    NativeOverlay& operator=(const NativeOverlay&) = delete;

    void add(OverlayItem* item) override;
    void remove(OverlayItem* item) override;
    bool contains(const OverlayItem* item) const override;
    const std::vector<OverlayItem*>& items() const override { return items_; }
    TextField* focusedField() const override;

    // Subscribes the overlay to the stage's touches, keys and typed text. Call once.
    void attach(Stage& stage);
    // Input, also callable directly: a touch start at (x, y) pixels, a key, typed text. key() is true
    // when a focused field took the key.
    void pointerDown(double x, double y);
    bool key(const KeyEvent& e);
    void typeText(const std::string& utf8);
    std::function<std::string()> clipboard = [] { return std::string(); };  // the backend's, for Ctrl+V

    // The box in pixels that the visible items cover (empty when nothing shows).
    draw::Rect bounds() const;
    // Draws every visible item into `target`, whose pixel (0, 0) is the overlay's (originX, originY).
    // The caret of a focused field blinks with `nowMs`.
    void draw(draw::Bitmap& target, double originX, double originY, double nowMs) const;
    // Changes whenever what draw() would draw at `nowMs` changes (positions, opacities, texts, the
    // caret and its blink, pictures); equal signatures mean the same picture.
    uint64_t signature(double nowMs) const;

  private:
    std::vector<OverlayItem*> items_;
};

}  // namespace platform
