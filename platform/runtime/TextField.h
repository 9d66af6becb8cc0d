#pragma once
// The items of the native overlay (Overlay.h), in pixels from the top-left corner of the stage:
// pictures (bitmaps), text fields and groups of them. The game makes the items and keeps them for the
// whole run; the overlay holds plain pointers to the top-level items it shows. Every call happens on
// the one game thread.
//
// A TextField is a single-line input without word wrap. Typed text is filtered to the codes the field
// accepts (32 to 126 by default: space to tilde); setText() is not filtered. The field with the focus
// takes the keys: Backspace, Delete, Left, Right, Home, End edit, Ctrl+A selects all, Ctrl+V pastes,
// Return (or Escape) ends the focus. A selection (from selectAll) is replaced by what is typed or
// pasted next and taken away by Backspace or Delete; a caret key ends it. A touch on a field gives it the
// focus; a touch anywhere else takes it away. Text is drawn inside the field's box only: a line longer than
// the box scrolls so that the caret stays in view, and shows its beginning again when the focus goes.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/draw/Bitmap.h"
#include "platform/draw/Geometry.h"

namespace platform {

class Stage;
struct KeyEvent;
class OverlayGroup;
class TextField;
class Overlay;
class NativeOverlay;

// Position and scale in the parent's units (the overlay's are pixels); no rotation.
class OverlayItem {
  public:
    virtual ~OverlayItem();
    OverlayItem() = default;
    OverlayItem(const OverlayItem&) = delete;
    OverlayItem& operator=(const OverlayItem&) = delete;

    double x = 0, y = 0;
    double scaleX = 1, scaleY = 1;
    double alpha = 1;  // multiplies the parent's
    bool visible = true;

    OverlayGroup* parent() const { return parent_; }
    // Own units to the overlay's pixels, through every parent.
    draw::Matrix toOverlay() const;

  private:
    friend class OverlayGroup;
    friend class NativeOverlay;
    OverlayGroup* parent_ = nullptr;
    Overlay* overlay_ = nullptr;  // set while the item is a top-level item of an overlay
};

// A bitmap whose pixel (originX, originY) sits at (x, y). Whoever draws into `bitmap` in place bumps
// `revision`, so that the overlay knows its picture changed.
class OverlayPicture final : public OverlayItem {
  public:
    draw::Bitmap bitmap;
    double originX = 0, originY = 0;
    uint64_t revision = 0;
};

// Children are not owned and are drawn in order.
class OverlayGroup final : public OverlayItem {
  public:
    ~OverlayGroup() override;
    void addChild(OverlayItem* child);
    void removeChild(OverlayItem* child);
    const std::vector<OverlayItem*>& children() const { return children_; }

  private:
    std::vector<OverlayItem*> children_;
};

struct TextFieldStyle {
    std::string face = "Arial";  // "Arial" is Liberation Sans, "Verdana Bold" DejaVu Sans Bold
    double size = 12;            // font size in own units
    uint32_t rgb = 0x000000;
    bool bold = false;  // the faces above carry their weight in the name; kept for other faces
};

class TextField final : public OverlayItem {
  public:
    using Listener = std::function<void()>;

    ~TextField() override;

    double width = 100, height = 22;  // the box, in own units; the text starts 2 units in
    TextFieldStyle style;
    int restrictFrom = 32, restrictTo = 126;  // the codes typing can enter

    const std::string& text() const { return text_; }
    void setText(std::string text);  // the caret goes to the end; nothing stays selected
    size_t caret() const { return caret_; }
    // Selects the whole text, the caret at its end. Taking or giving the focus selects nothing; a
    // focus-in listener may select.
    void selectAll();
    bool hasSelection() const { return anchor_ != caret_; }
    size_t selectionStart() const { return std::min(anchor_, caret_); }
    size_t selectionEnd() const { return std::max(anchor_, caret_); }
    // How far the text is moved left inside the box, in own units: 0 until the caret would leave the
    // box's inner width (the box less 2 units each side).
    double scroll() const { return scroll_; }

    // The height of one line of `sample` in this style, in own units.
    double lineHeight(const std::string& sample) const;

    bool focused() const { return focused_; }
    // Gives or takes the keyboard focus; a change fires the focus-in or focus-out listeners.
    void setFocus(bool on);
    void addFocusInListener(Listener l) { focusIn_.push_back(std::move(l)); }
    void addFocusOutListener(Listener l) { focusOut_.push_back(std::move(l)); }

    // Input while focused (the overlay routes it here).
    void typeText(const std::string& utf8);  // characters outside the restriction are dropped
    bool key(const KeyEvent& e, const std::function<std::string()>& clipboard);

  private:
    void keepCaretInView();  // after every change of the text, the caret or the focus
    void eraseSelection();   // the caret where the selection began

    std::string text_;
    size_t caret_ = 0;
    size_t anchor_ = 0;  // the other end of the selection; equal to caret_ when nothing is selected
    double scroll_ = 0;
    bool focused_ = false;
    std::vector<Listener> focusIn_, focusOut_;
};

}  // namespace platform
