#pragma once
// MyZoziPutta: the game controller. It holds all game state in public fields, grouped below by
// subsystem with one comment per field; its member functions live in one .cpp per concern under
// MainData/*/ (the header is the map, each file one room). Everything runs on the one game thread.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MainData/core/Records.h"
#include "MainData/render/RenderRecords.h"
#include "MainData/render/TextureEntry.h"
#include "MainData/ui/UiRecords.h"
#include "platform/display/QuadBatch.h"
#include "platform/runtime/Runtime.h"

class Zozi;

namespace zozi {

// The renderer's root container; no behaviour of its own.
using MyZoziPuttaMc = display::Sprite;

class MyZoziPutta {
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
    platform::Runtime& stg;       // the runtime's stage and services
    Zozi* root_mc = nullptr;      // the host
    bool has_ads = false;         // copy of the constructor argument; nothing depends on it
    bool is_android = false;      // platform flag
    bool is_kindle = false;       // platform flag
    bool final_build = false;     // release build; false turns on the debug overlays
    bool is_ios = false;          // neither android nor kindle: skin 42 shows as skin 2
    bool is_mac = false;          // runtime version begins with "MAC": no activation, doubled touches
    std::unique_ptr<platform::KeyValueStore> sso;  // the settings store; null when opening failed
    Number sso_lsmtm = -1;        // oldest unflushed write (or last failed flush), ms; -1 when none
    Number ctm = 0;               // wall-clock time of this frame, ms
    Number ltm = 0;               // wall-clock time of the previous frame, ms
    Number vfr = 0;               // this frame's length in frame units
    Number fr = 0, lfr = 0;       // running sum of vfr, and its value before this frame
    Int vfrb = 0;                 // whole units crossed by fr this frame
    Number fr2 = 0, lfr2 = 0;     // running sum of 2*vfr, and its previous value
    Int vfrb2 = 0;                // whole units crossed by fr2 this frame
    Number ccfr = 0;              // frames so far, up to 8; touches are ignored until 8
    bool rendering_paused = false;  // between deactivation and activation
    display::Renderer* renderer = nullptr;  // the GPU renderer (owned by the runtime)
    MyZoziPuttaMc* starfield = nullptr;     // the renderer's root container
    bool built_game = false;      // rootCreated has finished
    std::function<void()> ready = [] {};         // called first in rootCreated
    std::function<void()> external_oef = [] {};  // called once per frame (phase 10)
    std::function<void()> showAd = [] {};        // called once, 1600 ms after the player's death

    void rootCreated();
    void oef();
    void advanceClock();  // phase 1: ctm, vfr, fr, vfrb, fr2, vfrb2, ccfr
    void countFrameUnits(Number units);  // a frame of `units`: vfr, fr, vfrb, fr2, vfrb2
    void matchStep();     // phase 17: the match section, in its order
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

    // ==== world records and lookup tables (MainData/core/World.cpp) ====
    std::vector<SnakePtr> snakes;           // all snakes, newest at the front
    SnakePtr snake;                         // the player's snake (or the preview snake)
    std::map<std::string, SnakePtr> os;     // snakes by "s" + id
    std::vector<FoodPtr> foods;             // pellets in slots 0 to foods_cm1
    Int foods_cm1 = -1;                     // index of the last pellet
    MyZoziMarDone points_dp;                // pool of free body points
    std::vector<std::unique_ptr<MyBusstems>> food_batches;  // every food batch ever made

    Number grd = 16384;         // world radius; the centre is at (grd, grd)
    Number grd98 = 0.98 * 16384;  // the border circle
    Int sector_size = 480;      // side of a food sector
    Number msl = 42;            // distance between body points
    Number bsep = 8.5;          // drawing spacing of body segments at scale 1
    Number spangdv = 4.8;       // speed at which the speed's turn factor reaches 1
    Number nsp1 = 4.25;         // base speed
    Number nsp2 = 0.5;          // speed added per unit of scale
    Number nsp3 = 12;           // boost speed
    Number mamu = 0.033;        // turn rate per frame unit
    Number cst = 0.43;          // body tightening factor
    Int max_skin_cv = 39;       // highest ordinary skin number
    Number gsc = 1.01;          // view zoom; 1.01 at a match start snaps it to its target
    Number mscps = 0;           // size of the growth tables

    static constexpr Number pih = 1.5707963267948966;       // pi/2
    static constexpr Number pi2 = 6.283185307179586;        // 2 pi
    static constexpr Number pm2 = 65536 / 6.283185307179586;  // angle to table index
    static constexpr Number plm = 6.283185307179586 / 65536;  // table index to angle
    static constexpr Int lfc = 128;  // length ramp entries
    static constexpr Int rfc = 42;   // chl ramp entries
    static constexpr Int hfc = 92;   // point easing ramp entries
    std::vector<Number> angx, angy;  // 65536 entries: cos and sin of index * plm
    std::vector<Number> lfas;        // length ramp
    std::vector<Number> rfas;        // chl ramp
    std::vector<Number> hfas;        // point easing ramp

    // Creates and registers a snake (front of `snakes`, `os`["s" + id]). With `body`, the snake takes
    // its points (the vector is moved from); callers then set eang, wang, sp, spang, fam, scale and snl.
    SnakePtr newSnake(Int id, Number xx, Number yy, Int skin, Number ang, PointList* body = nullptr);
    // A body point at (xx, yy) laid (ebx, eby) after the previous one: from the pool when it has one
    // (its easing vectors keep their room), else new; every other field is reset.
    PointPtr takePoint(Number xx, Number yy, Number ebx, Number eby);
    void fillAngleTables();  // angx, angy
    void buildRamps();       // lfas, rfas, hfas
    // ---- end world ----

    // ==== growth, length and score (MainData/core/Growth.cpp) ====
    // A snake's size is `sct` live points plus `fam` mass toward the next one. Every table read below
    // clamps its index into the table, so no game state can read past it.
    std::vector<Number> fmlts;  // growth factor at length i; mscps + 1 + 2048 entries once built
    std::vector<Number> fpsls;  // food needed to reach length i (running sum of 1 / fmlts)
    Number final_score = 0;     // score of the player's last match

    // Where applySnakeScale is called from: the drawing spacing starts at its target for a snake that
    // is just being made; the skin chooser's preview keeps scale 1 whatever its length.
    enum class ScaleSite { Plain, Start, Preview };

    // Rebuilds both tables for size n (a length of 1 or more) unless n is the current size.
    void setMscps(Number n);
    // Size-dependent fields from sct: sc, sc13, lsz, scang, normal_speed, ssp, fsp, wsep (and sep
    // for Start and Preview). Never touches sp.
    void applySnakeScale(MyZozi& sk, ScaleSite site = ScaleSite::Plain);
    // tl from sct and fam; in view, spreads the change over the length ring so cfl glides. Asks for a
    // new score line when sk is the player's snake.
    void snl(MyZozi& sk);
    // fmlts at the ledger's index int(sct + fam), kept within 0 .. mscps - 1.
    Number massFactor(const MyZozi& sk) const;
    // Eating a pellet of size z: adds its mass, then snl.
    void feedSnake(MyZozi& sk, Number z);
    // The cost of one boost tick (the pellet is the caller's): pays mass, gives up at most one point
    // when the mass runs out, or ends the boost of a two-point snake; then snl.
    void payBoost(MyZozi& sk);
    // The mass side of laying a point: with a whole unit of mass the snake grows (true is returned),
    // otherwise its oldest live point starts dying. The caller appends the new point.
    bool layMass(MyZozi& sk);
    // The oldest live point (the first not dying) starts dying; sct is the caller's.
    void startOldestDying(MyZozi& sk);
    // The score of a length of s points and f mass before truncation, and truncated toward zero.
    Number scoreValue(Int s, Number f) const;
    Int scoreOf(Int s, Number f) const;
    // ---- end growth ----

    // ==== snake motion (MainData/core/Motion.cpp) ====
    void fadePlayerName();       // phase 16, while the player's snake exists
    void rampSpeeds();           // phase 17, last: the boost speed ramp of every snake
    void rampSpeed(MyZozi& sk);  // one snake's boost ramp: acceleration_amount, sp, spang
    void stepSnakes();           // phase 18: the per-snake step, from the last snake to the first
    // One snake's step for this frame (vfr, vfrb, vfrb2). True when a dead snake has faded out and
    // must leave `snakes`; the caller removes it.
    bool stepSnake(MyZozi& sk);
    // The player's boost control: ignored in the skin chooser; in a match sets the snake's boost wish.
    void setAcceleration(bool on);
    // ---- end motion ----

    // ==== food pellets (MainData/arena/Food.cpp) ====
    // Pellets live in `foods` (slots 0 to foods_cm1); settled ones are drawn by the batch of their
    // sector (`food_batches`, recycled, never freed), appearing and flying ones by moving_food_batch.
    display::QuadBatch* moving_food_batch = nullptr;  // appearing and eaten pellets; refilled every frame
    bool has_moving_food = false;   // moving_food_batch received a quad this frame
    bool any_regenerating = false;  // refreshFoodBatches found a flagged batch
    std::vector<std::unique_ptr<display::QuadBatch>> food_quad_batches;  // owns the sector batches' quads

    // A new pellet at (x, y) of size `size` (2 to 16.5), appended to `foods`; fast pellets (dropped by
    // snakes) appear twice as quickly. The caller sets the sector next (setFoodSector).
    FoodPtr newFood(Number x, Number y, Number size, bool fast, Int colour);
    void setFoodSector(Mydtem& p);      // sx, sy from the position
    void spawnFood();                   // phase 17: one chance to place a pellet near the player's head
    void cullFarFood();                 // world tick: drops pellets 1600 units or more from the head
    void markFoodEaten(Mydtem& p, const SnakePtr& sk);  // p starts flying into sk
    void detachFoodBatch(Mydtem& p);    // p leaves its sector batch, which is flagged for rebuilding
    void removeFood(Int slot);          // the last pellet moves into the slot
    void updateFood();                  // phase 19: appearing, the eaten flight, settling
    void assignFoodBatch(Mydtem& p);    // a settled pellet joins the batch of its sector
    void keyFoodBatch(MyBusstems& b, Int sx, Int sy);  // a batch serves sector (sx, sy) from now on
    void refreshFoodBatches();          // redraw: rebuilds flagged batches, releases empty ones
    void clearFood();                   // the food part of a world reset: every pellet gone, every batch free
    Int foodImageCount(Int cv) const;   // pellet images of colour cv (1 until the art exists)
    // Adds p's image to `batch` at (x, y); nothing while the art is missing.
    void addFoodQuad(display::QuadBatch* batch, const Mydtem& p, Number x, Number y, Number alpha, Number scale);
    // ---- end food ----

    // ==== arena population and leaderboard (MainData/arena/Population.cpp) ====
    struct FakeEntry {    // one row of the simulated leaderboard
        std::string n;    // name
        Number v = 0;     // value: a length (sct + fam), 75 to 325 for simulated players
    };
    std::vector<std::string> fake_names;  // names for bots; the 50 on the board are taken out
    std::vector<std::unique_ptr<FakeEntry>> fake_top;  // 50 simulated entries and fake_me, ascending by v
    FakeEntry* fake_me = nullptr;         // the player's own entry, an element of fake_top
    Int snake_count = 0;                  // simulated players online, drifting within 470 to 530
    Int rank = 0;                         // the player's simulated rank
    Number last_fake_snake_creation_tm = 0;  // time of the last bot spawn attempt, ms
    Number lcfsbtm = 0;                   // time of the last bot cull, ms
    Number lfhsutm = 0;                   // time of the last leaderboard step, ms
    display::QuadBatch* highscore_batch = nullptr;  // the drawn top-ten rows (made with the HUD)
    PointList spawn_pts;                  // scratch body of the bot being spawned
    std::string spawn_key;                // scratch "s" + id key

    void buildFakeLeaderboard();  // constructor: fake_names, fake_top, fake_me
    void cullFarBots();           // phase 17, on its own 1000 ms timer: bots with no point in view go
    void stepLeaderboard();       // phase 17, on its own 1500 ms timer: updateLeaderboard
    void updateLeaderboard();     // drift, the player's value, sorting, rank, the top ten
    void drawLeaderboardRows();   // the top ten into highscore_batch
    Int fakeScore(Number v) const;  // the score a board value shows
    void maybeSpawnBot();         // world tick: one spawn attempt when under 15 snakes and 700 ms passed
    bool spawnBot();              // one attempt 1200 units from the player; false when abandoned
    // ---- end population ----

    // ==== bot behaviour, collisions and death (MainData/arena/Bots.cpp) ====
    Number lspfmtm = 0;                  // time of the last world tick, ms
    Number allow_violence_after_tm = 0;  // earliest time any bot may turn violent, ms
    Number d3 = 0;                       // eating pre-filter: half side of the square around the mouth
    Number dcsc = 0;                     // eating reach: squared radius around the mouth
    Number mxd = 0;                      // collision pre-filter distance of the pair being tested
    void worldTick();  // phase 17, every 100 ms: far food, eating, boost ticks, spawn, steering
    void eatNearbyFood(const SnakePtr& sk);  // world tick: pellets within reach of the mouth fly into it
    void boostTick(MyZozi& sk);          // world tick: a boosting snake drops a pellet and pays
    void steerBot(MyZozi& sk);           // world tick: threat, side, target, moods, wanted heading
    // Per-snake step, in a match, right after the head moved: the tip's path this frame runs from
    // (px, py) to (tx, ty), already stored in ltipx, ltipy, tested against the bodies of the other
    // living snakes. Sets `collided` and lays the remains on a hit; the test ends at the first hit.
    void checkCollision(MyZozi& sk, Number px, Number py, Number tx, Number ty);
    void layRemains(MyZozi& sk);              // two size-16 pellets per live point
    bool insideWorld(Number x, Number y) const;  // strictly inside the disc of radius grd98: where pellets may go
    // Per-snake step, right after checkCollision, only when sk has collided or its head is farther
    // than grd98 from the centre: the snake dies (dead, id -1234, out of os; the player's ends the match).
    void applyDeathRule(MyZozi& sk);
    const std::string& snakeKey(Int id);      // "s" + id in a reused buffer
    // A bot eating the pellet it hunts and that pellet hold each other. Declared after the world's
    // lists, this goes before them when the controller does, and unties such pairs first.
    struct ArenaTeardown {
        MyZoziPutta* c;
        ~ArenaTeardown();
    };
    ArenaTeardown arena_teardown{this};
    // ---- end bots ----

    // ==== match flow and game over (MainData/arena/Match.cpp) ====
    bool single_player = false;  // the match simulation runs (frames count 1.3 times as much)
    bool playing = false;        // a match is on, until the fade after the player's death ends
    std::string my_nick;         // the nickname of the current match
    Number dead_mtm = -1;        // time of the player's death, ms; -1 while no return is pending
    bool want_ad = false;        // the showAd hook is still to be called after the death
    Number jcfr = 0;             // transition amount between the menu (0) and the game (1)
    bool whichAdd = false;       // the network of the next game-over interstitial: true AdMob
    void pressStartButton(bool multiplayer);  // the click of "MultiPlayer Game" or "SinglePlayer Game"
    std::string matchNickname();  // the field's text for a match: placeholder and code word give ""
    void startMatch();           // world constants, the player's snake at the centre, 100 pellets
    void RestartZoziGame();      // empties the world and the match state
    void showGame();             // the menu starts to swell away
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
    std::vector<std::shared_ptr<draw::Bitmap>> texture_sheets;  // sheet bitmaps by number, kept for the run
    std::vector<display::Texture> sprite_textures;  // one mipmapped GPU texture per sheet, from finishTextures
    std::vector<TextureEntryPtr> textures;          // the entries of this pass, in order of preparation
    bool had_textures_before = false;               // finishTextures has run; a new pass clears the sheets
    struct SheetPreview {
        display::Texture texture;              // the sheet over a light red ground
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
    // rootCreated, after finishTextures: every image, the HUD and menu batches, the lookup tables.
    void createImages();
    // sbg_ii, sfa_ii and sfj_ii at the bottom of settings_layer, alphas from control_mode. The settings
    // panel may make them first (it needs them for its mode buttons); createImages makes them if not.
    void createSettingsPanelImages();
    void buildDirectionTables();  // at2lt, dist16t
    // ---- end art ----

    // ==== skins (MainData/render/Skins.cpp) ====
    // The 28 base colours, by colour index.
    std::array<Int, 28> rrs = {255, 255, 204, 0,   255, 51,  255, 0,   153, 102, 255, 255, 0, 128,
                               153, 255, 51,  153, 255, 0,   205, 0,   204, 101, 255, 0,   0, 217};
    std::array<Int, 28> ggs = {255, 153, 255, 255, 153, 102, 102, 255, 204, 102, 255, 0,   128, 0,
                               51,  204, 153, 51,  224, 204, 0,   0,   255, 200, 255, 204, 255, 69};
    std::array<Int, 28> bbs = {255, 0,   204, 255, 204, 255, 0,   0,   0,  255, 153, 255, 0,  0,
                               102, 153, 102, 0,   64,  255, 205, 255, 204, 232, 51,  255, 83, 69};
    // Stripe sequence of every skin number 0..255, built once in the constructor and never resized:
    // snakes point into these lists.
    std::vector<std::vector<Int>> rbcs_pre;

    // Colour index and shade (0 brightest .. 5) of body segment j, counted from the head.
    struct SegmentColour {
        Int cv = 0;
        Int shade = 0;
    };
    static SegmentColour stripeColour(const MyZozi& sk, Int j);

    void buildStripeTable();           // rbcs_pre
    void setSkin(MyZozi& sk, Int n);   // stripes, eyes, arrow colour; rcv = n
    Int foldSkin(Int n) const;         // numbers above max_skin_cv other than 42 fold mod 8
    void deriveOwnColour(MyZozi& sk);  // rr, gg, bb, cs: cv lightened at random (three draws)
    // ---- end skins ----

    // ==== frame renderer (MainData/render/Redraw.cpp, ViewRects.cpp, Segments.cpp, SnakeDraw.cpp,
    //      Background.cpp) ====
    // redraw runs last in a frame with vfr = 0: every easing below moves a fixed step per call.
    std::vector<MyZoziIllu> segs;  // segment pool shared by all snakes; grows on demand, never shrinks
    Int sgc = 0;                   // records in segs
    Int sgp = 0;                   // segments laid out for the snake being drawn
    Number dgsc = 0.7;                         // target zoom
    Number view_xx = 0, view_yy = 0;           // camera: the world point at the screen centre
    Number lvx = 0, lvy = 0;                   // camera before its last move
    Number view_ang = 0, view_dist = 0;        // direction and distance of the camera from the centre
    Number bgx = 0, bgy = 0;                   // background offset, kept within half a tile of 0
    Number bpx1 = 0, bpy1 = 0, bpx2 = 0, bpy2 = 0;  // body view rectangle
    Number fpx1 = 0, fpy1 = 0, fpx2 = 0, fpy2 = 0;  // food view rectangle
    Number spx1 = 0, spy1 = 0, spx2 = 0, spy2 = 0;  // snake view rectangle: far bots are culled outside
    bool wumsts = false;                       // the score line must be redrawn (snl sets it for the player)
    std::vector<std::unique_ptr<display::Image>> bgs;  // the background tiles in bg_layer, column by column
    display::SubTexture bgp_tex;  // the background tile: bgp_t's region, set by createImages
    Number locu_mtm = 0;                       // last move of the own-location dot, ms
    std::string score_text;                    // scratch text of the score line

    void moveOwnLocationDot();  // phase 15, while the player's snake exists: at most once a second
    void redraw();              // phase 20, with vfr = vfrb = 0
    void grsz();                // gameholder_layer takes the zoom gsc
    // redraw, first (only while the player's snake exists): zoom, camera, background scroll, view
    // rectangles, food batch visibility.
    void updateViewRects();
    void drawFingerArrows();        // redraw: one arrow per finger, or drops them with the snake gone
    void drawSnakeLabels();         // redraw, first snake pass: iiv of every snake, name labels
    void layoutSegments(MyZozi& sk);  // sk's segments into segs[0 .. sgp-1]; eases sk.sep
    void drawSnake(const MyZozi& sk);  // the laid-out segments: shadows, body, glows, eyes
    void drawBorder();              // the border band, within 4000 units of the border circle
    void drawScoreLine();           // when asked for (wumsts) and a rank exists
    void layoutBackgroundGrid();    // the layout: enough tiles for zoom 0.3, centred, flattened
    bool inBodyView(Number x, Number y) const;  // inside the body view rectangle, edges included
    Number stepAngle(Number dx, Number dy) const;   // direction of a step, through at2lt when short
    Number stepLength(Number dx, Number dy) const;  // length of a step, through dist16t when short
    static Number zoomTarget(Int sct);        // 0.7 up to 20 points, towards 0.35 for long snakes
    static Number deathGlow(Number dead_amt);  // opacity factor F of the death glow
    // The 41 quads of the border band around the camera's direction: world position and rotation.
    struct BorderQuad {
        Number x = 0, y = 0, ang = 0;
    };
    static constexpr Int kBorderQuads = 41;
    std::array<BorderQuad, kBorderQuads> borderQuads() const;
    bool borderInView() const;  // the camera is within 4000 units of the border circle

    // ---- end renderer ----

    // ==== bitmap text (MainData/render/Text.cpp) ====
    std::vector<Myubussperu> chars = std::vector<Myubussperu>(256);  // glyphs by character code, 32..126
    Number chsz = 52;     // size every glyph is rendered at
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
    TextSize drawText(const std::string& text, display::QuadBatch* batch, Number x, Number y, Number size = 12,
                      Int colour = 0, Number alpha = 1, Int align = 0, Number maxWidth = 2147483647);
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
    Int finger_count = 0;           // used entries of fingers
    MyZoziVelu* cur_finger = nullptr;  // the most recently made finger
    bool had_fingers = false;       // arrows were drawn and must be cleared once no finger is left
    bool boosting = false;          // the boost button is held
    int32_t boost_touch_id = -1;    // the touch holding the boost button; -1 none
    Number boost_a = 0;             // opacity of the boost button image
    bool control_touch_down = false;  // a touch is steering (modes 1 and 3)
    int32_t control_touch_id = -1;  // the steering touch; -1 none
    std::vector<TouchRegion> touch_regions;  // hit areas of the enabled buttons, in order of registration
    Number bsx = 0, bsy = 0;        // centre of the boost button, from the screen centre
    Number jsx = 0, jsy = 0;        // centre of the joystick, from the screen centre
    Number mmx = 0, mmy = 0;        // map corner from which the HUD places the own-location dot
    // Desktop play: the space bar and the right mouse button hold the boost as a touch on the boost
    // button would; they take these touch ids, which no real touch has.
    static constexpr int32_t kSpaceBoostId = -2;
    static constexpr int32_t kRightButtonBoostId = -3;

    void startTouch(const platform::TouchEvent& e);
    void trackTouch(const platform::TouchEvent& e);
    void endTouch(const platform::TouchEvent& e);
    void boostKey(int32_t id, bool down);  // a desktop boost control went down or up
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
    static constexpr Number kStickReach = 100;       // a stick pushed fully: a pointer this far out
    static constexpr Number kStickDeadZone = 0.25;   // a stick nearer its rest steers nothing
    enum class InputDevice { Touch, Mouse, Keys, Pad };
    bool pointer_steering = false;   // the steering point is the hovering pointer's or the stick's
    Int turn_left_keys = 0;          // held keys turning left (bits: Left, A)
    Int turn_right_keys = 0;         // held keys turning right (bits: Right, D)
    bool key_turning = false;        // the keys turned the snake in the last world step
    Int up_boost_keys = 0;           // held boost keys (bits: Up, W)
    Int pad_boost_buttons = 0;       // held pad boost controls (bits: A, right trigger)
    Number pad_x = 0, pad_y = 0;     // the left stick, -1 to 1
    InputDevice input_device = InputDevice::Touch;  // what the player used last
    display::Sprite* pause_layer = nullptr;     // over everything: the hint and the paused card
    display::QuadBatch* hint_batch = nullptr;   // the first match's line on how to play
    Number hint_mtm = -1;                       // when the hint was shown; -1 none
    bool hint_given = false;                    // shown in this run (also when nothing is stored)
    InputDevice hint_device = InputDevice::Touch;  // the device the hint speaks of
    display::Image* pause_dim_ii = nullptr;     // darkens the world while paused
    MyZoziBtn pausebtn;                         // the "Paused" card; a tap resumes
    bool paused = false;                        // a single-player match stands still
    Number paused_ms = 0;  // wall-clock time spent paused; the game's clock (ctm) leaves it out

    void hoverPointer(const platform::TouchEvent& e);     // the mouse moved with no button held
    void mouseButtonEvent(const platform::MouseButtonEvent& e);
    void keyEvent(const platform::KeyEvent& e);            // the stage's keys not taken by a text field
    void padEvent(const platform::PadEvent& e);
    void turnByKeys();               // phase 17, after pointerToHeading
    void buildPauseCard();           // rootCreated: the hint batch, the dim and the card
    bool canPause() const;           // a live single-player match
    void setPaused(bool on);
    void placePauseCard();           // the dim over the whole screen, the card above the centre
    void pausedFrame();              // a frame while paused: the clock keeps step, the world stands
    void showControlsHint();         // startMatch: once per install, the first match
    void updateControlsHint();       // each frame: the hint's text for the device, and its fade
    std::string controlsHintText(InputDevice d) const;
    // ---- end desktop controls ----

    // ==== buttons (MainData/ui/Buttons.cpp) ====
    std::vector<MyZoziBtn*> btns;       // every button, in the order of creation
    std::vector<MyZoziBtn*> down_btns;  // buttons whose press animation runs
    // Registers a button whose maker has set ii, layer and touch_padding and put ii into the layer.
    void makeBtn(MyZoziBtn& b);
    // A text button: a rounded panel with a gradient, drawn at start-up, and a bitmap-text label.
    void makeTextBtn(MyZoziBtn& b, display::Sprite* layer, const std::string& label, Int label_colour = 0xFFFFFF,
                     Number label_size = 21, Int top_colour = 0x76DCA1, Int bottom_colour = 0x387155,
                     Number height = 52, Number padding = 35, Number label_shift = 0);
    // The bounds of a button's image in virtual screen units, from the screen's top-left corner.
    UiRect screenBounds(const display::DisplayObject& o) const;
    void shadePressedButtons();  // phase 11
    // ---- end buttons ----

    // ==== menus, settings and skin chooser (MainData/ui/Menus.cpp) ====
    // Positions are from the screen centre in design units; the nickname field lives on the runtime's
    // native overlay, in pixels.
    static constexpr const char* kNickPlaceholder = "Enter Your Name";
    std::unique_ptr<platform::OverlayGroup> nick_input_mc;  // the pill and the field, centred on the pill
    std::unique_ptr<platform::OverlayPicture> nick_pill;    // the white pill with its shadow
    std::unique_ptr<platform::TextField> nick_tf;           // the nickname field
    Number nick_w = 200, nick_h = 50;  // the pill's straight middle part and its height
    std::string code_word;            // typed as a nickname (any case) it unlocks skin 42; from the settings
    MyZoziBtn playbtn, offlinebtn, skinbtn, settingsbtn;  // MultiPlayer, SinglePlayer, skin, settings
    MyZoziBtn sfabtn, sfjbtn, settingsokbtn;              // arrow choice, joystick choice, " CONTINUE "
    MyZoziBtn prevskinbtn, nextskinbtn, skinokbtn;        // previous skin, next skin, " SELECT "
    bool settings_shown = false;   // the settings panel is open
    bool hiding_settings = false;  // the settings panel is fading out
    Number stgsa = 0;              // settings panel opacity, 0 to 1
    bool choosing_skin = false;    // the skin chooser is open
    bool ending_skin = false;      // the skin chooser is fading out
    Number cska = 0;               // skin layer opacity, 0 to 1

    void buildNicknameField();       // constructor: the pill, the field, the code word
    void buildSettingsPanel();       // rootCreated: backdrop and the two mode buttons
    void createButtons();            // rootCreated: start buttons, chooser and settings buttons
    void attachNicknameField();      // rootCreated: puts the nickname field on the native overlay
    void resize();                   // lays out the screen; rootCreated calls it twice
    void nick_focus();               // the placeholder makes way for typing
    void nick_unfocus();             // an empty field shows the placeholder again
    void openSettings();             // the settings button
    void chooseControlMode(Int mode);  // the arrow (2) or joystick (3) picture, stored at once
    void closeSettings();            // " CONTINUE "
    void openSkinChooser();          // the skin button: the preview snake swims
    void stepSkin(Int delta);        // previous (-1) and next (+1), wrapping over 0..max_skin_cv
    // " SELECT ": stores the skin, the menu returns; with store false (Esc) the stored skin stays.
    void selectSkin(bool store = true);
    void updateSkinChooserFade();    // phase 5
    void updateSettingsPanelFade();  // phase 6
    void animateSkinPreview();       // phase 9, while choosing_skin
    void cutNickname();              // phase 12
    // ---- end menus ----
};

}  // namespace zozi
