#pragma once
// What a test may read of the running game: the screen it shows and whether it has settled there, the
// match and the player's snake. The desktop binary writes it to the file of --state-file; the browser
// build hands it to the page (Module.zozi.state). Tests wait on it instead of guessing delays.
#include <cstddef>
#include <cstdint>

#include "platform/runtime/Stage.h"

class Zozi;

namespace app {

// One JSON object on one line, e.g.
//   {"frame":120,"screen":"menu","settled":true,"alive":false,"score":0,"skin":-1,"control_mode":2,
//    "boosting":false,"boost_alpha":0.3,"heading":0,"typing":false,"name_length":15,
//    "active":true,"paused":false,"touches":0,"card":"none","stalled":false,"lag_ms":0.0,
//    "drawn_ms":0.0,"online":"off","snake_id":0,"others":0,"remote_id":0,
//    "remote_x":0.0,"remote_y":0.0,"pellets":0,"lobby_asks":0,"day_best":-1,"day_place":0,"board":0,
//    "rank":0,"own_x":0.00,"own_y":0.00,"own_heading":0.00000,"own_speed":0.00000,"corrections":0,
//    "correction_mean":0.000,"correction_max":0.000,"body_gap":-1.0,"remote_gap":-1.0,"message":""}
// screen: "loading" (the art is being made), "menu", "settings", "skins" (the skin chooser) or
// "match"; settled: no fade or swell of that screen is under way and no button is held or still
// brightening after a press, and touches are taken (a match: the menu has gone and the player is not
// dead). alive: the
// player's snake is in the world and not dying. skin: the player's (or the chooser's preview
// snake's) skin, -1 without one. heading: the player's heading in whole degrees, 0 to the right, 90
// down the screen. typing: the nickname field has the keyboard; name_length: the bytes of its text
// (the placeholder too). active: the game runs its frames (the window or page has the focus);
// paused: a match stands still under the "Paused" card. `frame` is the frames the runtime has run,
// `touches` the touches (mouse presses too) the game has been handed since it started.
// card: the online card up, "death" (the game-over card), "leave" ("Leave match?") or "none";
// stalled: "Waiting for the server..." shows; lag_ms: the drawn moment behind the newest snapshot
// held; drawn_ms: the drawn moment on the server's clock (0 offline).
// online: "off" (no online match: the simulated one, or none), "asking" (a lobby for an arena),
// "connecting", "playing" or "ended" (died, refused, unreachable or dropped; until the next match
// starts); lobby_asks: the requests to the lobby for this match's arena; day_best, day_place: the
// day's best across the lobby's arenas (-1 unknown) and the player's place among them (1-10, 0 none),
// from the board fetched after an online death; snake_id: the player's id in
// the arena, 0 before the Welcome; others: the other living snakes drawn in the last frame; remote_id,
// remote_x, remote_y: the nearest other snake of an online match and its drawn head in world units (0
// when none); pellets: pellets in the last frame's view; board: rows under "TOP PLAYERS"; rank: the
// rank shown; own_x, own_y, own_heading: the player's drawn head (world units, radians);
// own_speed: online, its predicted speed in world units per ms of the server's clock (0 before the
// prediction runs); corrections, correction_mean, correction_max: how many snapshots corrected the
// prediction and by how far the drawn head would have jumped, on average and at most; body_gap:
// online, the player's drawn head to the nearest drawn body point of another snake, remote_gap: the
// nearest other snake's drawn head to the player's body (-1: none); message: the last
// connection message shown, "" if none. Writes at most `size` bytes with the closing NUL and returns the
// text's length; allocates nothing.
size_t describeGameState(const Zozi& zozi, int64_t frame, int64_t touches, char* out, size_t size);

// The state of one game as its runtime's stage has handed it touches: counts them from its making.
class GameStateSource {
  public:
    GameStateSource(const Zozi& zozi, platform::Stage& stage) : zozi_(zozi) {
        stage.addTouchBeginListener([this](const platform::TouchEvent&) { ++touches_; });
    }
    GameStateSource(const GameStateSource&) = delete;
    GameStateSource& operator=(const GameStateSource&) = delete;

    size_t describe(int64_t frame, char* out, size_t size) const {
        return describeGameState(zozi_, frame, touches_, out, size);
    }

  private:
    const Zozi& zozi_;
    int64_t touches_ = 0;
};

}  // namespace app
