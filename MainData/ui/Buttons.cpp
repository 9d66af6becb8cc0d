// Buttons: an image (or a drawn panel with a label) that darkens while a finger holds it, brightens
// again when let go, and runs its action when the finger is lifted inside it. Touches reach a button
// only through its touch region (Controls.cpp); the display objects themselves take no touches.
#include <algorithm>
#include <cmath>
#include <limits>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/sound/GameSound.h"
#include "platform/display/Image.h"
#include "platform/display/QuadBatch.h"
#include "platform/display/Texture.h"
#include "platform/draw/Bitmap.h"
#include "platform/draw/Canvas.h"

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
    if (owner) owner->down_btns.push_back(this);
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
        if (owner && owner->sound) owner->sound->buttonPressed();
        clicked();
    }
}

void MyZoziBtn::enable() {
    disabled = false;  // the region comes back at the next touch start
}

void MyZoziBtn::disable() {
    if (disabled) return;
    disabled = true;
    if (owner) owner->clearTouchRegion(this);
}

void MyZoziBtn::kill() {
    if (owner) {
        owner->clearTouchRegion(this);
        std::erase(owner->btns, this);
        std::erase(owner->down_btns, this);
    }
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

void MyZoziPutta::makeTextBtn(MyZoziBtn& b, display::Sprite* layer, const std::string& label,
                              Int label_colour, Number label_size, Int top_colour, Int bottom_colour,
                              Number height, Number padding, Number label_shift) {
    // Whole numbers only: fractions are cut toward zero.
    label_size = std::trunc(label_size);
    height = std::trunc(height);
    padding = std::trunc(padding);
    label_shift = std::trunc(label_shift);

    // 1. The label, centred on x = 0 with its top at y = 0.
    auto label_qb = std::make_unique<display::QuadBatch>();
    const TextSize size = drawText(label, label_qb.get(), 0, 0, label_size, label_colour, 1, 1);

    // 2-3. The panel, drawn at twice the resolution with a 20-pixel margin: a rounded rectangle whose
    //      corners are quarter circles of H - 2 pixels (33 points each), and a vertical gradient that
    //      reaches the bottom colour 40 pixels below the panel.
    const Number W = std::ceil(size.w + padding), H = height;
    auto bm = std::make_shared<draw::Bitmap>(static_cast<int>(2 * W + 40), static_cast<int>(2 * H + 40));
    {
        const Number x0 = 20, y0 = 20, w = 2 * W, h = 2 * H, r = H - 2;
        std::vector<draw::Point> pts;
        const auto corner = [&](Number cx, Number cy, Number from) {
            for (Int k = 0; k <= 32; ++k) {
                const Number a = from + (k / 32.0) * (pi2 / 4);
                pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
        };
        corner(x0 + w - r, y0 + h - r, 0);        // bottom right
        corner(x0 + r, y0 + h - r, pi2 / 4);      // bottom left
        corner(x0 + r, y0 + r, pi2 / 2);          // top left
        corner(x0 + w - r, y0 + r, 3 * pi2 / 4);  // top right
        draw::Canvas canvas(*bm);
        canvas.fillPolygon(pts, draw::Paint::linear({0, y0}, {0, y0 + h + 40},
                                                    {{0, static_cast<uint32_t>(top_colour), 1},
                                                     {1, static_cast<uint32_t>(bottom_colour), 1}}));
        canvas.finish();
    }

    // 4. Its own texture, outside the atlas; the image shows it at half scale around its centre.
    auto txr = std::make_unique<display::Texture>(renderer->createTexture(bm));
    auto up1 = std::make_unique<display::Image>(txr->whole());
    up1->pivotX = bm->width() / 2.0;
    up1->pivotY = bm->height() / 2.0;
    up1->scaleX = up1->scaleY = 0.5;
    auto ii = std::make_unique<display::Sprite>();
    ii->addChild(up1.get());

    // 5. The holder: the panel, then the label centred on it.
    auto holder = std::make_unique<display::Sprite>();
    holder->addChild(ii.get());
    holder->addChild(label_qb.get());
    label_qb->y = -size.h / 2 + label_shift;

    // 6.
    b.ii = ii.get();
    b.holder = holder.get();
    b.text_qb = label_qb.get();
    b.up1 = up1.get();
    b.txr = txr.get();
    b.bm = bm.get();
    b.colorable = {up1.get()};
    b.layer = layer;
    if (layer) layer->addChild(holder.get());
    b.owned_objects.push_back(std::move(holder));
    b.owned_objects.push_back(std::move(ii));
    b.owned_objects.push_back(std::move(up1));
    b.owned_objects.push_back(std::move(label_qb));
    b.owned_texture = std::move(txr);
    b.owned_bitmap = std::move(bm);
    makeBtn(b);
    b.killed = [&b] {
        if (b.holder) b.holder->removeFromParent();
        b.owned_objects.clear();
        b.owned_texture.reset();
        b.owned_bitmap.reset();
        b.ii = nullptr;
        b.holder = nullptr;
        b.text_qb = nullptr;
        b.up1 = nullptr;
        b.txr = nullptr;
        b.bm = nullptr;
        b.colorable.clear();
        b.layer = nullptr;
    };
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
