#pragma once
// Alerts drawn in the game's own window: a card centred over the stage, with the title, the message
// and a row of buttons, above a dimmed picture of the game, shown on the native overlay (NativeOverlay,
// OverlayPresenter). Nothing waits for the answer: the frames, the sound and the signals go on beneath,
// and the answer reaches the game at the next deliverAnswers(), never from inside show().
//
// One card at a time, in the order asked. While a card is open the backend hands it the presses
// (pointer, keys); what is released goes to the stage as usual, so nothing the game held stays held.
// The mouse or a finger picks a button by pressing and releasing on it; Left/Right (or Tab) move the
// highlighted button, Return, Enter or Space press it; Escape closes the card without an answer, as
// the close button of a system dialog does.
//
// All calls on the game thread; the overlay outlives this object.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/draw/Geometry.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/TextField.h"

namespace platform {

class NativeOverlay;

// Where a card's parts go on a stage of `width` x `height` pixels, `scale` pixels to a window unit.
struct AlertLayout {
    draw::Rect card;                         // centred on the stage
    draw::Rect title, message;               // text boxes inside the card
    std::vector<draw::Rect> buttons;         // in the order given, left to right
    std::vector<std::string> message_lines;  // the message broken to the card's width
    double scale = 1;
};
AlertLayout layOutAlert(const std::string& title, const std::string& message,
                        const std::vector<std::string>& buttons, int width, int height, double scale);

class OverlayAlerts final : public Alerts {
  public:
    explicit OverlayAlerts(NativeOverlay& overlay) : overlay_(overlay) {}
    ~OverlayAlerts() override;
    OverlayAlerts(const OverlayAlerts&) = delete;
    OverlayAlerts& operator=(const OverlayAlerts&) = delete;

    void show(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
              Answer answer) override;

    // Once a frame, before the game's: opens the next card asked for, keeps it on top of the overlay
    // and draws it again when the stage's size or the highlighted button changed.
    void refresh(int stageWidth, int stageHeight, double scale);
    // Hands the answers given since the last call to the game. An answer that shows another alert
    // opens that one at a later refresh.
    void deliverAnswers();

    // A card is on the screen (what the backend routes presses to).
    bool open() const { return open_; }
    const std::string& openTitle() const;
    const AlertLayout& layout() const { return layout_; }
    int highlighted() const { return highlighted_; }

    // Input while open, in stage pixels. Each returns whether the card took it.
    bool pointerDown(double x, double y);
    bool pointerMove(double x, double y);  // hovering or dragging over the buttons
    bool pointerUp(double x, double y);
    // A key by the stage's names ("Return", "Escape", "Left", "Tab", ...); only presses count.
    bool key(const std::string& name);

  private:
    struct Asked {
        std::string title, message;
        std::vector<std::string> buttons;
        Answer answer;
    };
    int buttonAt(double x, double y) const;
    void answer(int button);  // -1: closed without an answer
    void redraw();

    NativeOverlay& overlay_;
    std::deque<Asked> asked_;  // the front one is open when open_
    bool open_ = false;
    std::vector<std::pair<Answer, int>> answers_;
    OverlayPicture picture_;
    AlertLayout layout_;
    int width_ = 0, height_ = 0;
    double scale_ = 1;
    int highlighted_ = 0;  // the button Return presses
    int hovered_ = -1;     // the button under the pointer
    int pressed_ = -1;     // the button the pointer went down on
    bool dirty_ = false;
};

}  // namespace platform
