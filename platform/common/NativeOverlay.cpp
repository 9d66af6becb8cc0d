/*
 * Keeps the top-level overlay items, steers stage input to their text fields and paints the items
 * in software into a bitmap. A touch walks the item trees to decide which field has the focus;
 * keys and typed text then go to that field. Painting, bounds and the signature walk the same
 * trees in list order and stop at hidden items. The items are not owned: each has a back pointer
 * to its overlay, which add, remove and the destructor keep in step with the list.
 */
#include "platform/common/NativeOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/Canvas.h"
#include "platform/runtime/Stage.h"

namespace platform {

// ---- the overlay ----

NativeOverlay::~NativeOverlay() {
    // Items can outlive the overlay, so none may keep a pointer to it.
    for (OverlayItem* i : items_) i->overlay_ = nullptr;
}

// An item already here keeps its place, so bringing it to the front takes a remove first. One that
// sits on another overlay leaves that one before it joins.
void NativeOverlay::add(OverlayItem* item) {
    if (contains(item)) return;
    if (item->overlay_) item->overlay_->remove(item);
    item->overlay_ = this;
    items_.push_back(item);
}

namespace {

// Every text field in `item`'s subtree, in drawing order.
void fieldsOf(OverlayItem* item, std::vector<TextField*>& out) {
    // Hidden fields are collected too; pointerDown sorts them out with shown().
    if (auto* f = dynamic_cast<TextField*>(item)) out.push_back(f);
    if (auto* g = dynamic_cast<OverlayGroup*>(item))
        for (OverlayItem* c : g->children()) fieldsOf(c, out);
}

bool shown(const OverlayItem* item) {
    for (const OverlayItem* p = item; p; p = p->parent())
        if (!p->visible) return false;
    return true;
}

}  // namespace

void NativeOverlay::remove(OverlayItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->overlay_ = nullptr;
    // Fields anywhere below the item lose the focus as well, or they would still hold it when the
    // item is added again.
    std::vector<TextField*> fields;
    fieldsOf(item, fields);
    for (TextField* f : fields) f->setFocus(false);
}

bool NativeOverlay::contains(const OverlayItem* item) const {
    return std::find(items_.begin(), items_.end(), item) != items_.end();
}

TextField* NativeOverlay::focusedField() const {
    std::vector<TextField*> fields;
    for (OverlayItem* i : items_) fieldsOf(i, fields);
    for (TextField* f : fields)
        if (f->focused()) return f;
    return nullptr;
}

// The callbacks hold a bare `this` and the destructor does not withdraw them, so the overlay must
// live as long as the stage can deliver input.
void NativeOverlay::attach(Stage& stage) {
    stage.addTouchBeginListener([this](const TouchEvent& t) { pointerDown(t.x, t.y); });
    stage.setKeyFocus([this](const KeyEvent& e) { return key(e); });
    stage.addTextListener([this](const std::string& s) { typeText(s); });
}

void NativeOverlay::pointerDown(double x, double y) {
    std::vector<TextField*> fields;
    for (OverlayItem* i : items_) fieldsOf(i, fields);
    TextField* hit = nullptr;
    for (TextField* f : fields) {
        if (!shown(f)) continue;
        // The touch is taken into the field's own units before the test: under a matrix that
        // doubles and then moves by 100, x = 180 becomes 40.
        const draw::Point p = f->toOverlay().inverse().apply({x, y});
        if (p.x >= 0 && p.y >= 0 && p.x <= f->width && p.y <= f->height) hit = f;  // the topmost wins
    }
    // The old field lets go before the new one takes the focus; a touch beside every field leaves
    // none focused.
    for (TextField* f : fields)
        if (f != hit) f->setFocus(false);
    if (hit) hit->setFocus(true);
}

bool NativeOverlay::key(const KeyEvent& e) {
    TextField* f = focusedField();
    return f && f->key(e, clipboard);
}

void NativeOverlay::typeText(const std::string& utf8) {
    if (TextField* f = focusedField()) f->typeText(utf8);
}

namespace {

// Starts inside out, so the first point sets all four edges and a box that got none still has x1 >
// x2, which bounds() tests.
struct Box {
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    void add(const draw::Matrix& m, double w, double h) {
        for (draw::Point p : {m.apply({0, 0}), m.apply({w, 0}), m.apply({0, h}), m.apply({w, h})}) {
            x1 = std::min(x1, p.x);
            y1 = std::min(y1, p.y);
            x2 = std::max(x2, p.x);
            y2 = std::max(y2, p.y);
        }
    }
};

void boundsOf(const OverlayItem* item, Box& box) {
    if (!item->visible) return;
    const draw::Matrix m = item->toOverlay();
    if (const auto* p = dynamic_cast<const OverlayPicture*>(item)) {
        // The origin is taken off in the picture's own units, before scaling: originX 10 at scale
        // 2 puts the left edge 20 pixels left of the item's position. drawItem must do the same.
        box.add(draw::Matrix::translation(-p->originX, -p->originY).then(m), p->bitmap.width(),
                p->bitmap.height());
    } else if (const auto* f = dynamic_cast<const TextField*>(item)) {
        box.add(m, f->width, f->height);
    } else if (const auto* g = dynamic_cast<const OverlayGroup*>(item)) {
        for (const OverlayItem* c : g->children()) boundsOf(c, box);
    }
}

// The field's text and caret, moved left by its scroll and cut at its box. They are drawn into a
// picture of the box whose corner sits on a whole pixel of the target, so that the cut letters are
// as sharp as ever: `m` (own units to target pixels) only scales and moves.
void drawField(const TextField& f, draw::Canvas& canvas, const draw::Matrix& m, double alpha, double nowMs) {
    const double left = std::floor(m.tx), top = std::floor(m.ty);
    // The fraction lost to floor is added back to the size: tx 10.3, width 100 and scale 1.5 give
    // left 10 and w = ceil(150.3) = 151.
    const int w = static_cast<int>(std::ceil(f.width * m.a + (m.tx - left)));
    const int h = static_cast<int>(std::ceil(f.height * m.d + (m.ty - top)));
    if (w <= 0 || h <= 0) return;
    draw::Bitmap box(w, h);
    {
        draw::Canvas c(box);
        c.setTransform(
            draw::Matrix::scaling(m.a, m.d).then(draw::Matrix::translation(m.tx - left, m.ty - top)));
        const draw::TextStyle style{
            .face = f.style.face, .size = f.style.size, .rgb = f.style.rgb, .alpha = alpha};
        // A selection shows as a pale blue band behind its letters, as a focused field's selection does.
        if (f.focused() && f.hasSelection()) {
            // Width of the first n bytes of the text. Letters, band and caret all start from 2 -
            // scroll, so a change to that inset has to reach all three.
            const auto advance = [&](size_t n) {
                return draw::Canvas::measureText(f.text().substr(0, n), style.face, style.size).width;
            };
            const double x1 = 2 - f.scroll() + advance(f.selectionStart());
            const double x2 = 2 - f.scroll() + advance(f.selectionEnd());
            const double lh = draw::Canvas::measureText("Hg", style.face, style.size).height;
            c.fillRect({x1, 2, x2 - x1, lh}, draw::Paint::solid(0xB4D5FE, alpha));
        }
        c.drawText(f.text(), style, 2 - f.scroll(), 2);
        // The caret: on for 500 ms, off for 500 ms.
        if (f.focused() && std::fmod(std::max(0.0, nowMs), 1000.0) < 500) {
            const double cx =
                2 - f.scroll() +
                draw::Canvas::measureText(f.text().substr(0, f.caret()), style.face, style.size).width;
            const double lh = draw::Canvas::measureText("Hg", style.face, style.size).height;
            c.fillRect({cx, 2, std::max(1.0, f.style.size / 16), lh}, draw::Paint::solid(f.style.rgb, alpha));
        }
        c.finish();
    }
    // The box is already in target pixels, so it goes down under the identity transform, and with
    // alpha 1 because its paints carry the alpha already.
    const draw::Matrix keep = canvas.transform();
    canvas.setTransform({});
    canvas.drawBitmap(box, draw::Matrix::translation(left, top), 1, false);
    canvas.setTransform(keep);
}

// Opacity multiplies down the tree: 0.5 inside a group of 0.5 gives 0.25. Only the final product
// is clamped.
double alphaOf(const OverlayItem* item) {
    double a = 1;
    for (const OverlayItem* p = item; p; p = p->parent()) a *= p->alpha;
    return std::clamp(a, 0.0, 1.0);
}

void drawItem(const OverlayItem* item, draw::Canvas& canvas, const draw::Matrix& toTarget, double nowMs) {
    if (!item->visible) return;
    const double alpha = alphaOf(item);
    const draw::Matrix m = item->toOverlay().then(toTarget);
    if (const auto* p = dynamic_cast<const OverlayPicture*>(item)) {
        if (alpha > 0 && !p->bitmap.empty())
            canvas.drawBitmap(p->bitmap, draw::Matrix::translation(-p->originX, -p->originY).then(m), alpha);
    } else if (const auto* f = dynamic_cast<const TextField*>(item)) {
        if (alpha > 0) drawField(*f, canvas, m, alpha, nowMs);
    } else if (const auto* g = dynamic_cast<const OverlayGroup*>(item)) {
        // Children get `toTarget`, not `m`: their own toOverlay() already includes the groups
        // above them, which `m` would apply twice.
        for (const OverlayItem* c : g->children()) drawItem(c, canvas, toTarget, nowMs);
    }
}

struct Signature {
    uint64_t h = 1469598103934665603ull;
    // Xors in one byte and multiplies, eight times, in the FNV-1a manner; the unsigned product may
    // wrap. The order of the calls affects the result.
    void mix(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    // Hashes the bit pattern. With this overload beside the integer one, a bool or int argument
    // would be ambiguous, hence the casts at the calls.
    void mix(double d) {
        uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        mix(v);
    }
};

void signatureOf(const OverlayItem* item, Signature& s, double nowMs) {
    s.mix(static_cast<uint64_t>(item->visible));
    // Changes below a hidden item draw nothing, so they are left out.
    if (!item->visible) return;
    s.mix(item->x);
    s.mix(item->y);
    s.mix(item->scaleX);
    s.mix(item->scaleY);
    s.mix(item->alpha);
    if (const auto* p = dynamic_cast<const OverlayPicture*>(item)) {
        // Address, size and revision stand for the pixels, so whoever repaints a bitmap in place
        // must raise `revision`.
        s.mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p->bitmap.data())));
        s.mix(static_cast<uint64_t>(p->bitmap.width()) << 32 | static_cast<uint32_t>(p->bitmap.height()));
        s.mix(p->originX);
        s.mix(p->originY);
        s.mix(p->revision);
    } else if (const auto* f = dynamic_cast<const TextField*>(item)) {
        for (char ch : f->text()) s.mix(static_cast<uint64_t>(static_cast<unsigned char>(ch)));
        s.mix(static_cast<uint64_t>(f->text().size()));
        s.mix(f->width);
        s.mix(f->height);
        s.mix(f->style.size);
        s.mix(static_cast<uint64_t>(f->style.rgb));
        s.mix(static_cast<uint64_t>(f->focused()));
        s.mix(f->scroll());
        // Caret and blink count only with the focus, so an unfocused field does not change the
        // signature twice a second.
        if (f->focused()) {
            s.mix(static_cast<uint64_t>(f->caret()));
            s.mix(static_cast<uint64_t>(f->selectionStart()));
            s.mix(static_cast<uint64_t>(std::fmod(std::max(0.0, nowMs), 1000.0) < 500));
        }
    } else if (const auto* g = dynamic_cast<const OverlayGroup*>(item)) {
        for (const OverlayItem* c : g->children()) signatureOf(c, s, nowMs);
        s.mix(static_cast<uint64_t>(g->children().size()));
    }
}

}  // namespace

uint64_t NativeOverlay::signature(double nowMs) const {
    Signature s;
    for (const OverlayItem* i : items_) signatureOf(i, s, nowMs);
    s.mix(static_cast<uint64_t>(items_.size()));
    return s.h;
}

draw::Rect NativeOverlay::bounds() const {
    Box box;
    for (const OverlayItem* i : items_) boundsOf(i, box);
    if (box.x1 > box.x2 || box.y1 > box.y2) return {};
    return {box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1};
}

void NativeOverlay::draw(draw::Bitmap& target, double originX, double originY, double nowMs) const {
    draw::Canvas canvas(target);
    // Overlay pixel (originX, originY) lands on (0, 0). `target` is not cleared here, so items are
    // drawn over what it holds.
    const draw::Matrix toTarget = draw::Matrix::translation(-originX, -originY);
    for (const OverlayItem* i : items_) drawItem(i, canvas, toTarget, nowMs);
    canvas.finish();
}

}  // namespace platform
