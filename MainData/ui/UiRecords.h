#pragma once
// The records of the controls and the buttons: a finger of the arrow control, a touch region, and a
// button. Plain data; a button's operations act through the controller that registered it (makeBtn).
// Positions are virtual screen units (480 to the screen height) unless said.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "world/Records.h"

namespace display {
class DisplayObject;
class Sprite;
class Image;
class QuadBatch;
class Texture;
}  // namespace display
namespace draw {
class Bitmap;
}

namespace zozi {

// A steering point's coordinate rounded to the nearest multiple of 3, halves upward.
inline Number round3(Number v) {
    return std::floor(v / 3 + 0.5) * 3;
}

class MyZoziPutta;
struct MyZoziBtn;

// One touch of the arrow control (mode 2): the arrow it drags and the arrow's fade.
struct MyZoziVelu {
    Number xx = 0, yy = 0;    // the arrow's target point, from the screen centre
    Number rx = 0, ry = 0;    // the arrow's drawn point; the renderer eases it toward (xx, yy)
    Number avx = 0, avy = 0;  // unit vector of twang when made and when released
    Number ofx = 0, ofy = 0;  // (xx, yy) when the touch began
    Number sx = 0, sy = 0;    // where the touch began, from the screen centre
    int32_t touch_id = 0;     // the touch dragging this arrow
    Number a = 0;             // opacity
    bool dead = false;        // the touch has ended; fading out
    Number dead_fr = 0;       // release progress; carries the released arrow away
    bool accel = false;       // the player's snake is boosting
    Number accel_a = 0;       // strength of the boost glow, 0 to 1
    Number accel_fr = 0;      // phase of the glow's pulse
};

// An axis-aligned rectangle; a point on an edge is inside.
struct UiRect {
    Number x = 0, y = 0, w = 0, h = 0;
    bool contains(Number px, Number py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

// The hit area of one enabled button, from the screen's top-left corner.
struct TouchRegion {
    MyZoziBtn* tgo = nullptr;  // the button
    UiRect r;                  // its rectangle
    int32_t id = -1;           // the touch that last pressed it
    bool inside = false;       // that touch is inside r now
};

// One button of the menu, the settings panel or the skin chooser. Made once at start-up and kept for
// the whole run; the objects a text button draws with are owned here.
struct MyZoziBtn {
    display::DisplayObject* ii = nullptr;    // the image (text buttons: the container of up1); the hit area
    display::Sprite* layer = nullptr;        // the layer the button lives in
    display::Sprite* holder = nullptr;       // text buttons: ii and the label; the layout moves it
    display::QuadBatch* text_qb = nullptr;   // text buttons: the label
    display::Image* up1 = nullptr;           // text buttons: the panel image
    display::Texture* txr = nullptr;         // text buttons: the panel texture, outside the atlas
    draw::Bitmap* bm = nullptr;              // text buttons: the panel bitmap
    std::vector<display::Image*> colorable;  // images taking the press tint; empty: ii takes it
    Number touch_padding = 0;                // added to the hit area on every side
    bool disabled = false;                   // no touch region; presses are ignored
    bool down = false;                       // a touch holds the button
    Number uv = 1;                           // brightness now, 0.4 (pressed) to 1
    Number wuv = 1;                          // brightness it moves toward
    std::function<void()> clicked;           // run when a touch is lifted inside
    std::function<void()> killed;            // frees the display objects

    // Set by makeBtn: the controller whose touch regions and lists the button lives in.
    MyZoziPutta* owner = nullptr;
    // What the button owns: its image or its text-button parts.
    std::vector<std::unique_ptr<display::DisplayObject>> owned_objects;
    std::unique_ptr<display::Texture> owned_texture;
    std::shared_ptr<draw::Bitmap> owned_bitmap;

    MyZoziBtn();
    ~MyZoziBtn();
    MyZoziBtn(const MyZoziBtn&) = delete;
    MyZoziBtn& operator=(const MyZoziBtn&) = delete;

    void touchDown(TouchRegion& region);
    void touchMove(TouchRegion& region);
    void touchUp(TouchRegion& region);
    void enable();
    void disable();
    void kill();
};

}  // namespace zozi
