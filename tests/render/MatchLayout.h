#pragma once
// What the screen layout and the match start will do for a match once the menus exist, for tests and
// benchmarks that draw whole match frames: the background grid, the controls, the HUD batches in their
// corners, the menu and the joystick out of the way, the own-location dot shown.
#include "MainData/core/MyZoziPutta.h"

namespace rendertest {

inline void layOutForMatch(zozi::MyZoziPutta& c) {
    c.updateScreenMetrics();
    c.all_layer->x = c.mww2;
    c.all_layer->y = c.mhh2;
    c.layoutBackgroundGrid();
    c.repositionControls();
    c.length_batch->x = -c.mww2;  // the score line's origin is the bottom-left corner
    c.length_batch->y = c.mhh2;
    c.highscore_batch->x = c.mww2 - 183;
    c.highscore_batch->y = -c.mhh2;
    c.login_layer->visible = false;
    c.joystick_bg_ii->visible = c.joystick_ii->visible = c.control_mode == 3;
    c.myloc_ii->visible = true;
}

}  // namespace rendertest
