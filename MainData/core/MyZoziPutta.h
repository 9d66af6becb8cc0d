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

    // ---- random numbers ----
    // The one seeded generator every draw of the game goes through, uniform in [0, 1).
    Number random();
    void seedRandom(uint64_t seed);
    std::mt19937_64 rng;  // the generator behind random()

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
    Number sso_lsmtm = -1;        // time of the oldest unflushed write, -1 when none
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
    void onStageActive();
    void onStageDeactivate();
    std::string getSo(const std::string& key);
    void setSo(const std::string& key, const std::string& value);
    void flushSettings();  // phase 7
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

    SnakePtr newSnake(Int id, Number xx, Number yy, Int skin, Number ang, std::vector<PointPtr>* body = nullptr);
    // ---- end world ----

    // ==== growth, length and score (MainData/core/Growth.cpp) ====
    // ---- end growth ----

    // ==== snake motion (MainData/core/Motion.cpp) ====
    // ---- end motion ----

    // ==== food pellets (MainData/arena/Food.cpp) ====
    // ---- end food ----

    // ==== arena population and leaderboard (MainData/arena/Population.cpp) ====
    // ---- end population ----

    // ==== bot behaviour, collisions and death (MainData/arena/Bots.cpp) ====
    // ---- end bots ----

    // ==== match flow and game over (MainData/arena/Match.cpp) ====
    bool single_player = false;  // a match runs
    // ---- end match ----

    // ==== texture atlas (MainData/render/Atlas.cpp) ====
    // ---- end atlas ----

    // ==== generated art and layer tree (MainData/render/Art.cpp) ====
    // ---- end art ----

    // ==== skins (MainData/render/Skins.cpp) ====
    // ---- end skins ----

    // ==== frame renderer (MainData/render/Redraw.cpp) ====
    // ---- end renderer ----

    // ==== bitmap text (MainData/render/Text.cpp) ====
    // ---- end text ----

    // ==== touch controls (MainData/ui/Controls.cpp) ====
    // ---- end controls ----

    // ==== buttons (MainData/ui/Buttons.cpp) ====
    // ---- end buttons ----

    // ==== menus, settings and skin chooser (MainData/ui/Menus.cpp) ====
    bool choosing_skin = false;  // the skin chooser is open
    // ---- end menus ----
};

}  // namespace zozi
