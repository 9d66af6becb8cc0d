#pragma once
// World: the state and the rules of the arena, with no screen. It holds the records and the point pool,
// the lookup tables, growth and score, snake motion, the food life cycle and its sectors, collisions,
// remains and death, the bots' decisions, bot spawning and culling, and the simulated leaderboard.
// It includes nothing but the standard library and its own headers.
//
// Random numbers and time come from the caller: every draw goes through the RandomSource given at
// construction, and the caller sets `ctm` and counts the frame's units (countFrameUnits) before it
// steps the world. The world never calls into a view: what a view needs from a step (a pellet joining
// a sector, the pellets in motion, the player's death, a new leaderboard) is left in the fields under
// "reports" for the caller to take after that step.
//
// The per-snake rules (motion, growth, collisions, remains, a bot's decisions) take the snake they work
// on; only the rules of a single-player match's population and food read `snake`, the one player they
// are centred on. Everything runs on one thread.
//
// What the match, the server and the online client call is the step (step, with the StepRules of
// world/Step.h), the snake factory (makeSnake, placeSnake), `snakes` and the reports; the rest is the
// rules' own working, public for the controller that derives from World and for the tests.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/BodyIndex.h"
#include "world/FoodGrid.h"
#include "world/Records.h"
#include "world/Step.h"

namespace zozi {

// Uniform numbers in [0, 1), one per call.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual Number next() = 0;
};

class World {
  public:
    explicit World(RandomSource& source) : random_source(&source) {}
    // A bot eating the pellet it hunts and that pellet hold each other: the pairs are untied here,
    // before the lists let go of them.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ==== random numbers and the frame's time, from the caller ====
    RandomSource* random_source;  // where every draw of the world comes from
    Number random() { return random_source->next(); }
    Number ctm = 0;                      // wall-clock time of this frame, ms
    Number vfr = 0;                      // this frame's length in frame units
    Number fr = 0, lfr = 0;              // running sum of vfr, and its value before this frame
    Int vfrb = 0;                        // whole units crossed by fr this frame
    Number fr2 = 0, lfr2 = 0;            // running sum of 2*vfr, and its previous value
    Int vfrb2 = 0;                       // whole units crossed by fr2 this frame
    bool single_player = false;          // the match simulation runs: collisions and deaths happen
    void countFrameUnits(Number units);  // a frame of `units`: vfr, fr, vfrb, fr2, vfrb2

    // ==== world records and lookup tables (world/World.cpp) ====
    std::vector<SnakePtr> snakes;                           // all snakes, newest at the front
    SnakePtr snake;                                         // the player's snake (or the preview snake)
    std::map<std::string, SnakePtr> os;                     // snakes by "s" + id
    std::vector<FoodPtr> foods;                             // pellets in slots 0 to foods_cm1
    Int foods_cm1 = -1;                                     // index of the last pellet
    MyZoziMarDone points_dp;                                // pool of free body points
    std::vector<std::unique_ptr<MyBusstems>> food_batches;  // every food batch ever made

    Number grd = 16384;           // world radius; the centre is at (grd, grd)
    Number grd98 = 0.98 * 16384;  // the border circle
    Int sector_size = 480;        // side of a food sector
    Number msl = 42;              // distance between body points
    Number bsep = 8.5;            // drawing spacing of body segments at scale 1
    Number spangdv = 4.8;         // speed at which the speed's turn factor reaches 1
    Number nsp1 = 4.25;           // base speed
    Number nsp2 = 0.5;            // speed added per unit of scale
    Number nsp3 = 12;             // boost speed
    Number mamu = 0.033;          // turn rate per frame unit
    Number cst = 0.43;            // body tightening factor
    Int max_skin_cv = 39;         // highest ordinary skin number
    Number gsc = 1.01;            // view zoom; 1.01 at a match start snaps it to its target
    Number mscps = 0;             // size of the growth tables

    static constexpr Number pih = 1.5707963267948966;         // pi/2
    static constexpr Number pi2 = 6.283185307179586;          // 2 pi
    static constexpr Number pm2 = 65536 / 6.283185307179586;  // angle to table index
    static constexpr Number plm = 6.283185307179586 / 65536;  // table index to angle
    static constexpr Int lfc = 128;                           // length ramp entries
    static constexpr Int rfc = 42;                            // chl ramp entries
    static constexpr Int hfc = 92;                            // point easing ramp entries
    std::vector<Number> angx, angy;                           // 65536 entries: cos and sin of index * plm
    std::vector<Number> lfas;                                 // length ramp
    std::vector<Number> rfas;                                 // chl ramp
    std::vector<Number> hfas;                                 // point easing ramp

    // The snake factory: a complete snake as `def` describes it, registered (makeSnake's record from
    // newSnake, then its name, the base speed, its size at the start and its length).
    SnakePtr makeSnake(const SnakeDef& def);
    // A snake that starts a life in the world: start_points points laid back from (hx, hy) along
    // heading a, the head on the farthest of them. A match's player and an arena's players.
    static constexpr Int start_points = 2;
    SnakePtr placeSnake(Int id, Number hx, Number hy, Number a, Int skin, const std::string& nick,
                        bool player);
    // The bare record: created and registered (front of `snakes`, `os`["s" + id]) at speed 2 with
    // scale 1. With `body`, the snake takes its points (the vector is moved from).
    SnakePtr newSnake(Int id, Number xx, Number yy, Int skin, Number ang, PointList* body = nullptr);
    // A body point at (xx, yy) laid (ebx, eby) after the previous one: from the pool when it has one
    // (its easing vectors keep their room), else new; every other field is reset.
    PointPtr takePoint(Number xx, Number yy, Number ebx, Number eby);
    void fillAngleTables();  // angx, angy (sized here when empty)
    void buildRamps();       // lfas, rfas, hfas
    // ---- end world ----

    // ==== skins (world/Skins.cpp) ====
    // The 28 base colours, by colour index.
    std::array<Int, 28> rrs = {255, 255, 204, 0,   255, 51, 255, 0, 153, 102, 255, 255, 0, 128,
                               153, 255, 51,  153, 255, 0,  205, 0, 204, 101, 255, 0,   0, 217};
    std::array<Int, 28> ggs = {255, 153, 255, 255, 153, 102, 102, 255, 204, 102, 255, 0,   128, 0,
                               51,  204, 153, 51,  224, 204, 0,   0,   255, 200, 255, 204, 255, 69};
    std::array<Int, 28> bbs = {255, 0,   204, 255, 204, 255, 0,   0,   0,   255, 153, 255, 0,  0,
                               102, 153, 102, 0,   64,  255, 205, 255, 204, 232, 51,  255, 83, 69};
    // Stripe sequence of every skin number 0..255, built once in the constructor and never resized:
    // snakes point into these lists.
    std::vector<std::vector<Int>> rbcs_pre;
    bool is_ios = false;  // neither android nor kindle: skin 42 shows as skin 2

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

    // ==== growth, length and score (world/Growth.cpp) ====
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
    // new score line (wumsts) when sk is the player's snake.
    void snl(MyZozi& sk);
    // fmlts at the ledger's index int(sct + fam), kept within 0 .. mscps - 1.
    Number massFactor(const MyZozi& sk) const;
    // Eating a pellet of size z: adds its mass, then snl.
    void feedSnake(MyZozi& sk, Number z);
    // The cost of one boost tick (the pellet is the caller's): pays mass, gives up at most one point
    // when the mass runs out, or ends the boost of a two-point snake; then snl.
    void payBoost(MyZozi& sk);
    // The mass one boost tick costs now, and whether the snake can pay it: false for a two-point snake
    // whose mass would run out, the one boost payBoost ends.
    Number boostCost(const MyZozi& sk) const { return 0.16 * massFactor(sk); }
    bool canPayBoost(const MyZozi& sk) const { return sk.sct > 2 || sk.fam - boostCost(sk) > 0; }
    // The mass side of laying a point: with a whole unit of mass the snake grows (true is returned),
    // otherwise its oldest live point starts dying. The caller appends the new point.
    bool layMass(MyZozi& sk);
    // The oldest live point (the first not dying) starts dying; sct is the caller's.
    void startOldestDying(MyZozi& sk);
    // The score of a length of s points and f mass before truncation, and truncated toward zero.
    Number scoreValue(Int s, Number f) const;
    Int scoreOf(Int s, Number f) const;
    // ---- end growth ----

    // ==== snake motion (world/Motion.cpp) ====
    void fadePlayerName();       // phase 16, while the player's snake exists
    void rampSpeeds();           // phase 17, last: the boost speed ramp of every snake
    void rampSpeed(MyZozi& sk);  // one snake's boost ramp: acceleration_amount, sp, spang
    void stepSnakes();           // phase 18: the per-snake step, from the last snake to the first
    // One snake's step for this frame (vfr, vfrb, vfrb2). True when a dead snake has faded out and
    // must leave `snakes`; the caller removes it.
    bool stepSnake(MyZozi& sk);

    // The head's part of a snake's step, with this frame's vfr: the turn toward the wish (wang, by
    // dir), and the move along the heading, no longer than the point spacing (chl grows by it; the
    // length is returned). The online client predicts its own snake with these and rampSpeed.
    void turnHead(MyZozi& sk) const;
    Number moveHead(MyZozi& sk) const;
    // A wanted heading a (radians in [0, 2 pi)) given to a snake from outside, as an arena's player
    // steers: the eyes look at once, the turn goes the short way from the heading it has now.
    static void aimHead(MyZozi& sk, Number a);

    // A snake's animation, the same for the snakes stepped here and for those drawn from a server's
    // snapshots: rates per frame unit.
    static constexpr Number speed_shown_rate = 0.3;    // the displayed speed tsp follows the speed
    static constexpr Number boost_light_rate = 0.021;  // the light runs by the displayed speed over fsp
    static constexpr Number fade_in_rate = 0.015;      // alive_amt after creation
    static constexpr Number fade_out_rate = 0.02;      // dead_amt after death
    void showSpeed(MyZozi& sk, Number target);         // tsp toward target, then the boost light (sfr)
    void fadeIn(MyZozi& sk);                           // alive_amt up to 1
    bool fadeOut(MyZozi& sk);                          // dead_amt up; true once it reaches 1
    // ---- end motion ----

    // ==== food pellets (world/Food.cpp) ====
    // Pellets live in `foods` (slots 0 to foods_cm1); settled ones belong to the batch of their sector
    // (`food_batches`, recycled, never freed). A batch's `batch` is the view's and never touched here.
    std::vector<Int> food_image_counts;  // pellet images per colour, set by the view; empty: one each

    // A new pellet at (x, y) of size `size` (2 to 16.5), appended to `foods`; fast pellets (dropped by
    // snakes) appear twice as quickly. The caller sets the sector next (setFoodSector).
    FoodPtr newFood(Number x, Number y, Number size, bool fast, Int colour);
    uint32_t food_made = 0;  // pellets made so far: the last pellet's id
    // The grid of the pellets, for a world of many snakes (off in a match): when on, every pellet
    // made joins it, the eating scan and the bots' food search use it, and a settling pellet finds
    // its sector's batch by the sector (sector_batches) instead of walking every batch.
    FoodGrid food_grid;
    std::vector<MyBusstems*> sector_batches;  // with the grid: the batch of each sector, row by row
    Int sector_side = 0;                      // with the grid: sectors along a side of the world
    void startFoodGrid();                     // switches the grid on, before the first pellet
    // With keep_eaten, markFoodEaten lists each pellet with its eater's id in eaten_food.
    struct EatenPellet {
        uint32_t pellet = 0;
        Int eater = 0;
    };
    bool keep_eaten = false;
    std::vector<EatenPellet> eaten_food;
    void setFoodSector(Mydtem& p);  // sx, sy from the position
    void spawnFood();               // phase 17: one chance to place a pellet near the player's head
    void cullFarFood();             // world tick: drops pellets 1600 units or more from the head
    void markFoodEaten(Mydtem& p, const SnakePtr& sk);  // p starts flying into sk
    void detachFoodBatch(Mydtem& p);  // p leaves its sector batch, which is flagged for rebuilding
    void removeFood(Int slot);        // the last pellet moves into the slot
    // Phase 19: appearing, the eaten flight, settling. Reports moving_food and settled_food.
    void updateFood();
    void assignFoodBatch(Mydtem& p);                   // a settled pellet joins the batch of its sector
    void keyFoodBatch(MyBusstems& b, Int sx, Int sy);  // a batch serves sector (sx, sy) from now on
    void clearFood();                                  // every pellet gone, every batch free
    Int foodImageCount(Int cv) const;  // pellet images of colour cv (1 until the view says more)
    // ---- end food ----

    // ==== arena population and leaderboard (world/Population.cpp) ====
    struct FakeEntry {  // one row of the simulated leaderboard
        std::string n;  // name
        Number v = 0;   // value: a length (sct + fam), 75 to 325 for simulated players
    };
    std::vector<std::string> fake_names;               // names for bots; the 50 on the board are taken out
    std::vector<std::unique_ptr<FakeEntry>> fake_top;  // 50 simulated entries and fake_me, ascending by v
    FakeEntry* fake_me = nullptr;                      // the player's own entry, an element of fake_top
    Int snake_count = 0;                               // simulated players online, drifting within 470 to 530
    Int rank = 0;                                      // the player's simulated rank
    Number last_fake_snake_creation_tm = 0;            // time of the last bot spawn attempt, ms
    Number lcfsbtm = 0;                                // time of the last bot cull, ms
    Number lfhsutm = 0;                                // time of the last leaderboard step, ms
    // The snake view rectangle, set by the view: far bots with no point inside it are culled.
    Number spx1 = 0, spy1 = 0, spx2 = 0, spy2 = 0;
    PointList spawn_pts;    // scratch body of the bot being spawned
    std::string spawn_key;  // scratch "s" + id key

    void buildFakeLeaderboard();  // constructor: fake_names, fake_top, fake_me
    void cullFarBots();           // phase 17, on its own 1000 ms timer: bots with no point in view go
    // Phase 17, on its own 1500 ms timer: updateLeaderboard. True when the board was updated.
    bool stepLeaderboard();
    void updateLeaderboard();       // drift, the player's value, sorting, rank; asks for a new score line
    Int fakeScore(Number v) const;  // the score a board value shows
    void maybeSpawnBot();           // world tick: one spawn attempt when under 15 snakes and 700 ms passed
    bool spawnBot();                // one attempt 1200 units from the player; false when abandoned
    // The body of a new bot `id` of skin `skin` with its head at (hx, hy), laid outward along `a`
    // (name, length and bend drawn here); null when the body would leave the world or come within
    // 160 units of a live body point. spawnBot's second half.
    SnakePtr layBot(Int id, Number hx, Number hy, Number a, Int skin);
    // How near a live body a new snake may start: a bot's points, a player's head and tail.
    static constexpr Number bot_clearance = 160;
    static constexpr Number player_clearance = 400;
    // The grid of the bodies made for bodyPointNear tests of radius r (a unit to spare), the dead
    // included; the caller lets it go (body_index.live = false).
    void buildClearanceGrid(Number r);
    // A live body point of any snake (dead ones too) within `r` of (x, y) on both axes. Through the
    // body grid while it is live (built with a reach of r at least, the dead included), else every
    // point is tested.
    bool bodyPointNear(Number x, Number y, Number r);
    const std::string& snakeKey(Int id);  // "s" + id in a reused buffer
    // ---- end population ----

    // ==== bot behaviour, collisions and death (world/Bots.cpp) ====
    Number lspfmtm = 0;                  // time of the last world tick, ms
    Number allow_violence_after_tm = 0;  // earliest time any bot may turn violent, ms
    Number d3 = 0;                       // eating pre-filter: half side of the square around the mouth
    Number dcsc = 0;                     // eating reach: squared radius around the mouth
    Number mxd = 0;                      // collision pre-filter distance of the pair being tested
    // Phases 17 to 19 of a frame, after the caller set ctm and counted the frame's units: with the
    // simulation on (single_player), the rules' population, the world tick and the boost ramp; then
    // every snake's step and the pellets'. The reports say what happened.
    void step(StepRules& rules);
    static constexpr Number world_tick_ms = 100;  // the world tick's period
    // Phase 17, every world_tick_ms: eating and boost ticks of every snake, the rules' new bots, then
    // the bots' steering. The plain form is a match's.
    void worldTick(StepRules& rules);
    void worldTick();
    void eatNearbyFood(const SnakePtr& sk);  // world tick: pellets within reach of the mouth fly into it
    void boostTick(MyZozi& sk);              // world tick: a boosting snake drops a pellet and pays
    void steerBot(MyZozi& sk);               // world tick: threat, side, target, moods, wanted heading
    // The same decisions aimed at `aim` instead of the player's snake (null: at no snake). The aim's
    // two newest points never frighten the bot, violence chases its head, and with no pellet to hunt
    // the bot heads for it.
    void steerBot(MyZozi& sk, const MyZozi* aim);
    // Per-snake step, in a match, right after the head moved: the tip's path this frame runs from
    // (px, py) to (tx, ty), already stored in ltipx, ltipy, tested against the bodies of the other
    // living snakes. Sets `collided` and lays the remains on a hit; the test ends at the first hit.
    void checkCollision(MyZozi& sk, Number px, Number py, Number tx, Number ty);
    // Does the tip's path cross o's body chain (its tip, its head, its live points from the newest)?
    // (ux, uy) is the heading of sk; sets mxd for the pair.
    bool hitsBody(const MyZozi& sk, const MyZozi& o, Number px, Number py, Number tx, Number ty, Number ux,
                  Number uy);
    // The grid of the bodies: live during stepSnakes in a match for the tips, and during the world
    // tick's steering for the bots' threat scans.
    BodyIndex body_index;
    bool use_body_grid = true;       // false: every pair is tested, the reference the grid agrees with
    std::vector<Int> nearby_bodies;  // scratch: a query's entries
    // The farthest mxd of any pair this step (scales of 6 at least, for the growth within it) and the
    // farthest a bot looks for a threat, each with a unit to spare.
    Number collisionReach() const;
    Number threatReach() const;
    void layRemains(MyZozi& sk);  // two size-16 pellets per live point
    bool insideWorld(Number x,
                     Number y) const;  // strictly inside the disc of radius grd98: where pellets may go
    // Per-snake step, right after checkCollision, only when sk has collided or its head is farther
    // than grd98 from the centre: the snake dies (dead, id -1234, out of os; the player's death is
    // reported in player_died).
    void applyDeathRule(MyZozi& sk);
    // ---- end bots ----

    // ==== a single-player match's world (world/MatchWorld.cpp) ====
    void setMatchConstants();  // the world size, sectors, speeds and growth tables of a match
    // The player's snake: two points behind the world centre, the head on the farther one, heading at
    // random; then the first pellets in the 1600 x 1600 square around the head. Becomes `snake`.
    SnakePtr placePlayer(Int skin, const std::string& nick);
    // The world part of a reset: food, snakes, the board's rank and count, single_player, the zoom.
    void clearWorld();
    // ---- end match world ----

    // ==== reports: what the last steps did, for the view ====
    // A pellet that settled into a sector batch (its quad, at x, y from the batch's corner).
    struct SettledPellet {
        MyBusstems* batch = nullptr;
        Int cv = 0, cv2 = 0;
        Number x = 0, y = 0, scale = 1;
    };
    // A pellet appearing or flying into its eater this frame, at its drawn place.
    struct MovingPellet {
        Int cv = 0, cv2 = 0;
        Number x = 0, y = 0, alpha = 0, scale = 1;
    };
    std::vector<SettledPellet> settled_food;  // updateFood's settlings, in order
    std::vector<MovingPellet> moving_food;    // updateFood's moving pellets, in order
    bool player_died = false;                 // the player's snake died; the taker clears it
    // Deaths since the sounds last took them (the player's too): where the head was and its scale.
    struct Death {
        Number x = 0, y = 0, sc = 1;
        bool player = false;
    };
    static constexpr size_t kMaxDeathReports = 64;  // more between two takes are not kept
    std::vector<Death> deaths;                      // in order; the taker clears it
    Int player_pellets = 0;       // pellets the player's mouth took since the taker last cleared it
    Number player_pellet_sz = 0;  // the largest of them
    bool wumsts = false;          // the score line must be redrawn (snl and updateLeaderboard set it)
    // ---- end reports ----
};

}  // namespace zozi
