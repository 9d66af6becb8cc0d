#pragma once
// The stage: the drawable area of the game's window (or of the headless target) and the events that
// arrive on it. Backends own the stage, keep its sizes current and deliver events through the dispatch
// functions; the game only reads the sizes and adds listeners. All calls happen on the one game thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One touch point. Ids of touch-screen fingers are the device's; the mouse is one more touch with the
// id kMouseTouchId. Positions are in drawable pixels from the top-left corner.
struct TouchEvent {
    int32_t id = 0;
    double x = 0;
    double y = 0;
};

inline constexpr int32_t kMouseTouchId = 1'000'000;

// A button of the mouse going down or up at a position in drawable pixels. The left button is also
// the mouse's touch (its down, drags and up arrive as touch events too, just before these); the
// right and middle buttons are no touch.
enum class MouseButton { Left, Right, Middle };
struct MouseButtonEvent {
    MouseButton button = MouseButton::Left;
    bool down = true;
    double x = 0;
    double y = 0;
};

// A game controller's axis or button, by the names of SDL's game controller API: axes "leftx",
// "lefty", "rightx", "righty", "lefttrigger", "righttrigger"; buttons "a", "b", "x", "y", "back",
// "start", "dpleft", ... Stick axes run from -1 to 1 (x to the right, y downward), triggers from 0
// to 1. `pad` tells controllers apart.
struct PadEvent {
    enum class Kind { Axis, Button };
    Kind kind = Kind::Axis;
    std::string name;
    double value = 0;  // axes
    bool down = true;  // buttons
    int32_t pad = 0;
};

// A key of the keyboard going down or up. Names are the keyboard layout's names as SDL gives them:
// "Space", "Return", "Escape", "Backspace", "Delete", "Left", "Right", "Home", "End", "V", ...
// `repeat` marks the downs a held key repeats. Typed characters arrive apart, as text.
struct KeyEvent {
    std::string name;
    bool down = true;
    bool repeat = false;
    bool ctrl = false;  // a Control key is held
};

class Stage {
  public:
    using TouchListener = std::function<void(const TouchEvent&)>;
    using Listener = std::function<void()>;
    using KeyListener = std::function<void(const KeyEvent&)>;
    using TextListener = std::function<void(const std::string&)>;
    using MouseButtonListener = std::function<void(const MouseButtonEvent&)>;
    using PadListener = std::function<void(const PadEvent&)>;
    using KeyFocus = std::function<bool(const KeyEvent&)>;

    // Drawable size in pixels (high-DPI aware) and the size of the full screen the stage sits on.
    int width() const { return width_; }
    int height() const { return height_; }
    int fullScreenWidth() const { return fullWidth_; }
    int fullScreenHeight() const { return fullHeight_; }

    void addTouchBeginListener(TouchListener l) { touchBegin_.push_back(std::move(l)); }
    void addTouchMoveListener(TouchListener l) { touchMove_.push_back(std::move(l)); }
    void addTouchEndListener(TouchListener l) { touchEnd_.push_back(std::move(l)); }
    void addActivateListener(Listener l) { activate_.push_back(std::move(l)); }
    void addDeactivateListener(Listener l) { deactivate_.push_back(std::move(l)); }
    void addResizeListener(Listener l) { resize_.push_back(std::move(l)); }
    // The device asks the game to hold what it is doing: a phone turned upright, a page being hidden.
    // The game may go on where holding is not possible (an online match).
    void addInterruptListener(Listener l) { interrupt_.push_back(std::move(l)); }
    // Desktop input beside the touches: keys, typed text (UTF-8), the mouse's buttons, the mouse
    // moving while no button is held (hover: a TouchEvent with the mouse's id, never a touch), and
    // game controllers.
    void addKeyListener(KeyListener l) { key_.push_back(std::move(l)); }
    void addTextListener(TextListener l) { text_.push_back(std::move(l)); }
    void addMouseButtonListener(MouseButtonListener l) { mouseButton_.push_back(std::move(l)); }
    void addHoverListener(TouchListener l) { hover_.push_back(std::move(l)); }
    void addPadListener(PadListener l) { pad_.push_back(std::move(l)); }
    // Sees every key first; when it answers true (a text field with the focus took the key), the key
    // listeners do not see it. The native overlay sets this.
    void setKeyFocus(KeyFocus f) { keyFocus_ = std::move(f); }

    // Backend side.
    void setSize(int width, int height, int fullWidth, int fullHeight);
    void dispatchTouchBegin(const TouchEvent& e) {
        for (auto& l : touchBegin_) l(e);
    }
    void dispatchTouchMove(const TouchEvent& e) {
        for (auto& l : touchMove_) l(e);
    }
    void dispatchTouchEnd(const TouchEvent& e) {
        for (auto& l : touchEnd_) l(e);
    }
    void dispatchActivate() {
        for (auto& l : activate_) l();
    }
    void dispatchDeactivate() {
        for (auto& l : deactivate_) l();
    }
    void dispatchInterrupt() {
        for (auto& l : interrupt_) l();
    }
    void dispatchKey(const KeyEvent& e) {
        if (keyFocus_ && keyFocus_(e)) return;
        for (auto& l : key_) l(e);
    }
    void dispatchText(const std::string& utf8) {
        for (auto& l : text_) l(utf8);
    }
    void dispatchMouseButton(const MouseButtonEvent& e) {
        for (auto& l : mouseButton_) l(e);
    }
    void dispatchHover(const TouchEvent& e) {
        for (auto& l : hover_) l(e);
    }
    void dispatchPad(const PadEvent& e) {
        for (auto& l : pad_) l(e);
    }

  private:
    int width_ = 0, height_ = 0, fullWidth_ = 0, fullHeight_ = 0;
    std::vector<TouchListener> touchBegin_, touchMove_, touchEnd_;
    std::vector<Listener> activate_, deactivate_, resize_, interrupt_;
    std::vector<KeyListener> key_;
    std::vector<TextListener> text_;
    std::vector<MouseButtonListener> mouseButton_;
    std::vector<TouchListener> hover_;
    std::vector<PadListener> pad_;
    KeyFocus keyFocus_;
};

}  // namespace platform
