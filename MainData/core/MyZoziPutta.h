#pragma once
// MyZoziPutta: the game controller. It holds all game state in public fields, grouped below by
// subsystem with one comment per field; its member functions live in one .cpp per concern under
// MainData/*/ (the header is the map, each file one room). The world's state and rules are those of
// its base World (world/World.h), reached as members. Everything runs on the one game thread.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MainData/render/RenderRecords.h"
#include "MainData/render/TextureEntry.h"
#include "MainData/ui/UiRecords.h"
#include "platform/display/QuadBatch.h"
#include "platform/runtime/Runtime.h"
#include "world/Records.h"
#include "world/World.h"

class Zozi;
namespace net {
struct Snapshot;
}

namespace zozi {

// The renderer's root container; no behaviour of its own.
using MyZoziPuttaMc = display::Sprite;
class GameSound;
class OnlineMatch;
class LobbyJoin;
class DayBoardFetch;
class Prediction;

class MyZoziPutta : private RandomSource, public World {
  public:
    // The six arguments in the game's order: the stage (here the whole runtime the stage lives on),
    // the host, and the build flags.
    MyZoziPutta(platform::Runtime& stg, Zozi* root_mc, bool has_ads, bool is_android, bool is_kindle,
                bool final_build);
    ~MyZoziPutta();
    MyZoziPutta(const MyZoziPutta&) = delete;
    MyZoziPutta& operator=(const MyZoziPutta&) = delete;

    // ==== random numbers (MainData/core/Startup.cpp) ====
    // The one seeded generator every draw of the game goes through, uniform in [0, 1). Seeded from the
    // host's `seed` first thing in the constructor, so a seed and an input script replay a run exactly.
    Number random();
    void seedRandom(uint64_t seed);
    std::mt19937_64 rng;  // the generator behind random()
    // ---- end random numbers ----

    // ==== start-up, storage and frame loop (MainData/core/Startup.cpp, FrameLoop.cpp, Settings.cpp) ====
    platform::Runtime& stg;         // the runtime's stage and services
    Zozi* root_mc = nullptr;        // the host
    bool dummyMultiplayer() const;  // the host plays the simulated "MultiPlayer Game" (Match.cpp)
    bool has_ads = false;           // copy of the constructor argument; nothing depends on it
    bool is_android = false;        // platform flag
    bool is_kindle = false;         // platform flag
    bool final_build = false;       // release build; false turns on the debug overlays
    bool is_mac = false;            // runtime version begins with "MAC": no activation, doubled touches
    std::unique_ptr<platform::KeyValueStore> sso;  // the settings store; null when opening failed
    Number sso_lsmtm = -1;          // oldest unflushed write (or last failed flush), ms; -1 when none
    Number ltm = 0;                 // wall-clock time of the previous frame, ms (ctm and vfr are the world's)
    Number ccfr = 0;                // frames so far, up to 8; touches are ignored until 8
    bool rendering_paused = false;  // between deactivation and activation
    display::Renderer* renderer = nullptr;       // the GPU renderer (owned by the runtime)
    MyZoziPuttaMc* starfield = nullptr;          // the renderer's root container
    bool built_game = false;                     // rootCreated has finished
    std::function<void()> ready = [] {};         // called first in rootCreated
    std::function<void()> external_oef = [] {};  // called once per frame (phase 10)
    std::function<void()> showAd = [] {};        // called once, 1600 ms after the player's death

    void rootCreated();
    void oef();
    void advanceClock();  // phase 1: ctm, vfr, fr, vfrb, fr2, vfrb2, ccfr
    void worldStep();     // phases 17-19 offline: the controls, then the world's step with the match's rules
    void onStageActive();
    void onStageDeactivate();
    // "" when the store is missing, the key is absent, the value is false-like or anything fails.
    std::string getSo(const std::string& key);
    // Changes the store's in-memory copy; the disk sees it at the next flush. Never throws.
    void setSo(const std::string& key, const std::string& value);
    void flushSettings();         // phase 7: flushes once the oldest pending write is over 1000 ms old
    bool flushPendingSettings();  // flushes now if anything is pending; false when the flush failed
    // "control_mode" as stored: a text that is the decimal form of its own number, 1 to 3, gives that
    // number's whole part; anything else gives `fallback`.
    static Int controlModeFromText(const std::string& text, Int fallback);
    // ---- end start-up ----

    // ==== the world (world/World.h, the base of this class) ====
    // The records, tables and rules of the arena are the world's; their fields are reached here as
    // members. The world reports what its steps did (World's "reports"); the controller's versions of
    // the steps below run the world's rule and then give the view what it reported.
    Number next() override { return random(); }  // the world draws through random()

    // ---- motion and death (MainData/core/WorldSteps.cpp) ----
    void stepSnakes();                // phase 18: the world's step, then the player's death if it came
    bool stepSnake(MyZozi& sk);       // one snake's step, then the player's death if it came
    void applyDeathRule(MyZozi& sk);  // the world's rule; the player's death ends the match (endSinglePlayer)
    // The player's boost control: ignored in the skin chooser; in a match sets the snake's boost wish.
    void setAcceleration(bool on);
    void takeDeathReport();  // endSinglePlayer once for a reported death of the player

    // ---- food on screen (MainData/render/WorldDraw.cpp) ----
    // Settled pellets are drawn by the batch of their sector (`batch` of a food batch, made here when
    // the world reports a new one), appearing and flying ones by moving_food_batch.
    display::QuadBatch* moving_food_batch = nullptr;  // appearing and eaten pellets; refilled every frame
    bool has_moving_food = false;                     // moving_food_batch received a quad this frame
    bool any_regenerating = false;                    // refreshFoodBatches found a flagged batch
    std::vector<std::unique_ptr<display::QuadBatch>> food_quad_batches;  // owns the sector batches' quads
    void updateFood();          // phase 19: the world's food step, then its pellets drawn
    void drawFood();            // the pellets the food step reported, into their batches
    void clearFood();           // the world's food cleared, every batch emptied and hidden
    void refreshFoodBatches();  // redraw: rebuilds flagged batches, releases empty ones
    // Adds the image of colour cv, variant cv2 to `batch` at (x, y); nothing while the art is missing.
    void addFoodQuad(display::QuadBatch* batch, Int cv, Int cv2, Number x, Number y, Number alpha,
                     Number scale);

    // ---- the leaderboard on screen (MainData/render/WorldDraw.cpp) ----
    display::QuadBatch* highscore_batch = nullptr;  // the drawn top-ten rows (made with the HUD)
    void stepLeaderboard();      // phase 17: the world's step, then the rows when it updated the board
    void updateLeaderboard();    // the world's update, then the rows
    void drawLeaderboardRows();  // the top ten into highscore_batch
    // ---- end world ----

    // ==== match flow and game over (MainData/arena/Match.cpp) ====
    bool playing = false;                     // a match is on, until the fade after the player's death ends
    std::string my_nick;                      // the nickname of the current match
    Number dead_mtm = -1;                     // time of the player's death, ms; -1 while no return is pending
    bool want_ad = false;                     // the showAd hook is still to be called after the death
    Number jcfr = 0;                          // transition amount between the menu (0) and the game (1)
    bool whichAdd = false;                    // the network of the next game-over interstitial: true AdMob
    void pressStartButton(bool multiplayer);  // the click of "MultiPlayer Game" or "SinglePlayer Game"
    std::string matchNickname();  // the field's text for a match: placeholder and code word give ""
    bool isCodeWord(const std::string& text) const;  // the code word in any case
    void startMatch();           // world constants, the player's snake at the centre, 100 pellets
    void RestartZoziGame();      // empties the world and the match state
    void showGame();             // the menu starts to swell away
    void showMatchControls();    // the joystick and boost images of the control mode
    void endSinglePlayer();      // game over, in the frame the player's snake dies
    void readyMenuToReturn();    // the menu made visible at opacity 0, its buttons enabled
    void animateMatchStart();    // phase 13
    void animateReturnToMenu();  // phase 14
    void setMenuLook(Number scale, Number alpha);  // the menu layer and the nickname field together
    // drawText into `batch` when both exist (no text before the glyphs are built).
    void screenText(const std::string& text, display::QuadBatch* batch, Number x, Number y, Number size,
                    Int colour, Number alpha, Int align);
    // ---- end match ----

    // ==== texture atlas (MainData/render/Atlas.cpp) ====
    static constexpr Int sheet_size = 2048;  // sheets are sheet_size x sheet_size pixels
    static constexpr Int max_sheet = 9;      // the highest sheet number: at most ten sheets
    static constexpr Int sheet_gap = 8;      // pixels kept free between packed pictures
    // Sheet bitmaps by number: null (transparent) until finishTextures packs the sheet; released once
    // uploaded (a final build keeps none for the run: a lost GPU context draws them again).
    std::vector<std::shared_ptr<draw::Bitmap>> texture_sheets;
    std::vector<display::Texture>
        sprite_textures;                    // one mipmapped GPU texture per sheet, from finishTextures
    std::vector<TextureEntryPtr> textures;  // the entries of this pass, in order of preparation
    bool had_textures_before = false;       // finishTextures has run; a new pass clears the sheets
    struct SheetPreview {
        display::Texture texture;               // the sheet over a light red ground
        std::unique_ptr<display::Image> image;  // on the renderer's overlay at 1/8 scale
    };
    std::vector<SheetPreview> sheet_previews;  // shown by a non-final build after packing

    void checkSheetExistence(Int n);  // adds transparent sheets up to number n (n <= max_sheet)
    void startTextures();             // empties `textures`; the sheets stay
    // Hands `bm` to the atlas for sheet `sheet`; the entry gets its region at finishTextures.
    TextureEntryPtr prepareTexture(draw::Bitmap bm, Int sheet = 0);
    // Rasterizes a picture at `scale` inside a margin of one source pixel and prepares it.
    TextureEntryPtr prepareTextureFromClip(const draw::Drawable& clip, Number scale = 1, Int sheet = 0);
    void finishTextures();  // packs, copies, uploads every sheet and cuts the entries' regions
    void showSheetPreview();
    // A lost GPU context: the art is drawn again (drawArt, each picture into the entry it made the first
    // time) and copied to its places; the sheets are handed out one by one, then dropped.
    bool redrawing_sheets = false;  // drawArt runs again for the pixels only
    size_t redraw_next = 0;         // the entry the next picture goes to
    std::vector<std::shared_ptr<const draw::Bitmap>> redrawn_sheets;  // drawn, not yet taken by the renderer
    std::shared_ptr<const draw::Bitmap> redrawnSheet(Int s);
    std::vector<std::shared_ptr<const draw::Bitmap>> redrawSheets();
    // ---- end atlas ----

    // ==== generated art and layer tree (MainData/render/Art.cpp, ArtPixels.cpp, Layers.cpp) ====
    // Design units: the root is scaled by 1 / force_game_scale, so the screen is 480 units high. The
    // metrics follow the stage size each time the layout runs (updateScreenMetrics, called by resize).
    Number force_game_scale = 1;  // pixels to design units: 480 / stage height, set in rootCreated
    Number ww = 0, hh = 0;        // screen size in design units (hh is 480)
    Number mww = 0, mhh = 0;      // ceil(ww), ceil(hh): whole screen size in units
    Number mww2 = 0, mhh2 = 0;    // ceil(mww / 2), ceil(mhh / 2): the screen centre in units
    void updateScreenMetrics();   // ww .. mhh2 from the stage size and force_game_scale

    // The layer tree under the root, in drawing order (buildLayerTree). Every layer and batch made
    // here ignores touches; all of them live in art_objects for the whole run.
    display::Sprite* all_layer = nullptr;         // child of the root; its origin is the screen centre
    display::Sprite* gameholder_layer = nullptr;  // the zoomable world view; scaled by gsc
    display::Sprite* bg_layer = nullptr;          // background tiles
    display::Sprite* game_layer = nullptr;        // world coordinates, moved opposite the camera
    display::Sprite* food_layer = nullptr;        // one batch per sector with settled food
    // (moving_food_batch, game_layer's second child, is declared with the food pellets)
    display::QuadBatch* snake_batch = nullptr;      // labels, shadows, bodies, eyes, border band
    display::QuadBatch* snake_add_batch = nullptr;  // boost and death glows (additive)
    display::Sprite* stats_layer = nullptr;         // HUD
    display::Sprite* login_layer = nullptr;         // menu
    display::Sprite* skin_layer = nullptr;          // skin chooser controls; starts hidden
    display::Sprite* settings_layer = nullptr;      // settings panel; starts hidden
    display::QuadBatch* arrow_batch = nullptr;      // finger arrows
    display::QuadBatch* arrow_add_batch = nullptr;  // the finger arrows' highlight while boosting (additive)
    // (highscore_batch, the leaderboard rows in the HUD, is declared with the leaderboard)
    display::QuadBatch* length_batch = nullptr;      // the score line in the HUD (createImages)
    display::QuadBatch* final_text_batch = nullptr;  // the game-over lines on the menu (createImages)

    // Texture entries of the atlas, prepared by generateTextures in this order and finished by
    // finishTextures: all on sheet 0 except sfa_t and sfj_t (sheet 1).
    TextureEntryPtr logo_t;                            // TitleLogo at 0.9
    TextureEntryPtr changeskin_t;                      // SelectSnakeBtn at 1
    TextureEntryPtr playonline_t;                      // MultiplayerBtn at 0.4
    TextureEntryPtr playoffline_t;                     // SinglePlayerBtn at 0.35
    TextureEntryPtr settings_t;                        // settingsBtn at 0.6 on a 220 x 220 canvas
    TextureEntryPtr sbg_t;                             // settings backdrop colour, inset 4
    TextureEntryPtr sfa_t;                             // "Arrow Control" picture with caption (sheet 1)
    TextureEntryPtr sfj_t;                             // "Joystick Control" picture with caption (sheet 1)
    TextureEntryPtr arrow_t;                           // finger arrow
    TextureEntryPtr next_t;                            // skin chooser arrow
    TextureEntryPtr lbg_t;                             // menu backdrop gradient, inset 1
    TextureEntryPtr border_t;                          // world border colour, inset 2
    TextureEntryPtr ksmc_t;                            // body shadow ring
    std::vector<std::vector<TextureEntryPtr>> kmc_ts;  // body discs [colour 0..27][shade 0..6]
    std::vector<TextureEntryPtr> kmc_add_ts;           // glow discs by colour
    TextureEntryPtr eye_t;                             // eye disc
    TextureEntryPtr bgp_t;                             // background tile, inset 1
    TextureEntryPtr boost_t;                           // PowerBtn unscaled
    TextureEntryPtr joystick_bg_t;                     // joystick base disc
    TextureEntryPtr joystick_t;                        // joystick knob disc
    TextureEntryPtr myloc_t;                           // own-location dot

    // Background tile geometry: tiles are bgw x bgh apart (their textures overlap by 6 pixels).
    Number bgw = 256, bgh = 256;    // set to 599 x 519 with the tile
    Number bgw2 = 128, bgh2 = 128;  // int(bgw / 2), int(bgh / 2): 299 and 259

    // The food images of one colour: one size variant (index cv2 of a pellet, always 0).
    struct MyZoziRangudi {
        Int cs = 0;                             // the colour, 0xRRGGBB
        std::vector<TextureEntryPtr> textures;  // food disc per variant
        std::vector<display::Image*> imgs;      // one image per variant, pivot at its centre, additive
        std::vector<Number> fws, fhs;           // bitmap size per variant (70 x 70)
        std::vector<Number> fw2s, fh2s;         // half size per variant (35, 35): the pivot
    };
    std::vector<MyZoziRangudi> per_color_imgs;  // by colour index; empty until set-up

    // Images, made by createImages once the atlas is finished; one object serves every quad drawn
    // from it. Those not in a layer are only copied into batches.
    display::Image* logo_ii = nullptr;                  // the title, bottom centre at (0, -70) in login_layer
    display::Image* arrow_ii = nullptr;                 // finger arrow, for arrow_batch
    display::Image* arrow_add_ii = nullptr;             // finger arrow, additive, for arrow_add_batch
    display::Image* lbg_ii = nullptr;                   // menu backdrop, stretched by the layout
    display::Image* border_ii = nullptr;                // world border quad, pivot at its inner edge
    display::Image* eye_ii = nullptr;                   // eye whites and pupils
    display::Image* ksmc_ii = nullptr;                  // body shadow
    std::vector<std::vector<display::Image*>> kmc_iis;  // body discs [colour][shade]
    std::vector<display::Image*> kmc_add_iis;           // glow discs by colour, additive
    display::Image* myloc_ii = nullptr;                 // own-location dot; hidden and parked until placed
    display::Image* boost_ii = nullptr;                 // the boost button
    display::Image* joystick_bg_ii = nullptr;           // the joystick base
    display::Image* joystick_ii = nullptr;              // the joystick knob
    display::Image* sbg_ii = nullptr;                   // settings backdrop, stretched by the layout
    display::Image* sfa_ii = nullptr;                   // "Arrow Control" choice
    display::Image* sfj_ii = nullptr;                   // "Joystick Control" choice

    // Direction and distance of short vectors, index yy * 256 + xx: at2lt is atan2(yy - 128, xx - 128),
    // dist16t the length of ((xx + 0.5) / 16, (yy + 0.5) / 16). 65536 entries each once built.
    std::vector<Number> at2lt, dist16t;

    std::vector<std::unique_ptr<display::DisplayObject>> art_objects;  // owns every layer, batch, image above

    void buildLayerTree();    // rootCreated, after the root is scaled
    void generateTextures();  // rootCreated, between startTextures and the glyphs
    void drawArt();           // generateTextures, then buildGlyphs: every picture of the atlas
    // rootCreated, after finishTextures: every image, the HUD and menu batches, the lookup tables.
    void createImages();
    // sbg_ii, sfa_ii and sfj_ii at the bottom of settings_layer, alphas from control_mode. The settings
    // panel may make them first (it needs them for its mode buttons); createImages makes them if not.
    void createSettingsPanelImages();
    void buildDirectionTables();  // at2lt, dist16t
    // ---- end art ----

    // ==== frame renderer (MainData/render/Redraw.cpp, ViewRects.cpp, Segments.cpp, SnakeDraw.cpp,
    //      Background.cpp) ====
    // redraw runs last in a frame with vfr = 0: every easing below moves a fixed step per call.
    std::vector<MyZoziIllu> segs;        // segment pool shared by all snakes; grows on demand, never shrinks
    Int sgc = 0;                         // records in segs
    Int sgp = 0;                         // segments laid out for the snake being drawn
    Number dgsc = 0.7;                   // target zoom
    Number view_xx = 0, view_yy = 0;     // camera: the world point at the screen centre
    Number lvx = 0, lvy = 0;             // camera before its last move
    Number view_ang = 0, view_dist = 0;  // direction and distance of the camera from the centre
    Number bgx = 0, bgy = 0;             // background offset, kept within half a tile of 0
    Number bpx1 = 0, bpy1 = 0, bpx2 = 0, bpy2 = 0;  // body view rectangle
    Number fpx1 = 0, fpy1 = 0, fpx2 = 0, fpy2 = 0;  // food view rectangle
    // (spx1 .. spy2, the snake view rectangle far bots are culled outside, and wumsts, the score
    // line's redraw flag, are the world's)
    std::vector<std::unique_ptr<display::Image>> bgs;  // the background tiles in bg_layer, column by column
    display::SubTexture bgp_tex;  // the background tile: bgp_t's region, set by createImages
    Number locu_mtm = 0;          // last move of the own-location dot, ms
    std::string score_text;       // scratch text of the score line

    void moveOwnLocationDot();  // phase 15, while the player's snake exists: at most once a second
    void redraw();              // phase 20, with vfr = vfrb = 0
    void grsz();                // gameholder_layer takes the zoom gsc
    // redraw, first (only while the player's snake exists): zoom, camera, background scroll, view
    // rectangles, food batch visibility.
    void updateViewRects();
    void drawFingerArrows();           // redraw: one arrow per finger, or drops them with the snake gone
    void drawSnakeLabels();            // redraw, first snake pass: iiv of every snake, name labels
    void layoutSegments(MyZozi& sk);   // sk's segments into segs[0 .. sgp-1]; eases sk.sep
    void drawSnake(const MyZozi& sk);  // the laid-out segments: shadows, body, glows, eyes
    void drawBorder();                 // the border band, within 4000 units of the border circle
    void drawScoreLine();              // when asked for (wumsts) and a rank exists
    void layoutBackgroundGrid();       // the layout: enough tiles for zoom 0.3, centred, flattened
    bool inBodyView(Number x, Number y) const;      // inside the body view rectangle, edges included
    Number stepAngle(Number dx, Number dy) const;   // direction of a step, through at2lt when short
    Number stepLength(Number dx, Number dy) const;  // length of a step, through dist16t when short
    static Number zoomTarget(Int sct);              // 0.7 up to 20 points, towards 0.35 for long snakes
    static Number deathGlow(Number dead_amt);       // opacity factor F of the death glow
    // The 41 quads of the border band around the camera's direction: world position and rotation.
    struct BorderQuad {
        Number x = 0, y = 0, ang = 0;
    };
    static constexpr Int kBorderQuads = 41;
    std::array<BorderQuad, kBorderQuads> borderQuads() const;
    bool borderInView() const;  // the camera is within 4000 units of the border circle
    Number borderBandRadius() const;

    // ---- end renderer ----

    // ==== bitmap text (MainData/render/Text.cpp) ====
    std::vector<Myubussperu> chars = std::vector<Myubussperu>(256);  // glyphs by character code, 32..126
    Number chsz = 52;                                                // size every glyph is rendered at
    Number chars_lh = 0;  // line height at size chsz, measured at build

    void buildGlyphs();        // rootCreated, the last textures before finishTextures
    void createGlyphImages();  // rootCreated, after finishTextures: the `ii` of every glyph
    // What drawText drew, in the batch's units.
    struct TextSize {
        Number w = 0;  // the drawn width: the advances of the glyphs drawn
        Number h = 0;  // the line height at the drawn size
    };
    // Appends `text` as one line of glyph quads to `batch` (never clears it; a null batch only
    // measures). (x, y): the top of the line at its left edge (align 0), centre (1) or right edge (2);
    // colour 0xRRGGBB; drawing stops at the first glyph that brings the pen to `maxWidth`. Characters
    // outside 32..126 are skipped.
    TextSize drawText(const std::string& text, display::QuadBatch* batch, Number x, Number y,
                      Number size = 12, Int colour = 0, Number alpha = 1, Int align = 0,
                      Number maxWidth = 2147483647);
    // ---- end text ----

    // ==== touch controls (MainData/ui/Controls.cpp) ====
    // Touch positions turn into virtual units at once (pixels x force_game_scale, doubled first on a
    // Mac test run); steering points are measured from the screen centre (mww2, mhh2).
    Int control_mode = 2;           // 1 follow, 2 arrow, 3 joystick; read from "control_mode" in rootCreated
    bool flipped_controls = false;  // controls mirrored; "flipped_controls" is "yes"
    Number xm = 0, ym = 0;          // the steering point, from the screen centre
    Number lsxm = 0, lsym = 0;      // the steering point last turned into a heading
    bool steer_pending = false;     // a touch began steering since: turn it into a heading anyway
    Number twang = 0;               // heading chosen by the arrow control, radians
    std::vector<std::unique_ptr<MyZoziVelu>> fingers;  // live and fading fingers in 0 .. finger_count-1;
                                                       // records beyond are kept for reuse
    Int finger_count = 0;                              // used entries of fingers
    MyZoziVelu* cur_finger = nullptr;                  // the most recently made finger
    bool had_fingers = false;                // arrows were drawn and must be cleared once no finger is left
    bool boosting = false;                   // the boost button is held
    int32_t boost_touch_id = -1;             // the touch holding the boost button; -1 none
    Number boost_a = 0;                      // opacity of the boost button image
    bool control_touch_down = false;         // a touch is steering (modes 1 and 3)
    int32_t control_touch_id = -1;           // the steering touch; -1 none
    std::vector<TouchRegion> touch_regions;  // hit areas of the enabled buttons, in order of registration
    Number bsx = 0, bsy = 0;                 // centre of the boost button, from the screen centre
    Number jsx = 0, jsy = 0;                 // centre of the joystick, from the screen centre
    Number mmx = 0, mmy = 0;                 // map corner from which the HUD places the own-location dot
    // Desktop play: the space bar and the right mouse button hold the boost as a touch on the boost
    // button would; they take these touch ids, which no real touch has.
    static constexpr int32_t kSpaceBoostId = -2;
    static constexpr int32_t kRightButtonBoostId = -3;

    void startTouch(const platform::TouchEvent& e);
    void trackTouch(const platform::TouchEvent& e);
    void endTouch(const platform::TouchEvent& e);
    void boostKey(int32_t id, bool down);                  // a desktop boost control went down or up
    void setTouchRegion(MyZoziBtn* tgo, const UiRect& r);  // replaces tgo's rectangle or appends a region
    void clearTouchRegion(MyZoziBtn* tgo);                 // removes every region of tgo
    void repositionControls();      // boost button, joystick and map corner for this screen
    void clearPlayerInput();        // the match reset's part: no boost, no steering touch, no fingers
    void updateBoostButtonAlpha();  // phase 2
    void updateFingerBoostFlag();   // phase 3 (checks for the player's snake and a current finger)
    void updateFingerMarkers();     // phase 4
    void pointerToHeading();        // phase 17, first
    // ---- end controls ----

    // ==== desktop controls and pause (MainData/ui/DesktopControls.cpp, Pause.cpp) ====
    // A mouse steers by hovering: the heading from the screen centre to the pointer, with the follow
    // mode's dead zone; a game controller's left stick steers the same way. The keys turn at the
    // snake's own turn rate. The mouse's buttons, the space bar, Up and W, and a controller's A and
    // right trigger hold the boost as a touch on the boost button would.
    static constexpr int32_t kLeftButtonBoostId = -4;
    static constexpr int32_t kUpKeyBoostId = -5;
    static constexpr int32_t kPadBoostId = -6;
    static constexpr Number kStickReach = 100;      // a stick pushed fully: a pointer this far out
    static constexpr Number kStickDeadZone = 0.25;  // a stick nearer its rest steers nothing
    enum class InputDevice { Touch, Mouse, Keys, Pad };
    bool pointer_steering = false;  // the steering point is the hovering pointer's or the stick's
    Int turn_left_keys = 0;         // held keys turning left (bits: Left, A)
    Int turn_right_keys = 0;        // held keys turning right (bits: Right, D)
    bool key_turning = false;       // the keys turned the snake in the last world step
    Int up_boost_keys = 0;          // held boost keys (bits: Up, W)
    Int pad_boost_buttons = 0;      // held pad boost controls (bits: A, right trigger)
    Number pad_x = 0, pad_y = 0;    // the left stick, -1 to 1
    InputDevice input_device = InputDevice::Touch;  // what the player used last (a touch before any)
    bool boost_wanted = false;  // the mode has the boost button: shown while input_device is Touch
    display::Sprite* pause_layer = nullptr;        // over everything: the hint and the paused card
    display::QuadBatch* hint_batch = nullptr;      // the first match's line on how to play
    Number hint_mtm = -1;                          // when the hint was shown; -1 none
    bool hint_given = false;                       // shown in this run (also when nothing is stored)
    InputDevice hint_device = InputDevice::Touch;  // the device the hint speaks of
    display::Image* pause_dim_ii = nullptr;        // darkens the world while paused
    MyZoziBtn pausebtn;                            // the "Paused" card; a tap resumes
    bool paused = false;                           // a single-player match stands still
    Number paused_ms = 0;  // wall-clock time spent paused; the game's clock (ctm) leaves it out

    void hoverPointer(const platform::TouchEvent& e);  // the mouse moved with no button held
    void mouseButtonEvent(const platform::MouseButtonEvent& e);
    void keyEvent(const platform::KeyEvent& e);  // the stage's keys not taken by a text field
    void padEvent(const platform::PadEvent& e);
    void turnByKeys();      // phase 17, after pointerToHeading
    void buildPauseCard();  // rootCreated: the hint batch, the dim and the card
    bool canPause() const;  // a live single-player match
    void setPaused(bool on);
    void placePauseCard();      // the dim over the whole screen, the card above the centre
    void pausedFrame();         // a frame while paused: the clock keeps step, the world stands
    void showControlsHint();    // startMatch: once per install, the first match
    void updateControlsHint();  // each frame: the hint's text for the device, and its fade
    std::string controlsHintText(InputDevice d) const;
    void drawControlsHint();          // the hint's line for hint_device into its batch
    bool playerInputLive() const;     // the player's snake takes steering and boost from the controls
    void showBoostButtonForDevice();  // the boost button, when the mode has it, only for fingers
    // ---- end desktop controls ----

    // ==== buttons (MainData/ui/Buttons.cpp) ====
    std::vector<MyZoziBtn*> btns;       // every button, in the order of creation
    std::vector<MyZoziBtn*> down_btns;  // buttons whose press animation runs
    // Registers a button whose maker has set ii, layer and touch_padding and put ii into the layer.
    void makeBtn(MyZoziBtn& b);
    // A text button: a rounded panel with a gradient, drawn at start-up, and a bitmap-text label.
    void makeTextBtn(MyZoziBtn& b, display::Sprite* layer, const std::string& label,
                     Int label_colour = 0xFFFFFF, Number label_size = 21, Int top_colour = 0x76DCA1,
                     Int bottom_colour = 0x387155, Number height = 52, Number padding = 35,
                     Number label_shift = 0);
    // The bounds of a button's image in virtual screen units, from the screen's top-left corner.
    UiRect screenBounds(const display::DisplayObject& o) const;
    void shadePressedButtons();  // phase 11
    // ---- end buttons ----

    // ==== menus, settings and skin chooser (MainData/ui/Menus.cpp) ====
    // Positions are from the screen centre in design units; the nickname field lives on the runtime's
    // native overlay, in pixels.
    static constexpr const char* kNickPlaceholder = "Enter Your Name";
    static constexpr const char* kNicknameKey = "nickname";  // settings key: the name offered at start
    // Width in design units of the 16:9 screen the layout was drawn for; controls near an edge keep
    // the distance from it that they have there.
    static constexpr Number kWideScreenUnits = 854;
    std::unique_ptr<platform::OverlayGroup> nick_input_mc;  // the pill and the field, centred on the pill
    std::unique_ptr<platform::OverlayPicture> nick_pill;    // the white pill with its shadow
    std::unique_ptr<platform::TextField> nick_tf;           // the nickname field
    Number nick_w = 200, nick_h = 50;                       // the pill's straight middle part and its height
    std::string code_word;  // typed as a nickname (any case) it unlocks skin 42; from the settings
    MyZoziBtn playbtn, offlinebtn, skinbtn, settingsbtn;  // MultiPlayer, SinglePlayer, skin, settings
    MyZoziBtn sfabtn, sfjbtn, settingsokbtn;              // arrow choice, joystick choice, " CONTINUE "
    MyZoziBtn prevskinbtn, nextskinbtn, skinokbtn;        // previous skin, next skin, " SELECT "
    display::QuadBatch* skin_number_batch = nullptr;      // the chooser's "Skin N" above the preview
    bool settings_shown = false;                          // the settings panel is open
    bool hiding_settings = false;                         // the settings panel is fading out
    Number stgsa = 0;                                     // settings panel opacity, 0 to 1
    bool choosing_skin = false;                           // the skin chooser is open
    bool ending_skin = false;                             // the skin chooser is fading out
    Number cska = 0;                                      // skin layer opacity, 0 to 1

    void buildNicknameField();   // constructor: the pill, the field, the code word
    void buildSettingsPanel();   // rootCreated: backdrop and the two mode buttons
    void createButtons();        // rootCreated: start buttons, chooser and settings buttons
    void attachNicknameField();  // rootCreated: puts the nickname field on the native overlay
    void resize();               // lays out the screen; rootCreated calls it twice
    void onStageResize();        // the window or page changed size: new design scale, new layout
    void nick_focus();           // the placeholder makes way for typing
    void nick_unfocus();         // an empty field shows the placeholder again
    void storeNickname(const std::string& text);  // under kNicknameKey, unless placeholder or code word
    std::string storedNickname();                 // the stored name, as the field could hold it; "" when none
    void openSettings();                          // the settings button
    void chooseControlMode(Int mode);             // the arrow (2) or joystick (3) picture, stored at once
    void closeSettings();                         // " CONTINUE "
    void openSkinChooser();                       // the skin button: the preview snake swims
    void stepSkin(Int delta);                     // previous (-1) and next (+1), wrapping over 0..max_skin_cv
    // " SELECT ": stores the skin, the menu returns; with store false (Esc) the stored skin stays.
    void selectSkin(bool store = true);
    void drawSkinNumber();           // the preview's skin number into skin_number_batch
    void updateSkinChooserFade();    // phase 5
    void updateSettingsPanelFade();  // phase 6
    void animateSkinPreview();       // phase 9, while choosing_skin
    void cutNickname();              // phase 12
    // ---- end menus ----

    // ==== the online match (MainData/online/OnlineWorld.cpp, OnlineMatch.cpp) ====
    // "MultiPlayer Game" with an arena server configured joins it: the world drawn is the server's,
    // rebuilt every frame from its snapshots as the game's own records, and the match section of the
    // frame (phases 17 and 18) gives way to stepOnline. Without a server everything is as before.
    std::unique_ptr<OnlineMatch> online;         // the connection; kept after its end until the next match
    std::map<uint32_t, SnakePtr> online_snakes;  // the drawn snakes by their arena id
    std::map<uint32_t, FoodPtr> online_pellets;  // the drawn pellets by their arena id
    std::string online_message;                  // the last connection message shown; "" none
    Number online_mtm = -1;                      // platform time of the last online step, ms; -1 none
    Int online_others = 0;                       // other snakes drawn this frame
    uint32_t remote_id = 0;                      // the nearest other snake drawn this frame; 0 none
    Number remote_x = 0, remote_y = 0;           // its drawn head
    std::vector<uint32_t> online_scratch;        // scratch: ids that left the drawn world
    // A lobby's address (http:// or https://) in place of an arena's: "MultiPlayer Game" asks it for
    // an arena first (MainData/online/LobbyJoin.h), and after a death asks it for the day's board.
    std::unique_ptr<LobbyJoin> lobby;            // the lookup of this match's arena; null: none
    std::unique_ptr<DayBoardFetch> day_fetch;    // the day's board asked for after an online death
    Int day_best = -1;                           // the day's best across arenas at the last death; -1 unknown
    Int day_place = 0;                           // the player's place on the day's board then, 1-10; 0 none
    std::unique_ptr<Prediction> own_prediction;  // the player's snake ahead of the snapshots

    // The arena "MultiPlayer Game" joins: the host's arena_server, else multiplayer.server shipped in
    // config/services.json; "" for none.
    std::string arenaServer();
    bool onlineOffered();        // a server is set and the runtime has sockets (and requests, for a lobby)
    bool onlineMatchOn() const;  // the drawn world is an arena's (welcomed, until the match is over)
    void joinArena();            // the start of an online match: the socket, the Hello; the menu waits
    void stepOnline();           // phases 17 and 18 of a frame with an online connection
    bool stepLobby();            // the lobby's lookup, then its arena joined; false while there is none
    void stepDayBoard();         // the day's board, once it has come
    void beginOnlineMatch();     // the Welcome: the arena's constants, the match under way
    void endOnlineMatch();       // the connection ended: the message, then the menu or game over
    void closeOnline();          // the world is reset: the connection closes, its records go
    void takePassedPellets(const net::Snapshot& s);  // pellets of a snapshot the drawn moment reached
    void drawOnlineSnakes();  // the snakes at the drawn moment, interpolated, as records
    void drawOnlineBoard();   // the server's top ten into highscore_batch
    Int playerScore() const;  // the score shown: the server's online, the snake's own otherwise

    // The online match's cards and HUD lines (MainData/ui/OnlineCards.cpp): the game-over card with
    // the story of the life while the camera follows the killer, the "Leave match?" card, the notice
    // of a stalled line, and the kills, players and round trip under the score.
    display::Sprite* online_card_layer = nullptr;       // in pause_layer: the panel, its text, its buttons
    display::Image* online_panel_ii = nullptr;          // the card's dark panel
    display::QuadBatch* online_card_batch = nullptr;    // the card's lines
    display::QuadBatch* online_notice_batch = nullptr;  // "Waiting for the server..."
    MyZoziBtn againbtn;                                 // the game-over card's "Play Again"
    MyZoziBtn leavebtn, staybtn;                        // the leave card's two answers
    std::vector<std::string> online_card_lines;         // the card's lines as drawn, top first
    bool leave_card = false;                            // the "Leave match?" card is up
    bool death_card = false;                            // the game-over card is up
    SnakePtr watch_snake;          // the snake the camera follows after a death; null: own
    Int online_kills = 0;          // the player's kills, from the boards
    void buildOnlineCards();       // rootCreated, after the pause card
    void showDeathCard();          // the player died online: the card, its lines, Play Again
    void setLeaveCard(bool on);    // Esc or P online
    void leaveOnlineMatch();       // the leave card's "Leave": a normal close, the menu
    void playOnlineAgain();        // "Play Again": a new connection, the menu stays away
    void hideOnlineCards();        // both cards and the notice go
    void updateOnlineCards();      // each online frame: the notice, the card's time, the camera
    void drawOnlineHud();          // the lines under the score, into length_batch
    bool onlineKeyPressed();       // Esc, P or Start online: the leave card; false when not online
    void placeOnlineCards();       // the panel and the buttons for the screen's size
    bool onlineCardHolds() const;  // the game-over card is up: the menu waits for its time
    void drawOnlineName(const MyZozi& sk, Number x, Number y);  // a name that reads on the dark floor
    // ---- end online ----

    // ==== sound (MainData/sound/GameSound.cpp) ====
    // Made in rootCreated with the textures (null before): the sounds, volume and mute, the mute button.
    // Last of the fields, so it goes first, while what it points into still exists.
    std::unique_ptr<GameSound> sound;
    // ---- end sound ----
};

}  // namespace zozi
