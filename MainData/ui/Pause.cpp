// Pause and the first match's hint. A single-player match pauses on Esc, P or a controller's Start,
// and when the device interrupts it (a phone turned upright, a page put away): the world stands as it
// was, the "Paused" card lies over it, and the same keys or a tap on the card let it go on. The hint
// is one line on how to steer and boost with what the player uses, shown in the first match of a
// fresh install and fading after a few seconds.
#include <algorithm>
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/Image.h"

namespace zozi {
namespace {

constexpr const char* kHintShownKey = "controls_hint_shown";
constexpr Number kHintFullMs = 4000;  // the hint shows fully this long
constexpr Number kHintFadeMs = 1000;  // and then fades out over this
constexpr Number kHintY = 70;         // under the head, which the camera holds at the centre
constexpr Number kHintSize = 14;
constexpr Number kCardY = -110;

}  // namespace

void MyZoziPutta::buildPauseCard() {
    if (pause_layer || !all_layer) return;
    auto layer = std::make_unique<display::Sprite>();
    pause_layer = layer.get();
    pause_layer->touchable = false;
    all_layer->addChild(pause_layer);
    art_objects.push_back(std::move(layer));

    auto hint = std::make_unique<display::QuadBatch>();
    hint_batch = hint.get();
    hint_batch->visible = false;
    pause_layer->addChild(hint_batch);
    art_objects.push_back(std::move(hint));

    if (sbg_t && sbg_t->texture) {
        auto dim = std::make_unique<display::Image>(*sbg_t->texture);
        pause_dim_ii = dim.get();
        pause_dim_ii->pivotX = pause_dim_ii->width() / 2;
        pause_dim_ii->pivotY = pause_dim_ii->height() / 2;
        pause_dim_ii->alpha = 0.55;
        pause_dim_ii->visible = false;
        pause_layer->addChild(pause_dim_ii);
        art_objects.push_back(std::move(dim));
    }

    makeTextBtn(pausebtn, pause_layer, " Paused ", 0x000000, 26, 0xFFFFFF, 0xFFFFFF, 90, 40, 1);
    pausebtn.clicked = [this] {
        if (paused) setPaused(false);
    };
    pausebtn.disable();
    if (pausebtn.holder) pausebtn.holder->visible = false;

    // A phone turned upright or a page put away holds the match as Esc does; it never lets it go on,
    // that is the player's tap on the card.
    stg.stage().addInterruptListener([this] {
        if (!paused && canPause()) setPaused(true);
    });
}

bool MyZoziPutta::canPause() const {
    return playing && single_player && !dummyMultiplayer() && snake && !snake->dead && !choosing_skin &&
           dead_mtm == -1;
}

void MyZoziPutta::setPaused(bool on) {
    paused = on;
    if (pause_dim_ii) pause_dim_ii->visible = on;
    if (pausebtn.holder) pausebtn.holder->visible = on;
    placePauseCard();
    if (on)
        pausebtn.enable();
    else
        pausebtn.disable();
}

// The dim covers the screen as it is now (resize() calls this again for a new size); the card sits
// above the head, which the camera holds at the centre, so the player sees where the snake stood.
void MyZoziPutta::placePauseCard() {
    if (pause_dim_ii) {
        pause_dim_ii->scaleX = (mww + 40) / pause_dim_ii->width();
        pause_dim_ii->scaleY = (mhh + 40) / pause_dim_ii->height();
    }
    if (pausebtn.holder) {
        pausebtn.holder->x = 0;
        pausebtn.holder->y = kCardY;
    }
}

// The game's clock stands: the time of the pause goes into paused_ms, which ctm leaves out, so the
// world, the frame units and every timer of the match go on after the pause as if it had not been.
// Only the card's press shading moves, by the real time of the frame.
void MyZoziPutta::pausedFrame() {
    const Number passed = std::max<Number>(0, stg.clock().nowMs() - paused_ms - ltm);
    paused_ms += passed;
    vfr = std::clamp<Number>(passed / 8, 1.56, 5);
    shadePressedButtons();
    vfr = 0;
    vfrb = 0;
    redraw();
}

void MyZoziPutta::showControlsHint() {
    if (hint_given || !hint_batch) return;
    if (getSo(kHintShownKey) == "yes") {
        hint_given = true;
        return;
    }
    hint_given = true;
    setSo(kHintShownKey, "yes");
    hint_mtm = ctm;
    hint_device = input_device;
    drawControlsHint();
    hint_batch->x = 0;
    hint_batch->y = kHintY;
    hint_batch->alpha = 1;
    hint_batch->visible = true;
}

void MyZoziPutta::updateControlsHint() {
    if (hint_mtm < 0 || !hint_batch) return;
    const Number age = ctm - hint_mtm;
    if (!snake || snake->dead || age >= kHintFullMs + kHintFadeMs) {
        hint_mtm = -1;
        hint_batch->visible = false;
        return;
    }
    // The player took up another device while the hint shows: it speaks of that one.
    if (input_device != hint_device) {
        hint_device = input_device;
        drawControlsHint();
    }
    hint_batch->alpha = age <= kHintFullMs ? 1 : 1 - (age - kHintFullMs) / kHintFadeMs;
}

void MyZoziPutta::drawControlsHint() {
    hint_batch->reset();
    drawText(controlsHintText(hint_device), hint_batch, 0, 0, kHintSize, 0xFFFFFF, 1, 1);
}

std::string MyZoziPutta::controlsHintText(InputDevice d) const {
    const bool boosts = control_mode == 2 || control_mode == 3;
    const bool pauses = !dummyMultiplayer();
    std::string line;
    switch (d) {
        case InputDevice::Mouse:
            line = "Move the mouse to steer";
            if (boosts) line += ", hold a mouse button or Space to boost";
            if (pauses) line += ", Esc pauses";
            break;
        case InputDevice::Keys:
            line = "Left and Right or A and D turn";
            if (boosts) line += ", hold Up, W or Space to boost";
            if (pauses) line += ", Esc pauses";
            break;
        case InputDevice::Pad:
            line = "Steer with the left stick";
            if (boosts) line += ", hold A or the right trigger to boost";
            if (pauses) line += ", Start pauses";
            break;
        case InputDevice::Touch:
            if (control_mode == 3)
                line = "Drag the joystick to steer, hold the round button to boost";
            else if (control_mode == 2)
                line = "Drag anywhere to turn the arrow, hold the round button to boost";
            else
                line = "Touch where the snake should go";
            break;
    }
    return line;
}

}  // namespace zozi
