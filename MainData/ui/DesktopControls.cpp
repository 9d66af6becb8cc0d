// The desktop's own controls beside the touches: the hovering mouse and a game controller's stick
// steer from the screen centre, the keys turn at the snake's own rate, and the mouse buttons, keys
// and pad buttons hold the boost. Like the touch handlers these only record state; the next frame's
// world step turns it into the snake's heading.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "world/Angles.h"

namespace zozi {
namespace {

// Sets or clears `bit` in `held`; answers whether the set went from empty to not or back.
bool holdBit(Int& held, Int bit, bool down) {
    const bool before = held != 0;
    held = down ? held | bit : held & ~bit;
    return before != (held != 0);
}

}  // namespace

void MyZoziPutta::hoverPointer(const platform::TouchEvent& e) {
    input_device = InputDevice::Mouse;
    if (!playerInputLive()) return;
    // A touch that steers keeps the steering until it ends.
    if (control_touch_down) return;
    for (Int i = 0; i < finger_count; ++i)
        if (!fingers[i]->dead) return;
    const Number k = (is_mac ? 2 : 1) * force_game_scale;
    xm = round3(e.x * k) - mww2;
    ym = round3(e.y * k) - mhh2;
    pointer_steering = true;
    steer_pending = true;
}

void MyZoziPutta::mouseButtonEvent(const platform::MouseButtonEvent& e) {
    input_device = InputDevice::Mouse;
    switch (e.button) {
        case platform::MouseButton::Left:
            // Its touch has been handled already (buttons, the arrow, the joystick); in a match it
            // boosts as well.
            boostKey(kLeftButtonBoostId, e.down);
            break;
        case platform::MouseButton::Right:
            boostKey(kRightButtonBoostId, e.down);
            break;
        case platform::MouseButton::Middle:
            break;
    }
}

void MyZoziPutta::keyEvent(const platform::KeyEvent& e) {
    const std::string& n = e.name;
    if (n == "Escape" || n == "P") {
        if (!e.down || e.repeat) return;
        // Esc leaves the settings panel as " CONTINUE " does, and the skin chooser without choosing.
        if (n == "Escape" && settings_shown) {
            if (!hiding_settings) closeSettings();
            return;
        }
        if (n == "Escape" && choosing_skin) {
            selectSkin(false);
            return;
        }
        if (onlineKeyPressed()) return;
        if (paused || canPause()) setPaused(!paused);
        return;
    }
    // Enter answers the leave card's question as its "Leave" does.
    if (leave_card && e.down && !e.repeat && (n == "Return" || n == "Keypad Enter")) {
        leaveOnlineMatch();
        return;
    }
    // The skin chooser: Left and Right step through the skins (held, they go on stepping), Enter is
    // " SELECT "; the turning keys have no snake to turn meanwhile.
    if (choosing_skin && e.down) {
        if (n == "Left" || n == "A") stepSkin(-1);
        if (n == "Right" || n == "D") stepSkin(1);
        if ((n == "Return" || n == "Keypad Enter") && !e.repeat) selectSkin();
        return;
    }
    if (e.repeat) return;
    if (n == "Space") {
        input_device = InputDevice::Keys;
        boostKey(kSpaceBoostId, e.down);
    } else if (n == "Up" || n == "W") {
        input_device = InputDevice::Keys;
        if (holdBit(up_boost_keys, n == "Up" ? 1 : 2, e.down)) boostKey(kUpKeyBoostId, e.down);
    } else if (n == "Left" || n == "A") {
        input_device = InputDevice::Keys;
        holdBit(turn_left_keys, n == "Left" ? 1 : 2, e.down);
    } else if (n == "Right" || n == "D") {
        input_device = InputDevice::Keys;
        holdBit(turn_right_keys, n == "Right" ? 1 : 2, e.down);
    }
}

void MyZoziPutta::padEvent(const platform::PadEvent& e) {
    if (e.kind == platform::PadEvent::Kind::Button) {
        if (e.name == "start") {
            if (e.down && !onlineKeyPressed() && (paused || canPause())) setPaused(!paused);
        } else if (e.name == "a") {
            input_device = InputDevice::Pad;
            if (holdBit(pad_boost_buttons, 1, e.down)) boostKey(kPadBoostId, e.down);
        }
        return;
    }
    if (e.name == "righttrigger") {
        // Pressed past half way it boosts; let back below a quarter it stops.
        const bool held = (pad_boost_buttons & 2) != 0;
        if (!held && e.value > 0.5) {
            input_device = InputDevice::Pad;
            if (holdBit(pad_boost_buttons, 2, true)) boostKey(kPadBoostId, true);
        } else if (held && e.value < 0.25) {
            if (holdBit(pad_boost_buttons, 2, false)) boostKey(kPadBoostId, false);
        }
        return;
    }
    if (e.name != "leftx" && e.name != "lefty") return;
    (e.name == "leftx" ? pad_x : pad_y) = e.value;
    // A stick back near its rest leaves the heading as it was.
    if (pad_x * pad_x + pad_y * pad_y < kStickDeadZone * kStickDeadZone) return;
    input_device = InputDevice::Pad;
    if (!playerInputLive()) return;
    if (control_touch_down) return;
    xm = round3(pad_x * kStickReach);
    ym = round3(pad_y * kStickReach);
    pointer_steering = true;
    steer_pending = true;
}

// While a turning key is held the wanted heading stays a full radian ahead of the snake on that side,
// so the motion step turns it by its own turn amount every frame; letting go ends the turn where
// the snake heads.
void MyZoziPutta::turnByKeys() {
    if (!snake || snake->dead) return;
    MyZozi& sk = *snake;
    const Int side = (turn_right_keys ? 1 : 0) - (turn_left_keys ? 1 : 0);
    if (side == 0) {
        if (key_turning) {
            key_turning = false;
            sk.wang = sk.eang = twang = sk.ang;
            sk.dir = 0;
        }
        return;
    }
    key_turning = true;
    sk.wang = sk.eang = twang = normAngle(sk.ang + side);
    sk.dir = side < 0 ? 1 : 2;
}

}  // namespace zozi
