// Touches into steering and boosting, and the touches nobody steers with into button presses. The
// handlers only record state; the next frame's pointerToHeading turns the steering point into the
// snake's wanted heading.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/Image.h"

namespace zozi {
namespace {

Number distance(Number ax, Number ay, Number bx, Number by) {
    return std::hypot(ax - bx, ay - by);
}

// Into [0, 2 pi).
Number wrapAngle(Number a) {
    a = std::fmod(a, MyZoziPutta::pi2);
    if (a < 0) a += MyZoziPutta::pi2;
    return a;
}

// Into (-pi, pi].
Number angleDifference(Number d) {
    constexpr Number pi = MyZoziPutta::pi2 / 2;
    d = std::fmod(d, MyZoziPutta::pi2);
    if (d > pi) d -= MyZoziPutta::pi2;
    if (d <= -pi) d += MyZoziPutta::pi2;
    return d;
}

}  // namespace

void MyZoziPutta::repositionControls() {
    bsx = mww2 - 100;
    bsy = mhh2 - 100;
    jsx = -mww2 + 90;
    jsy = mhh2 - 90;
    mmx = mww2 - 96;
    mmy = mhh2 - 96;
    if (flipped_controls) {
        bsx = -bsx;
        jsx = -jsx;
        mmx = -mmx - 94;
        mmy -= 28;
    }
    if (boost_ii) {
        boost_ii->x = bsx;
        boost_ii->y = bsy;
    }
    if (joystick_bg_ii) {
        joystick_bg_ii->x = jsx;
        joystick_bg_ii->y = jsy;
    }
    if (joystick_ii) {
        joystick_ii->x = jsx;
        joystick_ii->y = jsy;
    }
}

void MyZoziPutta::setTouchRegion(MyZoziBtn* tgo, const UiRect& r) {
    for (TouchRegion& t : touch_regions) {
        if (t.tgo == tgo) {
            t.r = r;
            return;
        }
    }
    touch_regions.push_back(TouchRegion{.tgo = tgo, .r = r});
}

void MyZoziPutta::clearTouchRegion(MyZoziBtn* tgo) {
    std::erase_if(touch_regions, [tgo](const TouchRegion& t) { return t.tgo == tgo; });
}

void MyZoziPutta::clearPlayerInput() {
    boosting = false;
    boost_touch_id = -1;
    boost_a = 0;
    control_touch_down = false;
    control_touch_id = -1;
    steer_pending = false;
    finger_count = 0;
    cur_finger = nullptr;
    pointer_steering = false;
    key_turning = false;
    up_boost_keys = 0;
    pad_boost_buttons = 0;
    if (paused) setPaused(false);
}

void MyZoziPutta::startTouch(const platform::TouchEvent& e) {
    const Number k = (is_mac ? 2 : 1) * force_game_scale;
    const Number x = e.x * k, y = e.y * k;

    // 1. The first frames after start-up take no touches.
    if (ccfr < 8) return;
    input_device = e.id == platform::kMouseTouchId ? InputDevice::Mouse : InputDevice::Touch;

    // While paused a touch only presses buttons (the card).
    const bool live = snake && !snake->dead && !choosing_skin && !paused;
    // 2. The boost button, and the dead spot over the score line at the top centre.
    if (live && (control_mode == 2 || control_mode == 3)) {
        if (distance(x, y, mww2 + bsx, mhh2 + bsy) < 140) {
            boosting = true;
            setAcceleration(true);
            boost_touch_id = e.id;
            return;
        }
        if (distance(x, y, mww2, 32) < 40) return;
    }

    // 3. The arrow control follows one finger at a time.
    if (control_mode == 2 && !paused) {
        for (Int i = 0; i < finger_count; ++i)
            if (!fingers[i]->dead) return;
    }

    // 4. Steering.
    if (live) {
        if (control_mode == 2) {
            if (static_cast<Int>(fingers.size()) <= finger_count)
                fingers.push_back(std::make_unique<MyZoziVelu>());
            MyZoziVelu& f = *fingers[finger_count];
            f = MyZoziVelu{};
            f.avx = std::cos(twang);
            f.avy = std::sin(twang);
            // The arrow starts 39 scaled units ahead of the head, in the present heading.
            const Number reach = snake->sc * gsc * 39;
            f.xx = f.rx = f.ofx = f.avx * reach;
            f.yy = f.ry = f.ofy = f.avy * reach;
            f.sx = x - mww2;
            f.sy = y - mhh2;
            f.touch_id = e.id;
            ++finger_count;
            cur_finger = &f;
            had_fingers = true;
            xm = round3(f.xx);
            ym = round3(f.yy);
            twang = std::atan2(ym, xm);
            steer_pending = true;
            pointer_steering = false;
        } else if (control_mode == 1 || !control_touch_down) {
            // Mode 1: a new touch always takes the steering over; mode 3: only the first steers.
            xm = round3(x) - mww2;
            ym = round3(y) - mhh2;
            control_touch_down = true;
            control_touch_id = e.id;
            steer_pending = true;
            pointer_steering = false;
        }
    }

    // 5. Every enabled button gets its hit area as it is now.
    for (Int i = static_cast<Int>(btns.size()) - 1; i >= 0; --i) {
        MyZoziBtn* b = btns[i];
        if (b->disabled || !b->ii) continue;
        UiRect r = screenBounds(*b->ii);
        r.x -= b->touch_padding;
        r.y -= b->touch_padding;
        r.w += 2 * b->touch_padding;
        r.h += 2 * b->touch_padding;
        setTouchRegion(b, r);
    }

    // 6. The topmost region under the touch is pressed.
    for (Int i = static_cast<Int>(touch_regions.size()) - 1; i >= 0; --i) {
        TouchRegion& t = touch_regions[i];
        if (t.r.contains(x, y)) {
            t.id = e.id;
            t.inside = true;
            t.tgo->touchDown(t);
            return;
        }
    }
}

void MyZoziPutta::trackTouch(const platform::TouchEvent& e) {
    const Number k = (is_mac ? 2 : 1) * force_game_scale;
    const Number x = e.x * k, y = e.y * k;

    // 1. The boost touch never steers, wherever it slides.
    if (boosting && e.id == boost_touch_id) return;

    if (paused) {
        // Nothing steers while the match stands still.
    } else if (control_mode == 2) {
        // 2. The arrow follows the finger's movement from where it began, not its absolute position.
        for (Int i = 0; i < finger_count; ++i) {
            MyZoziVelu& f = *fingers[i];
            if (f.dead || f.touch_id != e.id) continue;
            f.xx = f.ofx + (x - mww2) - f.sx;
            f.yy = f.ofy + (y - mhh2) - f.sy;
            xm = round3(f.xx);
            ym = round3(f.yy);
            if (&f == cur_finger) twang = std::atan2(ym, xm);
        }
    } else if (control_touch_down && e.id == control_touch_id) {
        // 3. Follow and joystick.
        xm = round3(x) - mww2;
        ym = round3(y) - mhh2;
        if (control_mode == 3 && joystick_ii) {
            const Number a = std::atan2(ym - jsy, xm - jsx);
            joystick_ii->x = jsx + 24 * std::cos(a);
            joystick_ii->y = jsy + 24 * std::sin(a);
        }
    }

    // 4. Buttons held by this touch.
    for (TouchRegion& t : touch_regions) {
        if (t.id != e.id) continue;
        t.inside = t.r.contains(x, y);
        t.tgo->touchMove(t);
    }
}

void MyZoziPutta::endTouch(const platform::TouchEvent& e) {
    const Number k = (is_mac ? 2 : 1) * force_game_scale;
    const Number x = e.x * k, y = e.y * k;

    // 1. The boost touch. Its id is forgotten too: the mouse and the fingers of many devices use the
    //    same ids again, and a later touch with this id must be able to steer.
    if (boosting && e.id == boost_touch_id) {
        boosting = false;
        boost_touch_id = -1;
        setAcceleration(false);
        return;
    }
    // 2. The steering touch: the steering point keeps its last value, and so does the knob.
    if (control_touch_down && e.id == control_touch_id) {
        control_touch_down = false;
        control_touch_id = -1;
        return;
    }
    // 3. The arrow is released and flies off along the present heading.
    for (Int i = 0; i < finger_count; ++i) {
        MyZoziVelu& f = *fingers[i];
        if (f.dead || f.touch_id != e.id) continue;
        f.dead = true;
        f.avx = std::cos(twang);
        f.avy = std::sin(twang);
    }
    // 4. Buttons: the topmost held region under the point is released inside; the others outside.
    //    A button's action may change the regions, so each one is looked at by index again.
    for (Int i = static_cast<Int>(touch_regions.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<Int>(touch_regions.size())) continue;
        TouchRegion& t = touch_regions[i];
        if (t.id != e.id) continue;
        if (t.r.contains(x, y)) {
            t.inside = true;
            MyZoziBtn* b = t.tgo;
            b->touchUp(t);
            // touchUp ran the button's action, which may have removed or moved this region.
            for (TouchRegion& again : touch_regions)
                if (again.tgo == b) again.inside = false;
            return;
        }
        t.inside = false;
        t.tgo->touchUp(t);
    }
}

bool MyZoziPutta::playerInputLive() const {
    return ccfr >= 8 && snake && !snake->dead && !choosing_skin && !paused;
}

void MyZoziPutta::boostKey(int32_t id, bool down) {
    if (down) {
        if (!playerInputLive()) return;
        if (control_mode != 2 && control_mode != 3) return;
        boosting = true;
        setAcceleration(true);
        boost_touch_id = id;
    } else if (boosting && boost_touch_id == id) {
        boosting = false;
        boost_touch_id = -1;
        setAcceleration(false);
    }
}

void MyZoziPutta::updateBoostButtonAlpha() {
    if (boosting) {
        boost_a = std::min<Number>(0.6, boost_a + 0.05 * vfr);
    } else {
        boost_a = std::max<Number>(0.3, boost_a - 0.05 * vfr);
    }
    if (boost_ii) boost_ii->alpha = boost_a;
    showBoostButtonForDevice();
}

void MyZoziPutta::showBoostButtonForDevice() {
    // The button is for fingers: a mouse, the keys or a pad boost with their own buttons, and there
    // it would only cover the snakes. Before any input the device counts as a touch, as on a phone.
    if (boost_ii && boost_wanted) boost_ii->visible = input_device == InputDevice::Touch;
}

void MyZoziPutta::updateFingerBoostFlag() {
    if (snake && cur_finger) cur_finger->accel = snake->tsp > snake->fsp;
}

void MyZoziPutta::updateFingerMarkers() {
    for (Int i = finger_count - 1; i >= 0; --i) {
        MyZoziVelu& f = *fingers[i];
        if (f.accel) {
            f.accel_a = std::min<Number>(1, f.accel_a + 0.02 * vfr);
            f.accel_fr += 0.22 * vfr;
        } else if (f.accel_a > 0) {
            f.accel_a = std::max<Number>(0, f.accel_a - 0.03 * vfr);
            f.accel_fr += 0.22 * vfr;
        }
        if (f.dead) {
            f.dead_fr += 0.01 * vfr;
            f.a -= (&f == cur_finger ? 0.01 : 0.06) * vfr;
            if (f.a <= 0) {
                // The last used entry moves into the hole; the record stays beyond for reuse.
                std::swap(fingers[i], fingers[finger_count - 1]);
                --finger_count;
            }
        } else {
            f.a = std::min<Number>(0.85, f.a + 0.03 * vfr);
        }
    }
}

void MyZoziPutta::pointerToHeading() {
    if (!snake) return;
    // An unmoved steering point is left alone, unless a touch has just begun there: the snake of a
    // new match starts on a heading of its own, and a first touch on the point where the last match's
    // steering ended must still turn it.
    if (xm == lsxm && ym == lsym && !steer_pending) return;
    steer_pending = false;
    lsxm = xm;
    lsym = ym;

    MyZozi& sk = *snake;
    Number a;
    if (pointer_steering) {
        // The hovering mouse or the stick, in every mode: the follow law from the screen centre. The
        // arrow's heading goes along, so that a later press starts its arrow where the snake heads.
        if (xm * xm + ym * ym > 256) {
            a = std::atan2(ym, xm);
            sk.eang = a;
            twang = a;
        } else {
            a = sk.wang;
        }
    } else if (control_mode == 3) {
        a = std::atan2(ym - jsy, xm - jsx);
        sk.eang = a;
        if (joystick_ii) {
            joystick_ii->x = jsx + 24 * std::cos(a);
            joystick_ii->y = jsy + 24 * std::sin(a);
        }
    } else if (control_mode == 2) {
        a = twang;
        sk.eang = a;
    } else if (xm * xm + ym * ym > 256) {
        a = std::atan2(ym, xm);
        sk.eang = a;
    } else {
        a = sk.wang;  // inside the dead zone around the head
    }
    a = wrapAngle(a);
    const Number d = angleDifference(a - sk.ang);
    if (d != 0) {
        sk.dir = d < 0 ? 1 : 2;
        sk.wang = a;
    }
}

}  // namespace zozi
