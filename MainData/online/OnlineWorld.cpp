// The online match on the game's side: joining from "MultiPlayer Game", the arena's constants, the
// world drawn from the server's snapshots as the game's own records (snakes with their points, skins
// and names; pellets as food), the server's board and rank in the HUD, the player's heading and boost
// sent back, and the end of the connection: the death, a refusal, no server, a dropped line. Given a
// lobby's address, the arena is the one the lobby answers (LobbyJoin.h), and a death fetches the
// day's board of the lobby for the game-over card.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/core/TextNumbers.h"
#include "MainData/online/DayBoard.h"
#include "MainData/online/LobbyJoin.h"
#include "MainData/online/OnlineMatch.h"
#include "MainData/online/Prediction.h"
#include "MobileData/MatchServices.h"
#include "MobileData/ServiceSettings.h"
#include "Zozi.h"
#include "net/Nickname.h"
#include "net/Snapshot.h"
#include "platform/display/QuadBatch.h"
#include "world/Angles.h"
#include "world/Tables.h"

namespace zozi {
namespace {

inline Number wu(int32_t wire) {
    return net::worldUnits(wire);
}

// What the player reads when the connection ends other than by a death.
const char* endingText(OnlineMatch::Ending why) {
    switch (why) {
        case OnlineMatch::Ending::Unreachable:
            return "Can't reach the game server. Check your connection and try again ! ";
        case OnlineMatch::Ending::VersionMismatch:
            return "This version of the game can't play on that server. Update it and try again ! ";
        case OnlineMatch::Ending::ServerFull:
            return "The arena is full. Try again in a moment ! ";
        case OnlineMatch::Ending::ShuttingDown:
            return "The game server has closed. Try again later ! ";
        case OnlineMatch::Ending::Dropped:
            return "The connection to the game server was lost ! ";
        case OnlineMatch::Ending::OriginRefused:
            return "This game server does not accept players from this page. Its host can let this page in "
                   "! ";
        case OnlineMatch::Ending::Died:
        case OnlineMatch::Ending::None:
            break;
    }
    return "";
}

}  // namespace

std::string MyZoziPutta::arenaServer() {
    if (root_mc && !root_mc->arena_server.empty()) return root_mc->arena_server;
    return ServiceSettings::from(stg.deviceServices().shippedSettings("services")).multiplayerServer;
}

bool MyZoziPutta::onlineOffered() {
    const std::string server = arenaServer();
    if (stg.sockets() == nullptr || server.empty()) return false;
    return !LobbyJoin::isLobbyAddress(server) || stg.http() != nullptr;
}

bool MyZoziPutta::onlineMatchOn() const {
    return online && online->welcomed() && single_player;
}

Int MyZoziPutta::playerScore() const {
    if (onlineMatchOn()) return static_cast<Int>(std::min<uint32_t>(online->score(), 2147483647u));
    return snake ? scoreOf(snake->sct, snake->fam) : 0;
}

void MyZoziPutta::joinArena() {
    // The menu stays, its buttons resting, until the server answers.
    for (MyZoziBtn* b : {&playbtn, &offlinebtn, &skinbtn, &settingsbtn}) b->disable();
    if (nick_tf) storeNickname(nick_tf->text());
    my_nick = matchNickname();
    // The skin as a simulated match picks it: a random plain one unless one is stored.
    Int skin = toInt32(random() * 9);
    Number stored = 0;
    if (readOwnNumber(getSo("snakercv123"), stored)) skin = toInt32(stored);
    skin = foldSkin(skin);
    if (skin < 0 || skin > 255) skin = 0;

    online_message.clear();
    online_mtm = -1;
    net::Hello hello{
        .version = net::kProtocolVersion, .nickname = my_nick, .skin = static_cast<uint8_t>(skin)};
    online.reset();
    lobby.reset();
    day_fetch.reset();
    day_best = -1;
    day_place = 0;
    const std::string server = arenaServer();
    if (LobbyJoin::isLobbyAddress(server)) {
        // The arena comes from the lobby: stepLobby joins it once it is known.
        lobby = std::make_unique<LobbyJoin>(*stg.http(), server, std::move(hello), stg.wallClock().nowMs());
        return;
    }
    online = std::make_unique<OnlineMatch>(*stg.sockets(), server, std::move(hello), stg.clock().nowMs(),
                                           stg.wallClock().nowMs());
}

bool MyZoziPutta::stepLobby() {
    LobbyJoin& lj = *lobby;
    if (online) return true;  // joined: the connection's own steps
    lj.poll(stg.wallClock().nowMs());
    std::string url;
    if (lj.takeArena(url)) {
        online = std::make_unique<OnlineMatch>(*stg.sockets(), url, lj.hello(), stg.clock().nowMs(),
                                               stg.wallClock().nowMs());
        return true;
    }
    if (lj.takeFailure()) {
        // No arena: the message, and the menu works again.
        online_message = endingText(lj.failure());
        connectionAlert(stg.alerts(), online_message);
        if (login_layer && !login_layer->visible) {
            // "Play Again" found no arena: the menu comes back at once.
            readyMenuToReturn();
            dead_mtm = ctm - 1601;
        } else {
            for (MyZoziBtn* b : {&playbtn, &offlinebtn, &skinbtn, &settingsbtn}) b->enable();
        }
    }
    return false;
}

void MyZoziPutta::stepDayBoard() {
    std::optional<DayBoard> board;
    if (!day_fetch->poll(board)) return;
    day_fetch.reset();
    if (!board) return;  // no board: the card goes without the day's line
    const uint32_t score = online ? online->score() : 0;
    day_best = static_cast<Int>(std::min<uint32_t>(board->best(score), 2147483647u));
    day_place = board->place(net::filterNickname(my_nick), score);
    if (death_card) showDeathCard();  // the card, still up, takes the day's line
}

void MyZoziPutta::stepOnline() {
    if (day_fetch) stepDayBoard();
    if (lobby && !stepLobby()) return;
    OnlineMatch& om = *online;
    const Number now = stg.clock().nowMs();
    const Number frame_ms = online_mtm < 0 ? 0 : std::max<Number>(0, now - online_mtm);
    online_mtm = now;

    om.poll(now, stg.wallClock().nowMs());
    if (om.takeWelcome()) beginOnlineMatch();
    if (om.takeEnding()) {
        // An arena of the lobby's that is full or restarting: the lobby is asked for another, and
        // the player reads nothing yet.
        if (lobby && !om.welcomed() && lobby->refused(om.ending(), stg.wallClock().nowMs())) {
            online.reset();
            return;
        }
        endOnlineMatch();
    }
    if (!onlineMatchOn()) return;

    if (om.takeBoard() && om.phase() == OnlineMatch::Phase::Playing) {
        rank = static_cast<Int>(std::min<uint32_t>(om.board().rank, 2147483647u));
        online_kills = static_cast<Int>(std::min<uint32_t>(om.board().kills, 2147483647u));
        snake_count = static_cast<Int>(std::min<uint32_t>(om.board().snakes, 2147483647u));
        wumsts = true;
        drawOnlineBoard();
    }

    // The controls as in a simulated match, before anything moves; what they make of the heading and
    // the boost goes out, and the player's own snake answers it in this frame. Under the leave card
    // the snake keeps the heading it had.
    if (!leave_card) {
        pointerToHeading();
        turnByKeys();
    }
    if (snake && !snake->dead) om.steer(snake->wang, snake->accelerating);

    // The drawn moment moves on; the pellets of every snapshot it reaches join the drawn world in
    // order, then the snakes are placed between the two snapshots around it.
    om.advance(frame_ms);
    for (OnlineMatch::Timed& t : om.buffer()) {
        if (t.passed || t.ms > om.renderMs()) continue;
        takePassedPellets(t.snap);
        t.passed = true;
    }
    // The player's own snake runs ahead of the snapshots, from its inputs; the newest snapshot that
    // has it says where the server has it.
    if (own_prediction && snake && !snake->dead && !om.buffer().empty()) {
        const OnlineMatch::Timed& newest = om.buffer().back();
        own_prediction->update(om, net::findById(newest.snap.view.snakes, om.welcome().snake_id),
                               newest.snap.seq, newest.snap.view.tick, *snake, frame_ms);
    }
    drawOnlineSnakes();
    om.dropPassed();
    updateOnlineCards();
}

void MyZoziPutta::beginOnlineMatch() {
    const net::WorldConstants& w = online->welcome().world;
    // A clean world; the connection stays (the match is not on until the flag is up again: after an
    // earlier match it is still up).
    single_player = false;
    RestartZoziGame();
    // The server's world constants, each under the world's own name. The growth tables are built by
    // their setter; a sector is at least one unit.
    auto take = [this](auto World::*member, double v) {
        if constexpr (std::is_same_v<decltype(this->*member), Int&>) {
            this->*member = std::max<Int>(1, toInt32(v));
        } else if (member == &World::mscps) {
            setMscps(v);
        } else {
            this->*member = v;
        }
    };
#define ZOZI_TO_WORLD(wire, game, ...) take(&World::game, w.wire);
    ZOZI_WORLD_CONSTANTS(ZOZI_TO_WORLD)
#undef ZOZI_TO_WORLD

    if (!own_prediction) own_prediction = std::make_unique<Prediction>(*this);
    own_prediction->reset();

    playing = true;
    single_player = true;
    showMatchControls();
    // No score line until the server's first board gives a rank.
    rank = 0;
    snake_count = 0;
    online_mtm = stg.clock().nowMs();
    showControlsHint();
    showGame();
    if (login_layer && !login_layer->visible) jcfr = 1;  // "Play Again": the menu never came back
}

void MyZoziPutta::endOnlineMatch() {
    const OnlineMatch::Ending why = online->ending();
    const std::string text = endingText(why);
    // A death in an arena of a lobby's: the day's board for the game-over card.
    if (why == OnlineMatch::Ending::Died && lobby && stg.http())
        day_fetch = std::make_unique<DayBoardFetch>(*stg.http(), arenaServer());
    if (!text.empty()) {
        online_message = text;
        connectionAlert(stg.alerts(), online_message);
    }
    if (onlineMatchOn()) {
        // During a match: the usual game over, with the final score.
        if (playing && dead_mtm == -1) {
            if (snake && !snake->dead) {
                snake->dead = true;
                snake->dead_amt = 0;
                if (why == OnlineMatch::Ending::Died && deaths.size() < kMaxDeathReports)
                    deaths.push_back({snake->xx, snake->yy, snake->sc, true});  // its sound
            }
            endSinglePlayer();
            if (why == OnlineMatch::Ending::Died) showDeathCard();
        }
    } else if (login_layer && !login_layer->visible) {
        // "Play Again" found no arena: the menu comes back at once.
        readyMenuToReturn();
        dead_mtm = ctm - 1601;
    } else {
        // Still on the menu: it works again.
        for (MyZoziBtn* b : {&playbtn, &offlinebtn, &skinbtn, &settingsbtn}) b->enable();
    }
}

void MyZoziPutta::closeOnline() {
    if (onlineMatchOn()) online->close();
    hideOnlineCards();
    online_kills = 0;
    online_snakes.clear();
    online_pellets.clear();
    online_others = 0;
    remote_id = 0;
    remote_x = remote_y = 0;
}

void MyZoziPutta::takePassedPellets(const net::Snapshot& s) {
    // A pellet that was eaten flies into its eater when that snake is drawn; any other just goes.
    auto drop = [this](Mydtem& p) {
        p.eaten = true;
        p.eaten_by.reset();  // the food step removes it
        detachFoodBatch(p);
    };
    for (const net::PelletEaten& e : s.removed_pellets) {
        auto it = online_pellets.find(e.pellet);
        if (it == online_pellets.end()) continue;
        Mydtem& p = *it->second;
        auto by = e.eater ? online_snakes.find(e.eater) : online_snakes.end();
        if (by != online_snakes.end() && !by->second->dead)
            markFoodEaten(p, by->second);
        else
            drop(p);
        online_pellets.erase(it);
    }
    // Then the view's pellets, both lists by id: new ones appear, drawn ones the view lost go.
    auto it = online_pellets.begin();
    for (const net::PelletView& v : s.view.pellets) {
        while (it != online_pellets.end() && it->first < v.id) {
            drop(*it->second);
            it = online_pellets.erase(it);
        }
        if (it != online_pellets.end() && it->first == v.id) {
            ++it;
            continue;
        }
        FoodPtr f = newFood(wu(v.at.x), wu(v.at.y), std::max<Number>(1, v.size), false, v.colour);
        setFoodSector(*f);
        it = std::next(online_pellets.emplace_hint(it, v.id, std::move(f)));
    }
    while (it != online_pellets.end()) {
        drop(*it->second);
        it = online_pellets.erase(it);
    }
}

void MyZoziPutta::drawOnlineSnakes() {
    const OnlineMatch::Span span = online->span();
    online_others = 0;
    remote_id = 0;
    remote_x = remote_y = 0;
    if (!span.a) return;
    const net::View& a = span.a->snap.view;
    const net::View* b = span.b ? &span.b->snap.view : nullptr;
    // The border where the drawn moment had it: the arena moves it as its population changes.
    if (a.border > 0) grd98 = net::worldUnits(static_cast<int32_t>(a.border));
    const uint32_t me = online->welcome().snake_id;
    const Number f = span.f;
    // Once the match is over the world stands as it was: the dead stay dead, nothing new comes.
    const bool over = online->phase() == OnlineMatch::Phase::Ended;
    Number nearest = -1;

    // Every snake of the earlier snapshot, its head on its way to where the later one has it. The body
    // is the earlier one's: its newest point lies behind both heads.
    for (const net::SnakeView& v : a.snakes) {
        Number x = wu(v.head.x), y = wu(v.head.y), ang = net::headingRadians(v.heading);
        if (const net::SnakeView* w = b ? net::findById(b->snakes, v.id) : nullptr) {
            x += (wu(w->head.x) - x) * f;
            y += (wu(w->head.y) - y) * f;
            ang = normAngle(ang + angleDiff(net::headingRadians(w->heading), ang) * f);
        }
        if (over) {
            auto found = online_snakes.find(v.id);
            if (found == online_snakes.end() || found->second->dead) continue;
        }
        SnakePtr& slot = online_snakes[v.id];
        if (slot && slot->dead) {  // back in view while it still faded: a fresh record
            auto at = std::find(snakes.begin(), snakes.end(), slot);
            if (at != snakes.end()) snakes.erase(at);
            slot.reset();
        }
        if (!slot) {
            PointList body;
            Number px = x, py = y;
            for (size_t k = v.body.size(); k-- > 0;) {
                const Number bx = wu(v.body[k].x), by = wu(v.body[k].y);
                body.push_back(takePoint(bx, by, bx - px, by - py));
                px = bx;
                py = by;
            }
            std::reverse(body.begin(), body.end());  // tail first
            slot = makeSnake({.id = static_cast<Int>(v.id & 0x7fffffff),
                              .x = x,
                              .y = y,
                              .ang = ang,
                              .skin = v.skin,
                              .body = &body,
                              .nick = v.name});
            slot->tsp = slot->ssp;  // a snake seen for the first time shows its speed at once
            if (v.id == me) {
                snake = slot;
                view_xx = lvx = x;
                view_yy = lvy = y;
                twang = ang;
            }
        }
        MyZozi& sk = *slot;
        // The player's own snake, once predicted: the predicted head, and the newest snapshot's body
        // with the points the head laid since, as many taken from the tail (its length is the
        // server's).
        const net::SnakeView* shape = &v;
        size_t laid = 0;
        if (v.id == me && &sk == snake.get() && !over && own_prediction && own_prediction->active()) {
            if (const net::SnakeView* nv = net::findById(online->buffer().back().snap.view.snakes, me))
                shape = nv;
            x = own_prediction->x();
            y = own_prediction->y();
            ang = own_prediction->ang();
            laid = std::min(own_prediction->trailPoints(), shape->body.empty() ? 0 : shape->body.size() - 1);
        }
        sk.xx = x;
        sk.yy = y;
        sk.ang = sk.ehang = sk.wehang = ang;
        sk.dir = 0;
        if (&sk != snake.get()) sk.wang = sk.eang = ang;  // the player's are the controls'
        // The body, as the snapshot has it, tail first; the records are kept from frame to frame.
        const size_t n = shape->body.size();
        while (sk.pts.size() > n) {
            points_dp.add(std::move(sk.pts.back()));
            sk.pts.pop_back();
        }
        while (sk.pts.size() < n) sk.pts.push_back(takePoint(x, y, 0, 0));
        const size_t trail_from = laid ? own_prediction->trailPoints() - laid : 0;
        for (size_t k = 0; k < n; ++k) {
            MybussDari& p = *sk.pts[k];
            if (k + laid < n) {
                p.xx = wu(shape->body[k + laid].x);
                p.yy = wu(shape->body[k + laid].y);
            } else {
                p.xx = own_prediction->trailX(trail_from + k + laid - n);
                p.yy = own_prediction->trailY(trail_from + k + laid - n);
            }
            p.fx = p.fy = 0;
            p.eiu = 0;
            p.da = 0;
            p.dying = false;
        }
        if (sk.sct != static_cast<Int>(n)) {
            sk.sct = static_cast<Int>(n);
            applySnakeScale(sk);
        }
        // The body is drawn one curve a point from the head, the tail short of its oldest point by
        // the way the head has come from the newest (chl, as the game's own snakes count it): the
        // tail draws in as the head runs on, and a new point at the head with the oldest let go at
        // the tail leaves it where it was.
        sk.fam = 0;
        sk.fchl = 0;
        sk.chl = n ? std::min<Number>(2, std::hypot(x - sk.pts[n - 1]->xx, y - sk.pts[n - 1]->yy) / msl) : 0;
        sk.tl = static_cast<Number>(n);
        sk.cfl = std::max<Number>(0, static_cast<Number>(n) - 1);
        // The boost's glow and its light running along the body; a new snake fades in.
        showSpeed(sk, shape->boost ? sk.msp : sk.ssp);
        fadeIn(sk);

        if (v.id == me) continue;
        ++online_others;
        if (snake) {
            const Number d = std::hypot(x - snake->xx, y - snake->yy);
            if (nearest < 0 || d < nearest) {
                nearest = d;
                remote_id = v.id;
                remote_x = x;
                remote_y = y;
            }
        }
    }

    // Snakes the earlier snapshot no longer holds (dead, or gone from the view) fade out as the dead do.
    online_scratch.clear();
    auto in = a.snakes.begin();
    for (auto& [id, sk] : online_snakes) {
        while (in != a.snakes.end() && in->id < id) ++in;
        if (in != a.snakes.end() && in->id == id && !sk->dead) continue;
        if (!sk->dead) {
            sk->dead = true;
            sk->dead_amt = 0;
            sk->id = -1234;
        }
        if (fadeOut(*sk)) online_scratch.push_back(id);
    }
    for (uint32_t id : online_scratch) {
        auto it = online_snakes.find(id);
        auto at = std::find(snakes.begin(), snakes.end(), it->second);
        if (at != snakes.end()) snakes.erase(at);
        online_snakes.erase(it);
    }
}

void MyZoziPutta::drawOnlineBoard() {
    if (!highscore_batch) return;
    highscore_batch->reset();
    // The rows of "TOP PLAYERS" where the simulated board has them; the player's own at full opacity.
    const net::Leaderboard& board = online->board();
    const Int rows = static_cast<Int>(std::min<size_t>(10, board.top.size()));
    for (Int row = 1; row <= rows; ++row) {
        const net::LeaderboardEntry& e = board.top[static_cast<size_t>(row - 1)];
        const Number y = 10 + 14 * (row - 1) + 15;
        const Number alpha = static_cast<uint32_t>(row) == board.rank ? 1 : 0.9;
        std::string rank_text = std::to_string(row);
        rank_text += '.';
        drawText(rank_text, highscore_batch, 60, y, 11, 0xFFFFFF, alpha);
        drawText(e.name, highscore_batch, 80, y, 11, 0xFFFFFF, alpha, 0, 125);
        drawText(std::to_string(e.score), highscore_batch, 173, y, 11, 0xFFFFFF, alpha, 2);
    }
}

}  // namespace zozi
