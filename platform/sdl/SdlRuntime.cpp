#include "platform/sdl/SdlRuntime.h"

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/common/ActivationLatch.h"
#include "platform/common/FramePacer.h"
#include "platform/common/FrameRunner.h"
#include "platform/common/InertServices.h"
#include "platform/common/JsonFileStore.h"
#include "platform/common/MouseTouch.h"
#include "platform/common/NativeOverlay.h"
#include "platform/common/OverlayAlerts.h"
#include "platform/common/OverlayPresenter.h"
#include "platform/common/Sanitizers.h"
#include "platform/common/TouchIds.h"
#include "platform/display/gl/GlBackend.h"
#include "platform/draw/Bitmap.h"
#include "platform/runtime/Memory.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlServices.h"
#include "platform/sockets/DesktopHttp.h"
#include "platform/sockets/DesktopSockets.h"

#if defined(ZOZI_ASAN)
// LeakSanitizer looks for leaks at exit. By then SDL and Mesa have unloaded the GL driver, whose
// allocations for the life of the process then show up as leaks of an unknown module that no
// suppression can name. Sanitizer builds therefore keep every shared library loaded until the end;
// tests/lsan.supp names the driver libraries. Our own leaks stay visible.
extern "C" int dlclose(void*) {
    return 0;
}
// The same system libraries as tests/lsan.supp, so that a sanitizer build of the game run by hand
// reports only our own leaks too.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL\nleak:libGLX\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libfontconfig\n"
           "leak:libSDL2\nleak:libdbus\nleak:librsvg\nleak:libglib\nleak:libgobject\nleak:libpango\n"
           "leak:libharfbuzz\nleak:libX11\n";
}
#endif

namespace platform::sdl {
namespace {

// Set by SIGHUP (the terminal that started the game was closed), read by the run loop. SDL turns
// SIGINT and SIGTERM into a quit event itself; a hang-up ends the run the same way, so what is pending
// is written before the process ends.
volatile sig_atomic_t hangUp = 0;

void onHangUp(int) {
    hangUp = 1;
}

void installSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onHangUp;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace

struct SdlRuntime::Impl {
    explicit Impl(const SdlDesc& d) : desc(d) {}
    ~Impl();

    void open(NativeOverlay& overlay);
    std::filesystem::path dataDir() const;
    void updateStageSize();
    void pollEvents();
    void handle(const SDL_Event& e);
    bool toAlert(const SDL_Event& e);
    void refreshAlert();
    TouchEvent mouseTouch(int x, int y) const;
    void mouseButton(const SDL_MouseButtonEvent& b, bool down);
    void handlePad(const SDL_Event& e);

    SdlDesc desc;
    Stage stage;
    SteadyClock wallClock;
    ManualClock stepClock;
    SdlDevice device;
    std::unique_ptr<JsonFileStoreProvider> stores;
    std::unique_ptr<Alerts> alerts;
    OverlayAlerts* windowAlerts = nullptr;  // alerts, when they are cards in the window
    std::unique_ptr<UrlOpener> urls;
    std::unique_ptr<NetworkStatus> network;
    Profiler profiler;

    bool sdlStarted = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<display::GpuBackend> gpu;
    std::unique_ptr<display::Renderer> renderer;
    std::unique_ptr<OverlayPresenter> overlayPresenter;  // the native overlay above the renderer's layers

    bool vsync = false;                     // presenting waits for the display (else the loop paces a window)
    double refreshPeriodMs() const;         // of the display the window is on; 60 Hz when it does not say
    bool displayChanged = false;            // the window moved to another display or changed size
    ActivationLatch activation{stage};      // the window's focus as last announced
    bool quit = false;                      // the window was closed
    MouseTouch mouse{stage};                // the mouse's buttons, moves and touch
    TouchIds touchIds;                      // the stage's ids for SDL's finger ids
    std::vector<SDL_GameController*> pads;  // the game controllers opened as they were plugged in
};

SdlRuntime::Impl::~Impl() {
    // GL objects go before their context, the context before its window.
    overlayPresenter.reset();
    for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
    renderer.reset();
    gpu.reset();
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    if (sdlStarted) SDL_Quit();
}

void SdlRuntime::Impl::open(NativeOverlay& overlay) {
    // The offscreen driver renders through EGL without any display server.
    if (desc.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // A touch is a touch and a click is a click: no synthetic mouse from fingers nor fingers from mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
    sdlStarted = true;
    installSignalHandlers();
    returnLargeBlocksWhenFreed();
    // Game controllers are welcome but not needed: a machine without them (or without the joystick
    // devices) still plays with the mouse and the keys.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "no game controllers (%s)\n", SDL_GetError());

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.width,
                              desc.height, flags);
    if (!window) throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
    gl = SDL_GL_CreateContext(window);
    if (!gl) throw std::runtime_error(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
    // Without vsync (some virtual displays) the run loop paces a window itself.
    vsync = desc.headless || SDL_GL_SetSwapInterval(1) == 0;

    StoreMessages storeMessages;
    // The desktop says it once in an alert as well: a player who started the game from a menu sees no
    // standard error.
    storeMessages.firstUnsaved = [this](const std::string& message) {
        if (windowAlerts) windowAlerts->show("Settings not saved", message + ".", {"OK"}, [](int) {});
    };
    stores = std::make_unique<JsonFileStoreProvider>(dataDir(), std::move(storeMessages));
    if (desc.headless) {
        alerts = std::make_unique<InertAlerts>();
        urls = std::make_unique<InertUrlOpener>();
        network = std::make_unique<FixedNetworkStatus>(!desc.offline);
    } else {
        // Cards drawn in the window, not the system's message boxes: those wait for their answer
        // and hold the frames and the signals meanwhile.
        auto cards = std::make_unique<OverlayAlerts>(overlay);
        windowAlerts = cards.get();
        alerts = std::move(cards);
        urls = std::make_unique<SdlUrlOpener>();
        if (desc.offline)
            network = std::make_unique<FixedNetworkStatus>(false);
        else
            network = std::make_unique<InterfaceNetworkStatus>();
    }
    updateStageSize();
}

std::filesystem::path SdlRuntime::Impl::dataDir() const {
    if (desc.dataDir) return *desc.dataDir;
    char* pref = SDL_GetPrefPath("Wrenlow", "WrenlowSnake");
    if (!pref) {
        std::fprintf(stderr, "no user data folder (%s): nothing will be remembered\n", SDL_GetError());
        return {};
    }
    std::filesystem::path dir = pref;
    SDL_free(pref);
    return dir;
}

double SdlRuntime::Impl::refreshPeriodMs() const {
    SDL_DisplayMode mode;
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(std::max(0, display), &mode) == 0 && mode.refresh_rate > 0)
        return 1000.0 / mode.refresh_rate;
    return 1000.0 / 60;
}

void SdlRuntime::Impl::updateStageSize() {
    int w = 0, h = 0, winW = 0, winH = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    SDL_GetWindowSize(window, &winW, &winH);
    int fullW = w, fullH = h;
    SDL_DisplayMode mode;
    if (!desc.headless && SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
        winW > 0 && winH > 0) {
        // The desktop mode is in window units; the stage counts drawable pixels.
        fullW = static_cast<int>(static_cast<long long>(mode.w) * w / winW);
        fullH = static_cast<int>(static_cast<long long>(mode.h) * h / winH);
    }
    stage.setSize(w, h, fullW, fullH);
}

TouchEvent SdlRuntime::Impl::mouseTouch(int x, int y) const {
    int winW = 0, winH = 0;
    SDL_GetWindowSize(window, &winW, &winH);
    const double sx = winW > 0 ? static_cast<double>(stage.width()) / winW : 1.0;
    const double sy = winH > 0 ? static_cast<double>(stage.height()) / winH : 1.0;
    return {kMouseTouchId, x * sx, y * sy};
}

// While an alert's card is open it takes the presses; releases go to the stage as well, so that
// nothing the game saw go down stays down.
bool SdlRuntime::Impl::toAlert(const SDL_Event& e) {
    if (!windowAlerts || !windowAlerts->open()) return false;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            if (e.button.button == SDL_BUTTON_LEFT) {
                const TouchEvent t = mouseTouch(e.button.x, e.button.y);
                windowAlerts->pointerDown(t.x, t.y);
            }
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                const TouchEvent t = mouseTouch(e.button.x, e.button.y);
                windowAlerts->pointerUp(t.x, t.y);
            }
            return false;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID) {
                const TouchEvent t = mouseTouch(e.motion.x, e.motion.y);
                windowAlerts->pointerMove(t.x, t.y);
            }
            return true;
        case SDL_FINGERDOWN:
            if (e.tfinger.touchId != SDL_MOUSE_TOUCHID)
                windowAlerts->pointerDown(e.tfinger.x * stage.width(), e.tfinger.y * stage.height());
            return true;
        case SDL_FINGERMOTION:
            return true;
        case SDL_FINGERUP:
            if (e.tfinger.touchId != SDL_MOUSE_TOUCHID)
                windowAlerts->pointerUp(e.tfinger.x * stage.width(), e.tfinger.y * stage.height());
            return false;
        case SDL_KEYDOWN:
            if (e.key.windowID == SDL_GetWindowID(window) && !e.key.repeat)
                windowAlerts->key(SDL_GetKeyName(e.key.keysym.sym));
            return true;
        case SDL_TEXTINPUT:
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
            // A pad's A presses the highlighted button, B closes, the pad's left and right move.
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                    windowAlerts->key("Return");
                    break;
                case SDL_CONTROLLER_BUTTON_B:
                    windowAlerts->key("Escape");
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                    windowAlerts->key("Left");
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                    windowAlerts->key("Right");
                    break;
                default:
                    break;
            }
            return true;
        default:
            return false;
    }
}

void SdlRuntime::Impl::refreshAlert() {
    if (!windowAlerts) return;
    int winW = 0, winH = 0;
    SDL_GetWindowSize(window, &winW, &winH);
    // Stage pixels to window units: a high-density screen gets a card of the same size to the eye.
    const double scale = winW > 0 ? static_cast<double>(stage.width()) / winW : 1.0;
    windowAlerts->refresh(stage.width(), stage.height(), scale);
}

void SdlRuntime::Impl::handle(const SDL_Event& e) {
    if (toAlert(e)) return;
    switch (e.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != SDL_GetWindowID(window)) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    updateStageSize();
                    if (renderer) renderer->invalidate();
                    displayChanged = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:  // the window's picture has to be drawn again
                    if (renderer) renderer->invalidate();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                    activation.set(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                    activation.set(true);
                    break;
                default:
                    break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            activation.set(false);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            activation.set(true);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // a touch SDL made up from the mouse
            const TouchEvent t{touchIds.id(e.tfinger.fingerId, e.type == SDL_FINGERUP),
                               e.tfinger.x * stage.width(), e.tfinger.y * stage.height()};
            if (e.type == SDL_FINGERDOWN)
                stage.dispatchTouchBegin(t);
            else if (e.type == SDL_FINGERMOTION)
                stage.dispatchTouchMove(t);
            else
                stage.dispatchTouchEnd(t);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.windowID != SDL_GetWindowID(window)) break;
            stage.dispatchKey(KeyEvent{.name = SDL_GetKeyName(e.key.keysym.sym),
                                       .down = e.type == SDL_KEYDOWN,
                                       .repeat = e.key.repeat != 0,
                                       .ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0});
            break;
        case SDL_TEXTINPUT:
            if (e.text.windowID != SDL_GetWindowID(window)) break;
            stage.dispatchText(e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;  // a click SDL made up from a finger
            mouseButton(e.button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            mouse.move(mouseTouch(e.motion.x, e.motion.y));
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            handlePad(e);
            break;
        default:
            break;
    }
}

// SDL's buttons as the stage's (MouseTouch.h: the left one is the mouse's touch as well).
void SdlRuntime::Impl::mouseButton(const SDL_MouseButtonEvent& b, bool down) {
    MouseButton which;
    switch (b.button) {
        case SDL_BUTTON_LEFT:
            which = MouseButton::Left;
            break;
        case SDL_BUTTON_RIGHT:
            which = MouseButton::Right;
            break;
        case SDL_BUTTON_MIDDLE:
            which = MouseButton::Middle;
            break;
        default:
            return;
    }
    mouse.button(which, down, mouseTouch(b.x, b.y));
}

void SdlRuntime::Impl::handlePad(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads.push_back(pad);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Here `which` is the instance id of an open controller.
            for (auto it = pads.begin(); it != pads.end(); ++it) {
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                    SDL_GameControllerClose(*it);
                    pads.erase(it);
                    break;
                }
            }
            break;
        case SDL_CONTROLLERAXISMOTION: {
            const char* name =
                SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.caxis.axis));
            if (!name) break;
            const double v = std::clamp(e.caxis.value / 32767.0, -1.0, 1.0);
            stage.dispatchPad({.kind = PadEvent::Kind::Axis, .name = name, .value = v, .pad = e.caxis.which});
            break;
        }
        default: {  // a button
            const char* name =
                SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.cbutton.button));
            if (!name) break;
            stage.dispatchPad({.kind = PadEvent::Kind::Button,
                               .name = name,
                               .down = e.type == SDL_CONTROLLERBUTTONDOWN,
                               .pad = e.cbutton.which});
            break;
        }
    }
}

void SdlRuntime::Impl::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (windowAlerts) windowAlerts->deliverAnswers();
    // After the answers: an answer may have asked for the next alert.
    refreshAlert();
}

SdlRuntime::SdlRuntime(const SdlDesc& desc) : impl_(std::make_unique<Impl>(desc)) {
    impl_->open(nativeOverlay());
}

SdlRuntime::~SdlRuntime() = default;

Stage& SdlRuntime::stage() {
    return impl_->stage;
}
const Clock& SdlRuntime::clock() const {
    if (impl_->desc.fixedStepMs > 0) return impl_->stepClock;
    return impl_->wallClock;
}
const Clock& SdlRuntime::wallClock() const {
    return impl_->wallClock;
}
Device& SdlRuntime::device() {
    return impl_->device;
}
StoreProvider& SdlRuntime::stores() {
    return *impl_->stores;
}
Alerts& SdlRuntime::alerts() {
    return *impl_->alerts;
}
UrlOpener& SdlRuntime::urls() {
    return *impl_->urls;
}
NetworkStatus& SdlRuntime::network() {
    return *impl_->network;
}
Profiler& SdlRuntime::profiler() {
    return impl_->profiler;
}
ArenaSockets* SdlRuntime::sockets() {
    if (!sockets_) sockets_ = std::make_unique<sockets::DesktopSockets>();
    return sockets_.get();
}
HttpRequests* SdlRuntime::http() {
    if (!http_) http_ = std::make_unique<sockets::DesktopHttp>();
    return http_.get();
}
Audio& SdlRuntime::audio() {
    if (!audio_) {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        if (impl_->desc.headless && !(driver && *driver))
            audio_ = std::make_unique<SilentAudio>();
        else
            audio_ = std::make_unique<SdlAudio>();
    }
    return *audio_;
}
display::Renderer* SdlRuntime::renderer() {
    return impl_->renderer.get();
}
uint32_t SdlRuntime::windowId() const {
    return SDL_GetWindowID(impl_->window);
}

display::Renderer& SdlRuntime::createRenderer(const display::RendererDesc& desc) {
    if (impl_->renderer) throw std::logic_error("createRenderer: the runtime has a renderer already");
    auto gl = std::make_unique<display::GlBackend>();
    if (!gl->ok()) throw std::runtime_error("createRenderer: the GL ES 2 shaders did not build");
    impl_->gpu = std::move(gl);
    impl_->renderer = std::make_unique<display::Renderer>(*impl_->gpu, desc);
    impl_->renderer->setProfiler(&impl_->profiler);
    // A window keeps its last picture: a frame that would draw it again is not drawn. (Headless runs
    // draw every frame, for the figures and the pictures they take.)
    impl_->renderer->setSkipUnchangedFrames(!impl_->desc.headless);
    impl_->overlayPresenter = std::make_unique<OverlayPresenter>(*impl_->renderer, nativeOverlay(), clock());
    // Ctrl+V in a text field pastes the desktop's clipboard.
    nativeOverlay().clipboard = [] {
        char* text = SDL_GetClipboardText();
        std::string s = text ? text : "";
        SDL_free(text);
        return s;
    };
    return *impl_->renderer;
}

void SdlRuntime::requestQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

namespace {

// The window's part of a frame: SDL's events in, the back buffer swapped out.
class Window final : public FrameBackend {
  public:
    explicit Window(SdlRuntime::Impl& m) : m_(m) {}
    bool deliverEvents() override {
        m_.pollEvents();
        return !m_.quit && !hangUp;
    }
    // A frame that drew nothing new leaves the last picture on the screen.
    void present(bool newPicture) override {
        if (newPicture) SDL_GL_SwapWindow(m_.window);
    }

  private:
    SdlRuntime::Impl& m_;
};

}  // namespace

RunResult SdlRuntime::run(const RunOptions& options) {
    Impl& m = *impl_;
    FrameRunner runner(options);
    Window window(m);
    m.quit = false;
    // A window on the wall clock never runs more frames than its display shows; headless and
    // fixed-step runs go as fast as they can.
    const bool pace = !m.desc.headless && m.desc.fixedStepMs <= 0;
    FramePacer pacer(m.refreshPeriodMs(), m.vsync);
    ManualClock* step = m.desc.fixedStepMs > 0 ? &m.stepClock : nullptr;
    while (runner.frame(window, {m.stage, m.profiler, m.renderer.get(), step, m.desc.fixedStepMs})) {
        if (runner.done()) break;
        // A hidden or unfocused window has no vsync to pace it; wait for the next event instead of
        // spinning (the game runs no frames while inactive anyway).
        if (pace && !m.activation.active()) SDL_WaitEventTimeout(nullptr, 100);
        if (pace) {
            if (m.displayChanged) pacer.setPeriod(m.refreshPeriodMs());
            m.displayChanged = false;
            const double due = pacer.frameDone(m.wallClock.nowMs(), runner.lastFrameDrawn());
            const double wait = due - m.wallClock.nowMs();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
        }
    }
    m.stage.dispatchDeactivate();
    return runner.result();
}

}  // namespace platform::sdl
