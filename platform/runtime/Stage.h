#pragma once
// The stage: the drawable area of the game's window (or of the headless target) and the events that
// arrive on it. Backends own the stage, keep its sizes current and deliver events through the dispatch
// functions; the game only reads the sizes and adds listeners. All calls happen on the one game thread.
#include <cstdint>
#include <functional>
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

class Stage {
  public:
    using TouchListener = std::function<void(const TouchEvent&)>;
    using Listener = std::function<void()>;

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

  private:
    int width_ = 0, height_ = 0, fullWidth_ = 0, fullHeight_ = 0;
    std::vector<TouchListener> touchBegin_, touchMove_, touchEnd_;
    std::vector<Listener> activate_, deactivate_, resize_;
};

}  // namespace platform
