#pragma once
// The mouse as the desktop and the browser hand it to the stage: its left button is the mouse's
// touch as well (the touch event goes first, then the button's), a move drags that touch while the
// left button is held and hovers otherwise, and the other buttons are button events only. A second
// left down without an up, or an up of nothing, is dropped.
#include "platform/runtime/Stage.h"

namespace platform {

class MouseTouch {
  public:
    explicit MouseTouch(Stage& stage) : stage_(stage) {}

    // A button went down or up at `at`; false when it was dropped.
    bool button(MouseButton which, bool down, const TouchEvent& at) {
        if (which == MouseButton::Left) {
            if (down == held_) return false;
            held_ = down;
            if (down)
                stage_.dispatchTouchBegin(at);
            else
                stage_.dispatchTouchEnd(at);
        }
        stage_.dispatchMouseButton({.button = which, .down = down, .x = at.x, .y = at.y});
        return true;
    }
    void move(const TouchEvent& at) {
        if (held_)
            stage_.dispatchTouchMove(at);
        else
            stage_.dispatchHover(at);
    }

  private:
    Stage& stage_;
    bool held_ = false;  // the mouse's touch is on
};

}  // namespace platform
