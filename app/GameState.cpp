#include "app/GameState.h"

#include <cmath>
#include <cstdio>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"

namespace app {
namespace {

struct Screen {
    const char* name;
    bool settled;
};

// No button is held or still brightening after a press.
bool buttonsAtRest(const zozi::MyZoziPutta& m) {
    for (const zozi::MyZoziBtn* b :
         {&m.playbtn, &m.offlinebtn, &m.skinbtn, &m.settingsbtn, &m.sfabtn, &m.sfjbtn, &m.settingsokbtn,
          &m.prevskinbtn, &m.nextskinbtn, &m.skinokbtn, &m.pausebtn})
        if (b->down || b->uv < 1) return false;
    return true;
}

// The order of the tests decides when several states hold at once: the skin chooser wins over a
// match, and a match over the settings.
Screen screenOf(const zozi::MyZoziPutta& m) {
    if (!m.login_layer) return {"loading", false};
    const bool rest = buttonsAtRest(m);
    if (m.choosing_skin) return {"skins", rest && m.cska >= 1 && !m.ending_skin && m.jcfr >= 1};
    // dead_mtm other than -1 keeps the screen at "match" after playing has ended, but unsettled.
    if (m.playing || m.dead_mtm != -1) return {"match", m.jcfr >= 1 && m.dead_mtm == -1};
    if (m.settings_shown) return {"settings", rest && m.stgsa >= 1 && !m.hiding_settings};
    return {"menu", rest && m.login_layer->visible && m.login_layer->alpha >= 1 && m.jcfr <= 0};
}

}  // namespace

size_t describeGameState(const Zozi& zozi, int64_t frame, int64_t touches, char* out, size_t size) {
    const zozi::MyZoziPutta* m = zozi.main.get();
    const Screen screen = m ? screenOf(*m) : Screen{"loading", false};
    const zozi::MyZozi* player = m ? m->snake.get() : nullptr;
    // A player implies a controller, so m needs no test of its own here or where the score is read
    // under alive.
    const bool alive = player && !player->dead && m->playing && !m->choosing_skin;
    double heading = 0;
    if (player) {
        // fmod keeps the sign, so -90 degrees becomes 270 below. The % 360 after rounding turns
        // 359.6, rounded to 360, into 0.
        heading = std::fmod(player->ang * 180 / M_PI, 360.0);
        if (heading < 0) heading += 360;
    }
    const platform::TextField* name = m ? m->nick_tf.get() : nullptr;
    const int n = std::snprintf(
        out, size,
        "{\"frame\":%lld,\"screen\":\"%s\",\"settled\":%s,\"alive\":%s,\"score\":%d,\"skin\":%d,"
        "\"control_mode\":%d,\"boosting\":%s,\"boost_alpha\":%.3f,\"heading\":%d,\"typing\":%s,"
        "\"name_length\":%d,\"active\":%s,\"paused\":%s,\"touches\":%lld}",
        static_cast<long long>(frame), screen.name, screen.settled ? "true" : "false",
        alive ? "true" : "false", alive ? static_cast<int>(m->scoreOf(player->sct, player->fam)) : 0,
        player ? static_cast<int>(player->rcv) : -1, m ? static_cast<int>(m->control_mode) : 0,
        m && m->boosting ? "true" : "false", m ? m->boost_a : 0.0,
        static_cast<int>(std::lround(heading)) % 360, name && name->focused() ? "true" : "false",
        name ? static_cast<int>(name->text().size()) : 0, m && !m->rendering_paused ? "true" : "false",
        m && m->paused ? "true" : "false", static_cast<long long>(touches));
    // snprintf returns the length it wanted, even when the text was cut; then size - 1 bytes were
    // written. The buffer must hold at least one byte.
    return n < 0 ? 0 : static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

}  // namespace app
