#include "platform/web/WebRuntime.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <stdexcept>
#include <unordered_map>

#include "platform/common/ActivationLatch.h"
#include "platform/common/FrameRunner.h"
#include "platform/common/MouseTouch.h"
#include "platform/common/NativeOverlay.h"
#include "platform/common/TouchIds.h"
#include "platform/display/gl/GlBackend.h"
#include "platform/web/LocalStorageStore.h"
#include "platform/web/WebAudio.h"
#include "platform/web/WebOverlay.h"
#include "platform/web/WebRequests.h"
#include "platform/web/WebServices.h"
#include "platform/web/WebSockets.h"

namespace platform::web {
namespace {

constexpr const char* kCanvas = "#canvas";

// performance.now(): milliseconds since the page's navigation began. It never runs backwards.
class PageClock final : public Clock {
  public:
    double nowMs() const override { return emscripten_get_now(); }
};

// clang-format off
EM_JS(int, zozi_has_canvas, (), { return Module.zozi && Module.zozi.canvas ? 1 : 0; });
EM_JS(void, zozi_fit_canvas, (int* w, int* h, double* sx, double* sy), {
    const size = Module.zozi.fitCanvas();
    const scale = Module.zozi.canvasScale();
    HEAP32[w >> 2] = size[0];
    HEAP32[h >> 2] = size[1];
    HEAPF64[sx >> 3] = scale[0];
    HEAPF64[sy >> 3] = scale[1];
});
EM_JS(void, zozi_canvas_origin, (double* x, double* y), {
    const r = Module.zozi.canvas.getBoundingClientRect();
    HEAPF64[x >> 3] = r.left;
    HEAPF64[y >> 3] = r.top;
});
EM_JS(void, zozi_frame_done, (), { Module.zozi.frameDone(); });
EM_JS(int, zozi_typing, (), { return Module.zozi.typing() ? 1 : 0; });
EM_JS(void, zozi_publish_state, (const char* text, double frame, int alerts, int drawing), {
    Module.zozi.publishState(UTF8ToString(text), frame, alerts, drawing !== 0);
});
// clang-format on

// The one runtime of the page, for the page's calls into C++ (alert answers, leaving the page).
WebRuntime::Impl* current = nullptr;

}  // namespace

struct WebRuntime::Impl final : FrameBackend {
    explicit Impl(const WebDesc& desc);
    void updateStageSize();
    void frame();
    bool deliverEvents() override;
    void present(bool newPicture) override;
    TouchEvent mouseTouch(const EmscriptenMouseEvent& e) const;

    Stage stage;
    PageClock pageClock;
    ManualClock stepClock;  // under a fixed step
    const Clock& clock;     // the one of the two the game reads
    double fixedStepMs = 0;
    WebDevice device;
    LocalStorageProvider stores;
    HtmlAlerts alerts;
    WindowUrlOpener urls;
    BrowserNetworkStatus network;
    Profiler profiler;
    WebSockets sockets;
    WebRequests http;

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = 0;
    std::unique_ptr<display::GlBackend> gpu;
    std::unique_ptr<display::Renderer> renderer;
    std::unique_ptr<WebOverlay> overlay;  // the native overlay: pictures above the GPU layers, <input>s

    double scaleX = 1, scaleY = 1;      // device pixels per CSS pixel of the canvas
    ActivationLatch activation{stage};  // the page's visibility as last announced
    bool contextLost = false;           // between WebGL's context-lost and context-restored events
    MouseTouch mouse{stage};            // the mouse's buttons, moves and touch
    TouchIds touchIds;                  // the stage's ids for the browser's touch identifiers
    RunOptions options;                 // the page's run: no frame limit, no script
    FrameRunner runner{options};
    WebRuntime::StateWriter describeState;  // set by publishState()
    char stateText[2048] = {};
};

namespace {

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto& m = *static_cast<WebRuntime::Impl*>(user);
    const bool lifting = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        const TouchEvent ev{m.touchIds.id(t.identifier, lifting), t.targetX * m.scaleX, t.targetY * m.scaleY};
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
            m.stage.dispatchTouchBegin(ev);
        else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
            m.stage.dispatchTouchMove(ev);
        else
            m.stage.dispatchTouchEnd(ev);
    }
    // Taken: no scrolling or zooming of the page, and no mouse events made up from the fingers.
    return EM_TRUE;
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto& m = *static_cast<WebRuntime::Impl*>(user);
    const TouchEvent at = m.mouseTouch(*e);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        // With the left button held the mouse drags its touch; otherwise it hovers (also while the
        // right button holds the boost).
        m.mouse.move(at);
        return EM_FALSE;
    }
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    if (type != EMSCRIPTEN_EVENT_MOUSEDOWN && type != EMSCRIPTEN_EVENT_MOUSEUP) return EM_FALSE;
    MouseButton which;
    switch (e->button) {
        case 0:
            which = MouseButton::Left;  // the mouse's touch as well (MouseTouch.h)
            break;
        case 1:
            which = MouseButton::Middle;
            break;
        case 2:
            which = MouseButton::Right;
            break;
        default:
            return EM_FALSE;
    }
    const bool sent = m.mouse.button(which, down, at);
    return sent && down && which == MouseButton::Left ? EM_TRUE : EM_FALSE;
}

// The keyboard's names as the desktop (SDL) gives them: "Space", "Return", "Left", "V", ...
std::string keyName(const EmscriptenKeyboardEvent& e) {
    const std::string key = e.key;
    static const std::unordered_map<std::string, std::string> names = {
        {" ", "Space"},      {"Enter", "Return"},   {"ArrowLeft", "Left"},    {"ArrowRight", "Right"},
        {"ArrowUp", "Up"},   {"ArrowDown", "Down"}, {"Control", "Left Ctrl"}, {"Shift", "Left Shift"},
        {"Alt", "Left Alt"}, {"Meta", "Left GUI"},  {"Esc", "Escape"},        {"Del", "Delete"}};
    if (const auto it = names.find(key); it != names.end()) return it->second;
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
        return std::string(1, static_cast<char>(key[0] - 32));
    return key;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
    // While a text field's <input> has the focus the keys are its own: typing, editing, the caret.
    // Taking them here (returning true) would stop the typing.
    if (zozi_typing()) return EM_FALSE;
    static_cast<WebRuntime::Impl*>(user)->stage.dispatchKey(KeyEvent{.name = keyName(*e),
                                                                     .down = type == EMSCRIPTEN_EVENT_KEYDOWN,
                                                                     .repeat = e->repeat != 0,
                                                                     .ctrl = e->ctrlKey != 0});
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    auto& m = *static_cast<WebRuntime::Impl*>(user);
    // A page put away holds the match before its frames stop.
    if (e->hidden) m.stage.dispatchInterrupt();
    m.activation.set(!e->hidden);
    return EM_FALSE;
}

EM_BOOL onContextLost(int, const void*, void* user) {
    // Taken, so that the browser may give the context back later.
    static_cast<WebRuntime::Impl*>(user)->contextLost = true;
    return EM_TRUE;
}

EM_BOOL onContextRestored(int, const void*, void* user) {
    auto& m = *static_cast<WebRuntime::Impl*>(user);
    m.contextLost = false;
    emscripten_webgl_make_context_current(m.gl);
    // Every texture goes up again from its bitmap, every vertex buffer is rebuilt at the next frame.
    if (m.gpu) m.gpu->resetContext();
    if (m.renderer) m.renderer->restoreContext();
    return EM_TRUE;
}

void frameThunk(void* user) {
    static_cast<WebRuntime::Impl*>(user)->frame();
}

}  // namespace

WebRuntime::Impl::Impl(const WebDesc& desc)
    : clock(desc.fixedStepMs > 0 ? static_cast<const Clock&>(stepClock) : pageClock),
      fixedStepMs(desc.fixedStepMs) {
    if (!zozi_has_canvas()) throw std::runtime_error("the page has no canvas for the game");
    updateStageSize();
    emscripten_set_touchstart_callback(kCanvas, this, EM_FALSE, onTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_FALSE, onTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_FALSE, onTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_FALSE, onTouch);
    // A mouse drag that leaves the canvas still ends where the button comes up.
    emscripten_set_mousedown_callback(kCanvas, this, EM_FALSE, onMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onMouse);
    emscripten_set_visibilitychange_callback(this, EM_FALSE, onVisibility);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onKey);
}

void WebRuntime::Impl::updateStageSize() {
    int w = 0, h = 0;
    zozi_fit_canvas(&w, &h, &scaleX, &scaleY);
    // The page is the game's whole screen.
    stage.setSize(w, h, w, h);
}

TouchEvent WebRuntime::Impl::mouseTouch(const EmscriptenMouseEvent& e) const {
    double left = 0, top = 0;
    zozi_canvas_origin(&left, &top);
    return {kMouseTouchId, (e.clientX - left) * scaleX, (e.clientY - top) * scaleY};
}

EM_JS(void, zozi_mark, (const char* name), { Module.zozi[UTF8ToString(name)] = performance.now(); });

bool WebRuntime::Impl::deliverEvents() {
    if (runner.result().frames == 0) zozi_mark("frameStartMs");
    alerts.deliverAnswers();
    updateStageSize();
    return true;
}

void WebRuntime::Impl::present(bool) {
    // The browser presents the canvas when this callback returns; a frame that drew nothing leaves
    // its last picture.
    zozi_frame_done();
}

void WebRuntime::Impl::frame() {
    runner.frame(*this, {stage, profiler, contextLost ? nullptr : renderer.get(),
                         fixedStepMs > 0 ? &stepClock : nullptr, fixedStepMs});
    if (describeState && describeState(stateText, sizeof stateText) > 0)
        zozi_publish_state(stateText, static_cast<double>(runner.result().frames),
                           static_cast<int>(alerts.waiting()), renderer && !contextLost ? 1 : 0);
    // A page may stay open for hours: keep the per-frame figures of the last minutes only.
    if (runner.result().frames % 36000 == 0) profiler = Profiler{};
}

WebRuntime::WebRuntime(const WebDesc& desc) : impl_(std::make_unique<Impl>(desc)) {
    current = impl_.get();
}

WebRuntime::~WebRuntime() {
    if (current == impl_.get()) current = nullptr;
}

Stage& WebRuntime::stage() {
    return impl_->stage;
}
const Clock& WebRuntime::clock() const {
    return impl_->clock;
}
Device& WebRuntime::device() {
    return impl_->device;
}
StoreProvider& WebRuntime::stores() {
    return impl_->stores;
}
Alerts& WebRuntime::alerts() {
    return impl_->alerts;
}
UrlOpener& WebRuntime::urls() {
    return impl_->urls;
}
NetworkStatus& WebRuntime::network() {
    return impl_->network;
}
Profiler& WebRuntime::profiler() {
    return impl_->profiler;
}
display::Renderer* WebRuntime::renderer() {
    return impl_->renderer.get();
}
ArenaSockets* WebRuntime::sockets() {
    return &impl_->sockets;
}
HttpRequests* WebRuntime::http() {
    return &impl_->http;
}

Audio& WebRuntime::audio() {
    if (!audio_) audio_ = std::make_unique<WebAudio>();
    return *audio_;
}

display::Renderer& WebRuntime::createRenderer(const display::RendererDesc& desc) {
    Impl& m = *impl_;
    if (m.renderer) throw std::logic_error("createRenderer: the runtime has a renderer already");
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.alpha = EM_FALSE;  // the page's background never shows through the game
    a.depth = EM_FALSE;
    a.stencil = EM_FALSE;
    a.antialias = desc.antiAliasing > 0 ? EM_TRUE : EM_FALSE;
    a.premultipliedAlpha = EM_TRUE;
    a.preserveDrawingBuffer = EM_FALSE;
    a.majorVersion = 1;
    a.minorVersion = 0;
    m.gl = emscripten_webgl_create_context(kCanvas, &a);
    if (m.gl <= 0) throw std::runtime_error("the browser gives no WebGL context");
    emscripten_webgl_make_context_current(m.gl);
    emscripten_set_webglcontextlost_callback(kCanvas, &m, EM_FALSE, onContextLost);
    emscripten_set_webglcontextrestored_callback(kCanvas, &m, EM_FALSE, onContextRestored);
    m.gpu = std::make_unique<display::GlBackend>();
    if (!m.gpu->ok()) throw std::runtime_error("createRenderer: the WebGL shaders did not build");
    m.renderer = std::make_unique<display::Renderer>(*m.gpu, desc);
    m.renderer->setProfiler(&m.profiler);
    // The canvas keeps showing its last picture when a frame draws nothing: unchanged frames are not
    // drawn again (the menu, a settings panel at rest).
    m.renderer->setSkipUnchangedFrames(true);
    m.overlay = std::make_unique<WebOverlay>(*m.renderer, nativeOverlay(), m.clock);
    m.renderer->addEnterFrameListener([&m] { m.overlay->update(m.scaleX); });
    return *m.renderer;
}

void WebRuntime::publishState(StateWriter describe) {
    impl_->describeState = std::move(describe);
}

RunResult WebRuntime::run(const RunOptions&) {
    // 0 frames per second: on requestAnimationFrame, at the display's rate. The call unwinds the
    // caller's stack and never returns.
    emscripten_set_main_loop_arg(frameThunk, impl_.get(), 0, EM_TRUE);
    std::abort();
}

}  // namespace platform::web

// Calls from the page (shell/runtime.js).
extern "C" {

EMSCRIPTEN_KEEPALIVE void zozi_web_alert_answer(int id, int index) {
    if (platform::web::current) platform::web::current->alerts.answered(id, index);
}

EMSCRIPTEN_KEEPALIVE void zozi_web_field_input(int id, const char* text) {
    if (platform::web::current && platform::web::current->overlay)
        platform::web::current->overlay->fieldInput(id, text);
}

EMSCRIPTEN_KEEPALIVE void zozi_web_field_focus(int id, int on) {
    if (platform::web::current && platform::web::current->overlay)
        platform::web::current->overlay->fieldFocus(id, on != 0);
}

// The page is being left (or put away in the back/forward cache): the game flushes what it has pending,
// as at the end of a desktop run (the deactivate listeners fire even when the page was hidden already).
EMSCRIPTEN_KEEPALIVE void zozi_web_page_hide() {
    auto* m = platform::web::current;
    if (!m) return;
    m->stage.dispatchInterrupt();
    if (m->activation.active())
        m->activation.set(false);
    else
        m->stage.dispatchDeactivate();
}

// The phone was turned upright (shell/runtime.js): the game holds its match under the turn card.
EMSCRIPTEN_KEEPALIVE void zozi_web_interrupt() {
    if (platform::web::current) platform::web::current->stage.dispatchInterrupt();
}

// The page came back from the back/forward cache.
EMSCRIPTEN_KEEPALIVE void zozi_web_page_show() {
    if (platform::web::current) platform::web::current->activation.set(true);
}
}
