#include "platform/runtime/TextField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/Canvas.h"
#include "platform/runtime/Overlay.h"
#include "platform/runtime/Stage.h"

namespace platform {

// ---- items ----

OverlayItem::~OverlayItem() {
    if (parent_) parent_->removeChild(this);
    if (overlay_) overlay_->remove(this);
}

// Works outward from the item, scaling and then shifting at each level. An item at x 10 in a group
// at x 100 with scaleX 2 has its origin at 10 * 2 + 100 = 120.
draw::Matrix OverlayItem::toOverlay() const {
    draw::Matrix m = draw::Matrix::scaling(scaleX, scaleY).then(draw::Matrix::translation(x, y));
    for (const OverlayGroup* p = parent_; p; p = p->parent())
        m = m.then(draw::Matrix::scaling(p->scaleX, p->scaleY)).then(draw::Matrix::translation(p->x, p->y));
    return m;
}

OverlayGroup::~OverlayGroup() {
    // Children may outlive the group; a stale parent would make their destructors call into it.
    for (OverlayItem* c : children_) c->parent_ = nullptr;
}

void OverlayGroup::addChild(OverlayItem* child) {
    // Leaving the old parent first keeps the item in one list at most; adding it again to the same
    // group moves it to the end.
    if (child->parent_) child->parent_->removeChild(child);
    child->parent_ = this;
    children_.push_back(child);
}

void OverlayGroup::removeChild(OverlayItem* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    child->parent_ = nullptr;
}

// ---- the text field ----

TextField::~TextField() = default;

void TextField::setText(std::string text) {
    text_ = std::move(text);
    caret_ = anchor_ = text_.size();
    keepCaretInView();
}

void TextField::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
    keepCaretInView();
}

void TextField::eraseSelection() {
    const size_t from = selectionStart();
    text_.erase(from, selectionEnd() - from);
    caret_ = anchor_ = from;
}

void TextField::keepCaretInView() {
    if (!focused_) {
        scroll_ = 0;  // a field without the focus shows the beginning of its text
        return;
    }
    // With width 100 the inner width is 96: a caret at 120 gives scroll 24, and cutting the text
    // back to 110 lowers it to 14.
    const double inner = std::max(0.0, width - 4);
    const double caretX = draw::Canvas::measureText(text_.substr(0, caret_), style.face, style.size).width;
    const double full = draw::Canvas::measureText(text_, style.face, style.size).width;
    if (caretX - scroll_ > inner) scroll_ = caretX - inner;
    if (caretX < scroll_) scroll_ = caretX;
    // Text taken away at the end brings hidden text back in from the left rather than leaving room.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, full - inner));
}

double TextField::lineHeight(const std::string& sample) const {
    return draw::Canvas::measureText(sample, style.face, style.size).height;
}

void TextField::setFocus(bool on) {
    if (on == focused_) return;
    focused_ = on;
    caret_ = anchor_ = text_.size();
    for (auto& l : on ? focusIn_ : focusOut_) l();
    keepCaretInView();
}

void TextField::typeText(const std::string& utf8) {
    std::string accepted;
    for (unsigned char ch : utf8) {
        // Bytes of a multi-byte character are all 128 or above: such characters are dropped whole.
        if (ch >= restrictFrom && ch <= restrictTo && ch < 128) accepted.push_back(static_cast<char>(ch));
    }
    if (accepted.empty()) return;  // nothing the field takes: a selection stays
    if (hasSelection()) eraseSelection();
    text_.insert(caret_, accepted);
    caret_ += accepted.size();
    anchor_ = caret_;
    keepCaretInView();
}

bool TextField::key(const KeyEvent& e, const std::function<std::string()>& clipboard) {
    if (!e.down) return true;
    // A caret key ends a selection: Left at its start, Right at its end.
    const bool selected = hasSelection();
    if (e.name == "Backspace" || e.name == "Delete") {
        if (selected) {
            eraseSelection();
        } else if (e.name == "Backspace") {
            if (caret_ > 0) text_.erase(--caret_, 1);
        } else if (caret_ < text_.size()) {
            text_.erase(caret_, 1);
        }
    } else if (e.name == "Left") {
        if (selected)
            caret_ = selectionStart();
        else if (caret_ > 0)
            --caret_;
    } else if (e.name == "Right") {
        if (selected)
            caret_ = selectionEnd();
        else if (caret_ < text_.size())
            ++caret_;
    } else if (e.name == "Home") {
        caret_ = 0;
    } else if (e.name == "End") {
        caret_ = text_.size();
    } else if (e.name == "Return" || e.name == "Keypad Enter" || e.name == "Escape") {
        setFocus(false);
    } else if (e.ctrl && e.name == "A") {
        selectAll();
        return true;
    } else if (e.ctrl && e.name == "V" && clipboard) {
        typeText(clipboard());
    } else {
        return true;  // other keys change nothing, a selection included
    }
    anchor_ = caret_;
    keepCaretInView();
    return true;  // a focused field keeps every key from the game
}

}  // namespace platform
