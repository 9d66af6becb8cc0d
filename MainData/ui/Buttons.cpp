// Buttons: an image (or a drawn panel with a label) that darkens while a finger holds it, brightens
// again when let go, and runs its action when the finger is lifted inside it. Touches reach a button
// only through its touch region (Controls.cpp); the display objects themselves take no touches.
#include <algorithm>
#include <cmath>
#include <limits>

#include "MainData/core/MyZoziPutta.h"
#include "platform/display/Image.h"
#include "platform/display/QuadBatch.h"
#include "platform/display/Texture.h"
#include "platform/draw/Bitmap.h"

namespace zozi {
namespace {

// A 2D affine transform: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
    Number a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Affine then(const Affine& o) const {  // this first, then o
        return {o.a * a + o.c * b, o.b * a + o.d * b,          o.a * c + o.c * d,
                o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
    }
    void apply(Number x, Number y, Number& ox, Number& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
};

// Own units to the parent's: scale about the pivot, rotate, then move to (x, y).
Affine localOf(const display::DisplayObject& o) {
    const Number cs = std::cos(o.rotation), sn = std::sin(o.rotation);
    Affine m;
    m.a = cs * o.scaleX;
    m.b = sn * o.scaleX;
    m.c = -sn * o.scaleY;
    m.d = cs * o.scaleY;
    m.tx = o.x - (m.a * o.pivotX + m.c * o.pivotY);
    m.ty = o.y - (m.b * o.pivotX + m.d * o.pivotY);
    return m;
}

struct Box {
    Number x1 = std::numeric_limits<Number>::infinity(), y1 = x1;
    Number x2 = -std::numeric_limits<Number>::infinity(), y2 = x2;
    void add(const Affine& m, Number x, Number y) {
        Number px, py;
        m.apply(x, y, px, py);
        x1 = std::min(x1, px);
        y1 = std::min(y1, py);
        x2 = std::max(x2, px);
        y2 = std::max(y2, py);
    }
    bool empty() const { return x1 > x2; }
};

// Every corner of o and its subtree, seen through `toSpace` (o's own units to the target space).
void collect(const display::DisplayObject& o, const Affine& toSpace, Box& box) {
    if (const auto* img = dynamic_cast<const display::Image*>(&o)) {
        const Number w = img->width(), h = img->height();
        box.add(toSpace, 0, 0);
        box.add(toSpace, w, 0);
        box.add(toSpace, w, h);
        box.add(toSpace, 0, h);
    } else if (const auto* batch = dynamic_cast<const display::QuadBatch*>(&o)) {
        for (const display::Vertex& v : batch->vertices()) box.add(toSpace, v.x, v.y);
    } else if (const auto* sprite = dynamic_cast<const display::Sprite*>(&o)) {
        for (const display::DisplayObject* child : sprite->children())
            collect(*child, localOf(*child).then(toSpace), box);
    }
}

}  // namespace

UiRect MyZoziPutta::screenBounds(const display::DisplayObject& o) const {
    // Up the tree to the root, whose own units are the virtual screen units from the top-left corner.
    Affine toRoot = localOf(o);
    for (const display::Sprite* p = o.parent(); p && p != starfield; p = p->parent())
        toRoot = toRoot.then(localOf(*p));
    Box box;
    collect(o, toRoot, box);
    if (box.empty()) return UiRect{toRoot.tx, toRoot.ty, 0, 0};
    return UiRect{box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1};
}

// ---- the button record ----

MyZoziBtn::MyZoziBtn() = default;
MyZoziBtn::~MyZoziBtn() = default;

void MyZoziBtn::touchDown(TouchRegion&) {
    if (disabled || down) return;
    down = true;
    wuv = 0.4;
    owner->down_btns.push_back(this);
}

void MyZoziBtn::touchMove(TouchRegion& region) {
    if (down) wuv = region.inside ? 0.4 : 1;
}

void MyZoziBtn::touchUp(TouchRegion& region) {
    if (!down) return;
    down = false;
    wuv = 1;
    // The action may change the touch regions, so the region is not looked at after it.
    if (region.inside) {
        uv = 0.4;
        clicked();
    }
}

void MyZoziBtn::enable() {
    disabled = false;  // the region comes back at the next touch start
}

void MyZoziBtn::disable() {
    if (disabled) return;
    disabled = true;
    owner->clearTouchRegion(this);
}

void MyZoziBtn::kill() {
    owner->clearTouchRegion(this);
    std::erase(owner->btns, this);
    std::erase(owner->down_btns, this);
    killed();
}

// ---- the controller's side ----

void MyZoziPutta::makeBtn(MyZoziBtn& b) {
    b.owner = this;
    btns.push_back(&b);
    b.uv = b.wuv = 1;
    if (!b.clicked) b.clicked = [] {};
    if (!b.killed) b.killed = [] {};
}

void MyZoziPutta::shadePressedButtons() {
    for (Int i = static_cast<Int>(down_btns.size()) - 1; i >= 0; --i) {
        MyZoziBtn& b = *down_btns[i];
        const Number step = vfr / 40;
        if (b.uv < b.wuv) {
            b.uv = std::min(b.wuv, b.uv + step);
        } else if (b.uv > b.wuv) {
            b.uv = std::max(b.wuv, b.uv - step);
        }
        const Int level = std::clamp<Int>(static_cast<Int>(std::lround(b.uv * 256)), 0, 255);
        const auto tint = static_cast<uint32_t>(0x010101 * level);
        if (!b.colorable.empty()) {
            for (display::Image* img : b.colorable) img->color = tint;
        } else if (auto* img = dynamic_cast<display::Image*>(b.ii)) {
            img->color = tint;
        }
        if (!b.down && b.uv == 1) down_btns.erase(down_btns.begin() + i);
    }
}

}  // namespace zozi
