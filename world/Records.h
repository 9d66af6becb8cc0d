#pragma once
// The records of the game world: plain data with public fields. A snake is owned by shared pointers
// (it can outlive its place in `snakes` as a pellet's eater or as the player's `snake`), a pellet
// likewise (as a bot's target), body points by unique pointers (in a snake's `pts` or in the pool).
// Sector batches are never freed, so pellets point at them plainly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace display {
class QuadBatch;
}

namespace zozi {

using Number = double;
using Int = int32_t;

struct MyZozi;
struct Mydtem;

// One body point.
struct MybussDari {
    Int eiu = 0;                   // easing entries in use
    Number xx = 0, yy = 0;         // position
    Number fx = 0, fy = 0;         // drawing offset: sum of the easing entries
    Number da = 0;                 // dying progress, 0 to above 1
    Number ebx = 0, eby = 0;       // vector from the previous point when laid
    bool dying = false;            // fading out of the tail
    std::vector<Number> exs, eys;  // easing entries: starting offsets
    std::vector<Number> efs;       // age of each entry, frame units
    std::vector<Number> ems;       // rate of each entry
};

using PointPtr = std::unique_ptr<MybussDari>;

// The pool of free body points: a stack over a growing vector.
struct MyZoziMarDone {
    Int len = 0;               // slots the vector has
    Int end_pos = 0;           // points on the stack
    std::vector<PointPtr> os;  // the slots; those at end_pos and above are empty

    void add(PointPtr p);
    PointPtr get();  // null when empty
};

// One food batch: the settled pellets of one world sector, drawn as one quad batch.
struct MyBusstems {
    display::QuadBatch* batch = nullptr;   // the drawing batch, placed at (xx, yy)
    Int xx = 0, yy = 0, xx2 = 0, yy2 = 0;  // the sector's rectangle
    Int sx = 0, sy = 0;                    // sector coordinates
    Int count = 0;                         // settled pellets drawn in the batch
    bool regenerating = false;             // must be rebuilt
    bool shown = false;                    // currently visible
    bool used = false;                     // assigned to a sector
};

// One food pellet.
struct Mydtem {
    Number xx = 0, yy = 0;             // position
    Number rx = 0, ry = 0;             // drawn position
    Int sx = 0, sy = 0;                // sector coordinates
    MyBusstems* food_batch = nullptr;  // the sector batch drawing it once settled
    Number rsp = 1;                    // appearing speed
    Int cv = 0;                        // colour index
    Int cv2 = 0;                       // image size index within the colour's set
    Number sz = 0;                     // size
    Number rad = 0;                    // current radius factor, 0 to 1
    Number lrrad = 0;                  // rad at the last update before being eaten
    Number fr = 0;                     // appearing progress, also the opacity
    bool eaten = false;                // flying into the eater
    std::shared_ptr<MyZozi> eaten_by;  // the eater
    Number eaten_fr = 0;               // eaten animation progress, 0 to 1
    uint32_t id = 0;                   // the world's running number of pellets made, from 1
    Int grid_at = -1;                  // its slot in the pellet grid's cell (-1: not in a grid)
    Int slot = -1;                     // its slot in the world's `foods` while it is listed there
};

using FoodPtr = std::shared_ptr<Mydtem>;

// One snake: the player's, a bot, or the skin chooser's preview.
struct MyZozi {
    // Identity
    Int id = 0;        // 1 for the player and the preview, random for bots, -1234 once dead
    std::string nick;  // name shown in a multiplayer match
    Int rcv = 0;       // skin number asked for
    Int cv = 0;        // first colour of the stripe sequence

    // Heading and position
    Number xx = 0, yy = 0;        // head position
    Number ang = 0;               // current heading
    Number wang = 0;              // wanted heading
    Int dir = 0;                  // turn in progress: 0 none, 1 decreasing angle, 2 increasing
    Number eang = 0;              // direction the eyes look
    Int msl = 42;                 // spacing of body points
    bool hlt = false;             // ltipx, ltipy hold a valid previous tip
    Number ltipx = 0, ltipy = 0;  // head tip after the previous step

    // Speed
    Number sp = 0;                   // world units per 4 frame units
    Number tsp = 0;                  // displayed speed
    Number sfr = 0;                  // phase of the boost light
    Number ssp = 0;                  // lower end of the boost-glow scale
    Number fsp = 0;                  // ssp + 0.1: tsp above it counts as boosting
    Number msp = 0;                  // upper end of the boost-glow scale
    Number normal_speed = 0;         // the speed a boost ramps down to
    bool accelerating = false;       // boost wanted
    Number acceleration_amount = 0;  // boost ramp, 0 to 1
    Number spang = 0;                // turn-rate factor from speed
    Number last_poop_tm = 0;         // time of the last boost tick

    // Size and length
    Int sct = 0;       // live body points
    Number fam = 0;    // mass toward the next point
    Number tl = 0;     // true length
    Number cfl = 0;    // displayed length
    Number sc = 1;     // scale, 1 to 6
    Number sc13 = 1;   // sc^1.3
    Number lsz = 29;   // body width
    Number scang = 1;  // turn-rate factor from size
    Number wsep = 0;   // wanted drawing spacing
    Number sep = 0;    // drawing spacing

    // Body
    std::vector<PointPtr> pts;  // tail first, newest last; dying run at the front
    Number chl = 0;             // fraction of a spacing travelled since the newest point

    // Smoothing rings
    std::vector<Number> fchls;  // chl correction ring
    Number fchl = 0;            // current chl correction
    Int fpos = 0, ftg = 0;      // its read position and remaining slots
    std::vector<Number> fls;    // length correction ring
    Number fl = 0;              // current length correction
    Int flpos = 0, fltg = 0;    // its read position and remaining slots

    // Head and eyes
    Number ehang = 0;         // drawn angle of the head
    Number wehang = 0;        // angle the head's drawing turns toward
    Int edir = 0;             // head-drawing turn in progress
    Number ehl = 1;           // blend from the previous segment's direction to the current
    Number rex = 0, rey = 0;  // pupil offset
    Number pma = 2.3;         // pupil travel distance

    // Life
    bool dead = false;      // died and fading out
    Number dead_amt = 0;    // fade-out progress, 0 to 1
    Number alive_amt = 0;   // fade-in progress, 0 to 1
    bool iiv = false;       // a body point lay in the drawing rectangle at the last draw
    bool collided = false;  // hit another snake in this step
    Int killer = 0;         // the id of the snake whose body it hit (0: none, or the border)
    Number na = 1;          // name opacity factor
    Int fnfr = 0;           // whole units since creation while na > 0 (player)

    // Bot behaviour
    Number cowardice = 0;                      // flee distance
    bool violent = false;                      // chasing the player
    Number stop_violence_after_tm = 0;         // end of the chase
    bool excited = false;                      // boosting at random
    Number stop_excitement_after_tm = 0;       // end of the excitement
    bool change_target_after_mtm_set = false;  // an unset time is never passed
    Number change_target_after_mtm = 0;        // time after which a new food target is chosen
    Number last_avoidance_dir_change_mtm = 0;  // last flip of avoidance_dir
    Number avoidance_dir = 2;                  // side obstacles are passed on, 1 or 2
    std::shared_ptr<Mydtem> target_food;       // the pellet being hunted

    // Skin and colour
    const std::vector<Int>* rbcs = nullptr;  // stripe colour sequence (shared with the stripe table)
    Int rbl = 0;                             // its length
    Int arrow_color = 0;                     // finger-arrow tint for the player's snake
    Int ec = 0xFFFFFF;                       // eye whites
    Int ppc = 0x000000;                      // pupils
    Number ppa = 1;                          // pupil opacity
    Number swell = 0;                        // extra size of the first four segments
    Int rr = 0, gg = 0, bb = 0;              // own colour
    Int cs = 0;                              // own colour as 0xRRGGBB: the name label
};

using SnakePtr = std::shared_ptr<MyZozi>;
using PointList = std::vector<PointPtr>;

}  // namespace zozi
