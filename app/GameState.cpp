#include "app/GameState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/online/LobbyJoin.h"
#include "MainData/online/OnlineMatch.h"
#include "MainData/online/Prediction.h"
#include "Zozi.h"
#include "platform/display/QuadBatch.h"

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

Screen screenOf(const zozi::MyZoziPutta& m) {
    if (!m.login_layer) return {"loading", false};
    const bool rest = buttonsAtRest(m);
    if (m.choosing_skin) return {"skins", rest && m.cska >= 1 && !m.ending_skin && m.jcfr >= 1};
    if (m.playing || m.dead_mtm != -1) return {"match", m.jcfr >= 1 && m.dead_mtm == -1};
    if (m.settings_shown) return {"settings", rest && m.stgsa >= 1 && !m.hiding_settings};
    // The game takes no touch in its first frames (ccfr counts them): the menu is not settled before.
    return {"menu",
            rest && m.login_layer->visible && m.login_layer->alpha >= 1 && m.jcfr <= 0 && m.ccfr >= 8};
}

const char* onlineOf(const zozi::MyZoziPutta* m) {
    if (m && !m->online && m->lobby)
        return m->lobby->state() == zozi::LobbyJoin::State::Failed ? "ended" : "asking";
    if (!m || !m->online) return "off";
    switch (m->online->phase()) {
        case zozi::OnlineMatch::Phase::Connecting:
            return "connecting";
        case zozi::OnlineMatch::Phase::Playing:
            return "playing";
        case zozi::OnlineMatch::Phase::Watching:
            return "watching";
        case zozi::OnlineMatch::Phase::Ended:
            break;
    }
    return "ended";
}

// The online card up: the game-over card, the leave card or none.
const char* cardOf(const zozi::MyZoziPutta* m) {
    if (!m) return "none";
    return m->death_card ? "death" : m->leave_card ? "leave" : "none";
}

// How far the drawn moment is behind the newest snapshot held, ms (0 without snapshots).
double lagOf(const zozi::MyZoziPutta* m) {
    if (!m || !m->online || m->online->buffer().empty()) return 0;
    return m->online->buffer().back().ms - m->online->renderMs();
}

// What the frame drew: the other living snakes in view and the pellets in the food view.
struct Drawn {
    int others = 0, pellets = 0;
};
Drawn drawnOf(const zozi::MyZoziPutta* m) {
    Drawn d;
    if (!m) return d;
    for (const auto& sk : m->snakes)
        if (sk != m->snake && sk->iiv && !sk->dead) ++d.others;
    for (zozi::Int i = 0; i <= m->foods_cm1; ++i) {
        const zozi::Mydtem& p = *m->foods[static_cast<size_t>(i)];
        if (p.rx >= m->fpx1 && p.rx <= m->fpx2 && p.ry >= m->fpy1 && p.ry <= m->fpy2) ++d.pellets;
    }
    return d;
}

// The nearest body point of `body`'s live points to (x, y); -1 without one.
double gapTo(const zozi::MyZozi& body, double x, double y) {
    double best = -1;
    for (const auto& p : body.pts) {
        if (p->dying) continue;
        const double d = std::hypot(p->xx - x, p->yy - y);
        if (best < 0 || d < best) best = d;
    }
    return best;
}

// Online: how near the player's drawn head is to another snake's drawn body, and the nearest other
// snake's drawn head to the player's body; -1 for none.
struct Gaps {
    double body = -1, remote = -1;
};
Gaps gapsOf(const zozi::MyZoziPutta* m) {
    Gaps g;
    if (!m || !m->snake || !m->online || m->snake->dead) return g;
    const zozi::MyZozi& me = *m->snake;
    for (const auto& sk : m->snakes) {
        if (sk == m->snake || sk->dead) continue;
        const double d = gapTo(*sk, me.xx, me.yy);
        if (d >= 0 && (g.body < 0 || d < g.body)) g.body = d;
    }
    if (m->remote_id != 0) g.remote = gapTo(me, m->remote_x, m->remote_y);
    return g;
}

int boardRowsOf(const zozi::MyZoziPutta* m) {
    if (!m) return 0;
    if (m->onlineMatchOn()) return static_cast<int>(std::min<size_t>(10, m->online->board().top.size()));
    return m->playing && m->dummyMultiplayer() ? static_cast<int>(std::min<size_t>(10, m->fake_top.size()))
                                               : 0;
}

// Appends `text` as the inside of a JSON string (quotes, backslashes and control characters escaped),
// as much as fits before `end`, which stays free for what follows.
size_t appendEscaped(char* out, size_t at, size_t end, const std::string& text) {
    for (unsigned char ch : text) {
        char esc[8];
        int n;
        if (ch == '"' || ch == '\\')
            n = std::snprintf(esc, sizeof esc, "\\%c", ch);
        else if (ch < 0x20)
            n = std::snprintf(esc, sizeof esc, "\\u%04x", ch);
        else
            n = std::snprintf(esc, sizeof esc, "%c", ch);
        if (n <= 0 || at + static_cast<size_t>(n) >= end) break;
        for (int k = 0; k < n; ++k) out[at++] = esc[k];
    }
    return at;
}

}  // namespace

size_t describeGameState(const Zozi& zozi, int64_t frame, int64_t touches, char* out, size_t size) {
    const zozi::MyZoziPutta* m = zozi.main.get();
    const Screen screen = m ? screenOf(*m) : Screen{"loading", false};
    const zozi::MyZozi* player = m ? m->snake.get() : nullptr;
    const bool alive = player && !player->dead && m->playing && !m->choosing_skin;
    double heading = 0;
    if (player) {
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
        alive ? "true" : "false", alive ? static_cast<int>(m->playerScore()) : 0,
        player ? static_cast<int>(player->rcv) : -1, m ? static_cast<int>(m->control_mode) : 0,
        m && m->boosting ? "true" : "false", m ? m->boost_a : 0.0,
        static_cast<int>(std::lround(heading)) % 360, name && name->focused() ? "true" : "false",
        name ? static_cast<int>(name->text().size()) : 0, m && !m->rendering_paused ? "true" : "false",
        m && m->paused ? "true" : "false", static_cast<long long>(touches));
    if (n < 0) return 0;
    size_t at = static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
    if (at == 0 || at + 1 >= size) return at;

    // The online match (the simulated one reads "off" and no snake id), written over the closing brace.
    const Drawn drawn = drawnOf(m);
    const Gaps gaps = gapsOf(m);
    const bool welcomed = m && m->online && m->online->welcomed();
    // The player's own drawn head online, its speed (world units per ms of the server's clock) and
    // the prediction's corrections.
    const zozi::Prediction* pred =
        welcomed && m->own_prediction && m->own_prediction->active() ? m->own_prediction.get() : nullptr;
    double own_speed = 0;
    if (pred) {
        const net::WorldConstants& k = m->online->welcome().world;
        own_speed = pred->speed() / 4 * k.frames_per_tick * k.ticks_per_second / 1000;
    }
    --at;
    const int k = std::snprintf(
        out + at, size - at,
        ",\"card\":\"%s\",\"stalled\":%s,\"lag_ms\":%.1f,\"drawn_ms\":%.1f,\"online\":\"%s\","
        "\"snake_id\":%lu,\"others\":%d,\"remote_id\":%lu,\"remote_x\":%.1f,\"remote_y\":%.1f,\"pellets\":%d,"
        "\"lobby_asks\":%d,\"day_best\":%d,\"day_place\":%d,\"board\":%d,\"rank\":%d,\"own_x\":%.2f,"
        "\"own_y\":%.2f,\"own_heading\":%.5f,\"own_speed\":%.5f,\"corrections\":%llu,"
        "\"correction_mean\":%.3f,\"correction_max\":%.3f,\"body_gap\":%.1f,\"remote_gap\":%.1f,"
        "\"message\":\"",
        cardOf(m), m && m->online_notice_batch && m->online_notice_batch->visible ? "true" : "false",
        lagOf(m), m && m->online ? m->online->renderMs() : 0.0, onlineOf(m),
        welcomed ? static_cast<unsigned long>(m->online->welcome().snake_id) : 0ul, drawn.others,
        m ? static_cast<unsigned long>(m->remote_id) : 0ul, m ? m->remote_x : 0.0, m ? m->remote_y : 0.0,
        drawn.pellets, m && m->lobby ? m->lobby->asks() : 0, m ? static_cast<int>(m->day_best) : -1,
        m ? static_cast<int>(m->day_place) : 0, boardRowsOf(m), m ? static_cast<int>(m->rank) : 0,
        player ? player->xx : 0.0, player ? player->yy : 0.0, player ? player->ang : 0.0, own_speed,
        pred ? static_cast<unsigned long long>(pred->corrections()) : 0ull,
        pred ? pred->meanCorrection() : 0.0, pred ? pred->largestCorrection() : 0.0, gaps.body, gaps.remote);
    if (k < 0 || at + static_cast<size_t>(k) + 3 > size) {  // no room: the object ends where it was
        out[at] = '}';
        out[at + 1] = 0;
        return at + 1;
    }
    at += static_cast<size_t>(k);
    if (m) at = appendEscaped(out, at, size - 2, m->online_message);
    out[at++] = '"';
    out[at++] = '}';
    out[at] = 0;
    return at;
}

}  // namespace app
