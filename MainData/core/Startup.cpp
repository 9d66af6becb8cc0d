// The controller's construction and rootCreated, each in the game's fixed order, and the random
// number generator every draw goes through.
#include <algorithm>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/online/DayBoard.h"
#include "MainData/online/LobbyJoin.h"
#include "MainData/online/OnlineMatch.h"
#include "MainData/online/Prediction.h"
#include "MainData/sound/GameSound.h"
#include "Zozi.h"

namespace zozi {

MyZoziPutta::MyZoziPutta(platform::Runtime& stg_, Zozi* root_mc_, bool has_ads_, bool is_android_,
                         bool is_kindle_, bool final_build_)
    : World(static_cast<RandomSource&>(*this)), stg(stg_), root_mc(root_mc_) {
    // The generator is seeded before anything can draw from it.
    seedRandom(root_mc ? root_mc->seed : 0);

    // 1. Containers get their empty values (the header's initialisers), the angle tables their size;
    //    the hooks are no-ops already; the clock starts now.
    angx.assign(65536, 0);
    angy.assign(65536, 0);
    ltm = stg.clock().nowMs();

    // 2. The simulated leaderboard.
    buildFakeLeaderboard();

    // 3. The six arguments.
    has_ads = has_ads_;
    is_android = is_android_;
    is_kindle = is_kindle_;
    final_build = final_build_;
    is_ios = !is_android && !is_kindle;

    // 4. The settings store; when it cannot be opened the game runs with nothing remembered.
    try {
        sso = stg.stores().open("WrenlowSnake");
    } catch (...) {
        sso = nullptr;
    }

    // 5. A desktop Mac test run reports itself in the runtime version.
    is_mac = stg.device().runtimeVersion().rfind("MAC", 0) == 0;

    // 6. Touches arrive as raw touch points (our stage only has those).
    platform::Stage& stage = stg.stage();
    stage.addTouchBeginListener([this](const platform::TouchEvent& e) { startTouch(e); });
    stage.addTouchMoveListener([this](const platform::TouchEvent& e) { trackTouch(e); });
    stage.addTouchEndListener([this](const platform::TouchEvent& e) { endTouch(e); });
    // A desktop player steers with the hovering mouse, the keys or a game controller.
    stage.addHoverListener([this](const platform::TouchEvent& e) { hoverPointer(e); });
    stage.addMouseButtonListener([this](const platform::MouseButtonEvent& e) { mouseButtonEvent(e); });
    stage.addKeyListener([this](const platform::KeyEvent& e) { keyEvent(e); });
    stage.addPadListener([this](const platform::PadEvent& e) { padEvent(e); });

    // 7. Angle tables.
    fillAngleTables();

    // 8. Our stage never scales its content and is anchored top left already.

    // 9. The nickname field and the stripe table.
    buildNicknameField();
    buildStripeTable();

    // 10. The renderer: always landscape, so the viewport takes the longer side as its width.
    const int fw = stage.fullScreenWidth(), fh = stage.fullScreenHeight();
    renderer = &stg.createRenderer(display::RendererDesc{
        .viewportWidth = std::max(fw, fh), .viewportHeight = std::min(fw, fh), .antiAliasing = 16});

    // 11. Activation, and the screen stays awake while we run.
    if (!is_mac) {
        stage.addActivateListener([this] { onStageActive(); });
        stage.addDeactivateListener([this] { onStageDeactivate(); });
        stg.device().setKeepAwake(true);
    }

    // 12. Smoothing ramps.
    buildRamps();

    // 13. The growth tables start empty; setMscps fills them later.

    // 14. The rest of the set-up waits for the renderer's root.
    renderer->addRootCreatedListener([this] { rootCreated(); });
}

// Nothing is torn down while the game runs; a write still pending when the process ends is saved here.
MyZoziPutta::~MyZoziPutta() {
    flushPendingSettings();
}

void MyZoziPutta::rootCreated() {
    // 1. The host's hook (the loading screen goes away).
    ready();

    // 2. Sheet 0 of the atlas exists before any texture is prepared.
    checkSheetExistence(0);

    // 3. The root, nearly opaque, and the renderer running.
    starfield = &renderer->root();
    starfield->alpha = 0.999;
    renderer->start();

    // 4. Design units: 480 to the screen height.
    force_game_scale = 480.0 / stg.stage().height();
    starfield->scaleX = starfield->scaleY = 1 / force_game_scale;

    // 5. Layers.
    buildLayerTree();

    // 6. Every texture, the glyphs last, then packed.
    startTextures();
    drawArt();
    sound = std::make_unique<GameSound>(*this);  // the sounds, made here, and the mute button's pictures
    finishTextures();

    // 7. Stored controls.
    control_mode = controlModeFromText(getSo("control_mode"), control_mode);
    flipped_controls = getSo("flipped_controls") == "yes";

    // 8. The settings panel's backdrop and mode buttons.
    buildSettingsPanel();

    // 9. Images, glyph images, direction tables and the HUD and menu batches.
    createImages();
    createGlyphImages();

    // 10. Buttons.
    createButtons();

    // The hint line and the paused card, over everything else.
    buildPauseCard();
    buildOnlineCards();

    // 11. Mark that the game has been started before.
    getSo("stgalertdone");
    setSo("stgalertdone", "2");

    // 12. The nickname field goes on the native overlay; first layout.
    attachNicknameField();
    resize();

    // 13. From now on, one oef per displayed frame.
    renderer->addEnterFrameListener([this] { oef(); });
    sound->attach();  // the mute button; its frame listener runs after oef

    // 14. Built: the layout may now place the controls too.
    built_game = true;
    resize();

    // A window or page that changes size is laid out again at once, in the menu as in a match.
    stg.stage().addResizeListener([this] { onStageResize(); });
}

// ---- random numbers ----

void MyZoziPutta::seedRandom(uint64_t seed) {
    rng.seed(seed);
}

// 53 random bits scaled into [0, 1): the same numbers on every platform for a given seed.
Number MyZoziPutta::random() {
    return static_cast<Number>(rng() >> 11) * 0x1.0p-53;
}

}  // namespace zozi
