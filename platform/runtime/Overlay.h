#pragma once
// The native overlay: what the runtime draws above the GPU layers (text fields, pictures and groups
// of them, TextField.h). A touch on a field gives it the focus, a touch anywhere else takes it away;
// the focused field takes the keys and the typed text before the game sees them. Each runtime owns
// one, listening to its stage (platform/common/NativeOverlay.h is the shared implementation).
#include <vector>

#include "platform/runtime/TextField.h"

namespace platform {

class Overlay {
  public:
    virtual ~Overlay() = default;
    // Top-level items, drawn in the order added.
    virtual void add(OverlayItem* item) = 0;
    // Taking an item off ends the focus of any field in it.
    virtual void remove(OverlayItem* item) = 0;
    virtual bool contains(const OverlayItem* item) const = 0;
    virtual const std::vector<OverlayItem*>& items() const = 0;
    // The focused field on the overlay, or null.
    virtual TextField* focusedField() const = 0;
};

}  // namespace platform
