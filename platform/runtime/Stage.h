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
    using ButtonListener = std::function<void(bool down)>;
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
    // Desktop input beside the touches: keys, typed text (UTF-8) and the secondary (right) mouse
    // button, which is no touch.
    void addKeyListener(KeyListener l) { key_.push_back(std::move(l)); }
    void addTextListener(TextListener l) { text_.push_back(std::move(l)); }
    void addSecondaryButtonListener(ButtonListener l) { secondary_.push_back(std::move(l)); }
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
    void dispatchKey(const KeyEvent& e) {
        if (keyFocus_ && keyFocus_(e)) return;
        for (auto& l : key_) l(e);
    }
    void dispatchText(const std::string& utf8) {
        for (auto& l : text_) l(utf8);
    }
    void dispatchSecondaryButton(bool down) {
        for (auto& l : secondary_) l(down);
    }

  private:
    int width_ = 0, height_ = 0, fullWidth_ = 0, fullHeight_ = 0;
    std::vector<TouchListener> touchBegin_, touchMove_, touchEnd_;
    std::vector<Listener> activate_, deactivate_, resize_;
    std::vector<KeyListener> key_;
    std::vector<TextListener> text_;
    std::vector<ButtonListener> secondary_;
    KeyFocus keyFocus_;
};

}  // namespace platform
