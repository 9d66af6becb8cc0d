/*
 * Shows alerts with buttons one at a time, as a picture kept on top of the overlay. show() only
 * queues; refresh() opens the first in the queue, lays it out for the stage's size and repaints
 * when something changed, so it must be called regularly. Pointer and key calls return true for
 * everything while an alert is open. A chosen button closes the alert and parks its callback,
 * which runs in the next deliverAnswers() and so never inside input handling.
 */
#include "platform/common/OverlayAlerts.h"

#include <algorithm>
#include <cmath>

#include "platform/common/NativeOverlay.h"
#include "platform/draw/Canvas.h"

namespace platform {
namespace {

// The card's measures in window units; layOutAlert multiplies them by the scale.
constexpr double kMargin = 16;       // least room between the card and the stage's edges
constexpr double kWidth = 480;       // the card's width when the stage has room for it
constexpr double kPadding = 24;      // inside the card, round its parts
constexpr double kTitleSize = 21;    // "Verdana Bold"
constexpr double kMessageSize = 16;  // "Arial"
constexpr double kTitleGap = 12;     // title to message
constexpr double kButtonGap = 22;    // message to buttons
constexpr double kButtonHeight = 40;
constexpr double kButtonMinWidth = 110;
constexpr double kButtonPadding = 18;  // each side of a button's label
constexpr double kBetweenButtons = 12;
constexpr double kCorner = 12;

constexpr uint32_t kCardRgb = 0xf7f8fa;
constexpr uint32_t kTitleRgb = 0x1c2230;
constexpr uint32_t kMessageRgb = 0x3b4252;
constexpr uint32_t kAccentRgb = 0x2f7de1;       // the highlighted button
constexpr uint32_t kAccentHoverRgb = 0x4a92ef;  // ... under the pointer
constexpr uint32_t kButtonRgb = 0xe2e5eb;
constexpr uint32_t kButtonHoverRgb = 0xd2d7e0;

const draw::TextStyle titleStyle(double s) {
    return {
        .face = "Verdana Bold", .size = kTitleSize * s, .rgb = kTitleRgb, .align = draw::TextAlign::Centre};
}
const draw::TextStyle messageStyle(double s) {
    return {.face = "Arial", .size = kMessageSize * s, .rgb = kMessageRgb, .align = draw::TextAlign::Centre};
}

bool inside(const draw::Rect& r, double x, double y) {
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

}  // namespace

// Works from the width to the height: the stage and scale fix the width, the texts are measured at
// the inner width, and their heights add up to the card's.
AlertLayout layOutAlert(const std::string& title, const std::string& message,
                        const std::vector<std::string>& buttons, int width, int height, double scale) {
    AlertLayout l;
    // Zero, negative and NaN scales all fail this test and become 1.
    const double s = scale > 0 ? scale : 1;
    l.scale = s;
    const double pad = kPadding * s;
    // On a stage 400 wide at scale 1 this is min(480, 368) = 368, with 320 inside the padding. The
    // max keeps 1 pixel inside on a tiny stage.
    const double w = std::max(std::min(kWidth * s, width - 2 * kMargin * s), 2 * pad + 1);
    const double inner = w - 2 * pad;

    const double titleH = draw::Canvas::measureTextBox(title, titleStyle(s), inner, true).height;
    const double messageH = draw::Canvas::measureTextBox(message, messageStyle(s), inner, true).height;

    // The buttons' widths fit their labels; a row wider than the card shares the card's width.
    std::vector<double> widths;
    double row = 0;
    for (const std::string& b : buttons) {
        // redraw() draws labels in this face and size, so the two change together. A label 60 wide
        // at scale 1 needs 96 and is raised to 110.
        const double label = draw::Canvas::measureText(b, "Verdana Bold", kMessageSize * s).width;
        widths.push_back(std::max(kButtonMinWidth * s, label + 2 * kButtonPadding * s));
        row += widths.back();
    }
    // size() - 1 would wrap round to a huge number for no buttons.
    const double gaps = buttons.empty() ? 0 : kBetweenButtons * s * static_cast<double>(buttons.size() - 1);
    if (row + gaps > inner && !widths.empty()) {
        // With 320 inside, three buttons of 110 and two gaps of 12 need 354, so each shrinks to
        // 296 / 3, about 98.7.
        const double each = std::max(1.0, (inner - gaps) / static_cast<double>(widths.size()));
        std::fill(widths.begin(), widths.end(), each);
        row = each * static_cast<double>(widths.size());
    }

    const double h = pad + titleH + kTitleGap * s + messageH + kButtonGap * s + kButtonHeight * s + pad;
    l.card = {std::round((width - w) / 2), std::round((height - h) / 2), std::round(w), std::round(h)};
    l.title = {l.card.x + pad, l.card.y + pad, inner, titleH};
    l.message = {l.card.x + pad, l.title.y + titleH + kTitleGap * s, inner, messageH};
    double x = l.card.x + (l.card.width - row - gaps) / 2;
    const double y = l.message.y + messageH + kButtonGap * s;
    for (double bw : widths) {
        l.buttons.push_back({std::round(x), std::round(y), std::round(bw), std::round(kButtonHeight * s)});
        // x itself stays unrounded, so rounding errors do not add up along the row.
        x += bw + kBetweenButtons * s;
    }
    return l;
}

// The overlay holds a pointer to this member, which is about to go. Answers not yet delivered are
// dropped.
OverlayAlerts::~OverlayAlerts() {
    overlay_.remove(&picture_);
}

void OverlayAlerts::show(const std::string& title, const std::string& message,
                         const std::vector<std::string>& buttons, Answer answer) {
    asked_.push_back({title, message, buttons, std::move(answer)});
}

// The reference into the queue is good only until the alert is answered; the static string serves
// when none is open.
const std::string& OverlayAlerts::openTitle() const {
    static const std::string none;
    return open_ ? asked_.front().title : none;
}

void OverlayAlerts::refresh(int stageWidth, int stageHeight, double scale) {
    if (!open_ && !asked_.empty()) {
        // The first button starts highlighted, and a press or hover left from the previous alert
        // is forgotten.
        open_ = true;
        highlighted_ = 0;
        hovered_ = pressed_ = -1;
        dirty_ = true;
    }
    if (!open_) return;
    if (stageWidth != width_ || stageHeight != height_ || scale != scale_) {
        width_ = stageWidth;
        height_ = stageHeight;
        scale_ = scale;
        dirty_ = true;
    }
    if (dirty_) redraw();
    // Above whatever the game put on the overlay since.
    const std::vector<OverlayItem*>& items = overlay_.items();
    // add() ignores an item it already has, so moving to the top takes a remove first.
    if (items.empty() || items.back() != &picture_) {
        overlay_.remove(&picture_);
        overlay_.add(&picture_);
    }
}

void OverlayAlerts::deliverAnswers() {
    std::vector<std::pair<Answer, int>> now;
    // The list is emptied before the calls, so a callback that leads to another answer cannot
    // disturb the loop; that one waits for the next call.
    now.swap(answers_);
    for (auto& [answer, button] : now)
        if (answer) answer(button);
}

int OverlayAlerts::buttonAt(double x, double y) const {
    for (size_t i = 0; i < layout_.buttons.size(); ++i)
        if (inside(layout_.buttons[i], x, y)) return static_cast<int>(i);
    return -1;
}

bool OverlayAlerts::pointerDown(double x, double y) {
    if (!open_) return false;
    pressed_ = buttonAt(x, y);
    return true;
}

bool OverlayAlerts::pointerMove(double x, double y) {
    if (!open_) return false;
    const int over = buttonAt(x, y);
    if (over != hovered_) {
        hovered_ = over;
        dirty_ = true;
    }
    return true;
}

bool OverlayAlerts::pointerUp(double x, double y) {
    if (!open_) return false;
    const int was = pressed_;
    pressed_ = -1;
    // Press and release must meet on one button, so sliding off before letting go cancels.
    if (was >= 0 && buttonAt(x, y) == was) answer(was);
    return true;
}

bool OverlayAlerts::key(const std::string& name) {
    if (!open_) return false;
    const int n = static_cast<int>(asked_.front().buttons.size());
    if (name == "Escape") {
        // -1 names no button, so the alert closes and its callback is never run.
        answer(-1);
    } else if (name == "Return" || name == "Keypad Enter" || name == "Space") {
        if (n > 0) answer(highlighted_);
    } else if (n > 0 && (name == "Right" || name == "Tab")) {
        highlighted_ = (highlighted_ + 1) % n;
        dirty_ = true;
    } else if (n > 0 && name == "Left") {
        // Adding n first keeps the sum from going negative: with n = 3, 0 becomes 2.
        highlighted_ = (highlighted_ + n - 1) % n;
        dirty_ = true;
    }
    return true;
}

// Needs an open alert. The entry is moved out before the pop destroys it, and the stage-sized
// bitmap is let go until the next alert.
void OverlayAlerts::answer(int button) {
    Asked done = std::move(asked_.front());
    asked_.pop_front();
    open_ = false;
    overlay_.remove(&picture_);
    picture_.bitmap = draw::Bitmap();
    ++picture_.revision;
    width_ = height_ = 0;
    if (button >= 0 && button < static_cast<int>(done.buttons.size()) && done.answer)
        answers_.emplace_back(std::move(done.answer), button);
}

void OverlayAlerts::redraw() {
    dirty_ = false;
    const Asked& a = asked_.front();
    layout_ = layOutAlert(a.title, a.message, a.buttons, width_, height_, scale_);
    const double s = layout_.scale;
    // The same bitmap is reused while the size holds, so it must be cleared below: the 0.45 shade
    // laid twice would darken to about 0.70.
    if (picture_.bitmap.width() != width_ || picture_.bitmap.height() != height_)
        picture_.bitmap = draw::Bitmap(std::max(1, width_), std::max(1, height_));
    {
        draw::Canvas c(picture_.bitmap);
        // The game goes on beneath, dimmed, so the card is what the eye meets.
        c.clear(0);
        c.fillRect({0, 0, static_cast<double>(width_), static_cast<double>(height_)},
                   draw::Paint::solid(0x000000, 0.45));
        const draw::Rect& k = layout_.card;
        // The shadow is the card's shape 3 units lower, painted first so that the card covers all
        // but its lower rim.
        c.fillRoundedRect({k.x, k.y + 3 * s, k.width, k.height}, kCorner * s,
                          draw::Paint::solid(0x000000, 0.3));
        c.fillRoundedRect(k, kCorner * s, draw::Paint::solid(kCardRgb));
        c.drawTextBox(a.title, titleStyle(s), layout_.title, true);
        c.drawTextBox(a.message, messageStyle(s), layout_.message, true);
        for (size_t i = 0; i < layout_.buttons.size(); ++i) {
            const draw::Rect& b = layout_.buttons[i];
            const bool lit = static_cast<int>(i) == highlighted_;
            const bool over = static_cast<int>(i) == hovered_;
            const uint32_t fill =
                lit ? (over ? kAccentHoverRgb : kAccentRgb) : (over ? kButtonHoverRgb : kButtonRgb);
            c.fillRoundedRect(b, b.height / 2, draw::Paint::solid(fill));
            const draw::TextStyle label{.face = "Verdana Bold",
                                        .size = kMessageSize * s,
                                        .rgb = lit ? 0xffffffu : kTitleRgb,
                                        .align = draw::TextAlign::Centre};
            const double lh = draw::Canvas::measureText("Hg", label.face, label.size).height;
            c.drawText(a.buttons[i], label, b.x + b.width / 2, b.y + (b.height - lh) / 2);
        }
        c.finish();
    }
    // NativeOverlay::signature() sees this number, not the pixels, so a repaint in a reused bitmap
    // would go unnoticed without it.
    ++picture_.revision;
}

}  // namespace platform
