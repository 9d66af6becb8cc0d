#include "platform/web/WebOverlay.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/display/Image.h"
#include "platform/draw/Bitmap.h"
#include "platform/draw/Canvas.h"

namespace platform::web {
namespace {

// clang-format off
// Places and styles the <input> of field `id` (made on first use); `shown` 0 hides it.
EM_JS(void, zozi_field_sync, (int id, int shown, double a, double b, double c, double d, double tx, double ty,
                              double width, double height, double lineHeight, const char* face, double size,
                              int rgb, double alpha, int from, int to), {
    Module.zozi.syncField(id, shown, [a, b, c, d, tx, ty], width, height, lineHeight, UTF8ToString(face), size,
                          rgb, alpha, from, to);
});
EM_JS(void, zozi_field_text, (int id, const char* text), { Module.zozi.setFieldText(id, UTF8ToString(text)); });
EM_JS(void, zozi_field_focus, (int id, int on), { Module.zozi.focusField(id, on); });
EM_JS(void, zozi_field_select, (int id, int from, int to), { Module.zozi.selectField(id, from, to); });
// clang-format on

struct Visit {
    TextField* field;
    bool shown;
    double alpha;
};

void collect(OverlayItem* item, bool shown, double alpha, std::vector<Visit>& out) {
    shown = shown && item->visible;
    alpha *= item->alpha;
    if (auto* f = dynamic_cast<TextField*>(item)) {
        out.push_back({f, shown, std::clamp(alpha, 0.0, 1.0)});
    } else if (auto* g = dynamic_cast<OverlayGroup*>(item)) {
        for (OverlayItem* c : g->children()) collect(c, shown, alpha, out);
    }
}

// The field's selection in the <input>: the text is codes 32 to 126, so bytes and the page's UTF-16
// units count alike.
void selectInPage(int id, const TextField& f) {
    zozi_field_select(id, static_cast<int>(f.selectionStart()), static_cast<int>(f.selectionEnd()));
}

}  // namespace

struct WebOverlay::Impl {
    display::Renderer& renderer;
    NativeOverlay& overlay;
    const Clock& clock;
    display::Image image;
    display::Texture texture;
    uint64_t shown = 0;  // signature of the pictures the texture shows

    struct Field {
        int id = 0;
        std::string text;  // as the <input> has it
        bool focused = false;
        bool seen = false;
    };
    std::unordered_map<const TextField*, Field> fields;
    std::unordered_map<int, TextField*> byId;
    int nextId = 1;

    Impl(display::Renderer& r, NativeOverlay& o, const Clock& c) : renderer(r), overlay(o), clock(c) {}
    void drawPictures(const std::vector<Visit>& visits);
    void syncFields(const std::vector<Visit>& visits, double pixelsPerCss);
};

WebOverlay::WebOverlay(display::Renderer& renderer, NativeOverlay& overlay, const Clock& clock)
    : impl_(std::make_unique<Impl>(renderer, overlay, clock)) {
    impl_->image.visible = false;
    renderer.overlay().addChild(&impl_->image);
}

WebOverlay::~WebOverlay() {
    impl_->image.removeFromParent();
}

void WebOverlay::update(double pixelsPerCss) {
    std::vector<Visit> visits;
    for (OverlayItem* item : impl_->overlay.items()) collect(item, true, 1, visits);
    impl_->drawPictures(visits);
    impl_->syncFields(visits, pixelsPerCss);
}

void WebOverlay::Impl::drawPictures(const std::vector<Visit>& visits) {
    // The fields are <input>s: the picture leaves them out.
    std::vector<TextField*> hidden;
    for (const Visit& v : visits)
        if (v.field->visible) {
            v.field->visible = false;
            hidden.push_back(v.field);
        }
    const double now = clock.nowMs();
    const uint64_t sig = overlay.signature(now);
    if (sig != shown || shown == 0) {
        shown = sig;
        const draw::Rect b = overlay.bounds();
        const double x1 = std::max(0.0, std::floor(b.x)), y1 = std::max(0.0, std::floor(b.y));
        const double x2 = std::min<double>(renderer.desc().viewportWidth * 4.0, std::ceil(b.x + b.width));
        const double y2 = std::min<double>(renderer.desc().viewportHeight * 4.0, std::ceil(b.y + b.height));
        if (b.width <= 0 || b.height <= 0 || x2 <= x1 || y2 <= y1) {
            image.visible = false;
            texture.release();
        } else {
            auto bitmap =
                std::make_shared<draw::Bitmap>(static_cast<int>(x2 - x1), static_cast<int>(y2 - y1));
            overlay.draw(*bitmap, x1, y1, now);
            texture = renderer.createTexture(bitmap);
            image.texture = texture.whole();
            image.x = x1;
            image.y = y1;
            image.visible = static_cast<bool>(texture);
        }
    }
    for (TextField* f : hidden) f->visible = true;
}

void WebOverlay::Impl::syncFields(const std::vector<Visit>& visits, double pixelsPerCss) {
    for (auto& [f, state] : fields) state.seen = false;
    const double k = pixelsPerCss > 0 ? 1 / pixelsPerCss : 1;
    for (const Visit& v : visits) {
        auto [it, made] = fields.try_emplace(v.field);
        Field& state = it->second;
        if (made) {
            state.id = nextId++;
            byId[state.id] = v.field;
        }
        state.seen = true;
        const TextField& f = *v.field;
        // Own units to CSS pixels: the field's place in the overlay's device pixels, then the ratio.
        const draw::Matrix m = f.toOverlay().then(draw::Matrix::scaling(k, k));
        const double line = f.lineHeight("Hg");
        zozi_field_sync(state.id, v.shown && v.alpha > 0 ? 1 : 0, m.a, m.b, m.c, m.d, m.tx, m.ty, f.width,
                        f.height, line, f.style.face.c_str(), f.style.size, static_cast<int>(f.style.rgb),
                        v.alpha, f.restrictFrom, f.restrictTo);
        if (f.text() != state.text) {
            state.text = f.text();
            zozi_field_text(state.id, state.text.c_str());
        }
        if (f.focused() != state.focused) {
            state.focused = f.focused();
            zozi_field_focus(state.id, state.focused ? 1 : 0);
            if (f.focused() && f.hasSelection()) selectInPage(state.id, f);
        }
    }
    // Fields off the overlay show nothing and hold no focus.
    for (auto& [f, state] : fields)
        if (!state.seen) {
            zozi_field_sync(state.id, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, "", 0, 0, 0, 32, 126);
            if (state.focused) zozi_field_focus(state.id, 0);
            state.focused = false;
        }
}

// Events of the page come for fields that the last frame saw on the overlay; the game keeps its fields
// for the whole run, so those still exist.
void WebOverlay::fieldInput(int id, const std::string& text) {
    const auto it = impl_->byId.find(id);
    if (it == impl_->byId.end() || !impl_->fields[it->second].seen) return;
    // The page filtered the text to the field's codes already; the field takes it as it is.
    impl_->fields[it->second].text = text;
    it->second->setText(text);
}

void WebOverlay::fieldFocus(int id, bool on) {
    const auto it = impl_->byId.find(id);
    if (it == impl_->byId.end() || !impl_->fields[it->second].seen) return;
    Impl::Field& state = impl_->fields[it->second];
    state.focused = on;
    it->second->setFocus(on);
    // The game may change the text as the focus comes or goes (a placeholder): the <input> shows that
    // before the first key arrives.
    if (it->second->text() != state.text) {
        state.text = it->second->text();
        zozi_field_text(id, state.text.c_str());
    }
    // ... and may select it (a name shown), so that what is typed replaces it.
    if (on && it->second->hasSelection()) selectInPage(id, *it->second);
}

}  // namespace platform::web
