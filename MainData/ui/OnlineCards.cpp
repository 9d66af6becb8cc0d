// The online match's cards and its lines under the score. A death online tells its story on a card
// over the world, which goes on: who ended the life, its length and score, the best rank it reached,
// how long it lived and what it ate of others, and in a lobby's arena the day's best (the board
// comes after the card, which takes its line when it does); the camera follows the killer meanwhile,
// "Play Again" joins at once (asking the lobby again where there is one), and after the card's time
// the menu comes back as after any death. Esc or P online asks "Leave match?": the world goes on
// under the card and the snake keeps its heading; "Leave" closes the connection and brings the menu
// back, "Stay" (or the key again) goes on. A line that has brought no snapshot for a while says so.
#include <algorithm>
#include <cmath>
#include <string>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/online/DayBoard.h"
#include "MainData/online/OnlineMatch.h"
#include "platform/display/Image.h"

namespace zozi {
namespace {

constexpr Number kCardMs = 6000;       // the game-over card shows this long before the menu comes back
constexpr Number kMenuDelayMs = 1600;  // a death's wait before the menu's fade (animateReturnToMenu)
// The card stands above the centre, where the camera holds the killer's head.
// Its lines: the title, three of the life and the day's, which ends just above Play Again.
constexpr Number kTitleY = -195, kLineY = -163, kLineStep = 21;
constexpr Number kTitleSize = 22, kLineSize = 16;
constexpr Number kPanelW = 420, kPanelH = 180, kPanelY = -122;
constexpr Number kAgainY = -65;
constexpr Number kLeaveY = -60, kLeaveGap = 75;
constexpr Number kNoticeY = -200;

std::string clockText(uint32_t seconds) {
    std::string s = std::to_string(seconds / 60);
    s += ':';
    const uint32_t rest = seconds % 60;
    if (rest < 10) s += '0';
    s += std::to_string(rest);
    return s;
}

// Who ended the life, as the card's title says it.
std::string endedBy(const net::Death& d) {
    if (d.killer == 0) return "Ran into the border";
    if (d.killer_name.empty()) return "Eaten by another snake";
    return "Eaten by " + d.killer_name;
}

void showButton(MyZoziBtn& b, bool on) {
    if (b.holder) b.holder->visible = on;
    if (on)
        b.enable();
    else
        b.disable();
}

}  // namespace

void MyZoziPutta::buildOnlineCards() {
    if (online_card_layer || !pause_layer) return;
    auto layer = std::make_unique<display::Sprite>();
    online_card_layer = layer.get();
    online_card_layer->touchable = false;
    online_card_layer->visible = false;
    pause_layer->addChild(online_card_layer);
    art_objects.push_back(std::move(layer));

    if (sbg_t && sbg_t->texture) {
        auto panel = std::make_unique<display::Image>(*sbg_t->texture);
        online_panel_ii = panel.get();
        online_panel_ii->pivotX = online_panel_ii->width() / 2;
        online_panel_ii->pivotY = online_panel_ii->height() / 2;
        online_panel_ii->alpha = 0.7;
        online_card_layer->addChild(online_panel_ii);
        art_objects.push_back(std::move(panel));
    }
    auto text = std::make_unique<display::QuadBatch>();
    online_card_batch = text.get();
    online_card_layer->addChild(online_card_batch);
    art_objects.push_back(std::move(text));

    auto notice = std::make_unique<display::QuadBatch>();
    online_notice_batch = notice.get();
    online_notice_batch->visible = false;
    pause_layer->addChild(online_notice_batch);
    art_objects.push_back(std::move(notice));
    drawText("Waiting for the server...", online_notice_batch, 0, 0, 20, 0xFFFFFF, 1, 1);

    makeTextBtn(againbtn, online_card_layer, " Play Again ", 0x000000, 20, 0xFFFFFF, 0xFFFFFF, 70, 30, 1);
    againbtn.clicked = [this] {
        if (death_card) playOnlineAgain();
    };
    makeTextBtn(leavebtn, online_card_layer, " Leave ", 0x000000, 20, 0xFFFFFF, 0xFFFFFF, 70, 30, 1);
    leavebtn.clicked = [this] {
        if (leave_card) leaveOnlineMatch();
    };
    makeTextBtn(staybtn, online_card_layer, " Stay ", 0x000000, 20, 0xFFFFFF, 0xFFFFFF, 70, 30, 1);
    staybtn.clicked = [this] {
        if (leave_card) setLeaveCard(false);
    };
    for (MyZoziBtn* b : {&againbtn, &leavebtn, &staybtn}) showButton(*b, false);
    placeOnlineCards();
}

void MyZoziPutta::placeOnlineCards() {
    if (online_panel_ii) {
        online_panel_ii->scaleX = kPanelW / online_panel_ii->width();
        online_panel_ii->scaleY = (leave_card ? kPanelH * 0.6 : kPanelH) / online_panel_ii->height();
        online_panel_ii->y = leave_card ? kLeaveY - 30 : kPanelY;
    }
    if (againbtn.holder) againbtn.holder->y = kAgainY;
    if (leavebtn.holder) {
        leavebtn.holder->x = -kLeaveGap;
        leavebtn.holder->y = kLeaveY;
    }
    if (staybtn.holder) {
        staybtn.holder->x = kLeaveGap;
        staybtn.holder->y = kLeaveY;
    }
    if (online_notice_batch) online_notice_batch->y = kNoticeY;
}

void MyZoziPutta::showDeathCard() {
    if (!online || !online_card_batch) return;
    setLeaveCard(false);
    const net::Death& d = online->death();
    const uint32_t tps = std::max<uint32_t>(1, online->welcome().world.ticks_per_second);
    online_card_lines.clear();
    online_card_lines.push_back(endedBy(d));
    online_card_lines.push_back("Score: " + std::to_string(d.score) +
                                "    Length: " + std::to_string(d.length));
    const uint32_t best = online->bestRank();
    online_card_lines.push_back("Best rank: " + (best ? std::to_string(best) : std::string("-")) +
                                "    Kills: " + std::to_string(d.kills));
    online_card_lines.push_back("Time alive: " + clockText(d.ticks / tps));
    if (day_best >= 0) online_card_lines.push_back(dayBoardLine(static_cast<uint32_t>(day_best), day_place));

    online_card_batch->reset();
    drawText(online_card_lines[0], online_card_batch, 0, kTitleY, kTitleSize, 0xFFFFFF, 1, 1);
    for (size_t i = 1; i < online_card_lines.size(); ++i)
        drawText(online_card_lines[i], online_card_batch, 0, kLineY + kLineStep * static_cast<Number>(i - 1),
                 kLineSize, 0xFFFFFF, 0.9, 1);
    death_card = true;
    placeOnlineCards();
    online_card_layer->visible = true;
    showButton(againbtn, true);
    // The killer, when the world still holds it, is who the camera follows now.
    watch_snake.reset();
    if (d.killer != 0)
        if (auto it = online_snakes.find(d.killer); it != online_snakes.end()) watch_snake = it->second;
}

void MyZoziPutta::setLeaveCard(bool on) {
    if (!online_card_layer || leave_card == on) return;
    leave_card = on;
    if (on) {
        online_card_lines = {"Leave match?"};
        online_card_batch->reset();
        drawText(online_card_lines[0], online_card_batch, 0, kLeaveY - 68, kTitleSize + 2, 0xFFFFFF, 1, 1);
    }
    placeOnlineCards();
    online_card_layer->visible = on;
    showButton(leavebtn, on);
    showButton(staybtn, on);
}

bool MyZoziPutta::onlineKeyPressed() {
    if (!onlineMatchOn()) return false;
    // The game-over card and the return to the menu take no key; a live match asks first.
    if (leave_card) {
        setLeaveCard(false);
    } else if (online->phase() == OnlineMatch::Phase::Playing && snake && !snake->dead && dead_mtm == -1) {
        setLeaveCard(true);
    }
    return true;
}

void MyZoziPutta::leaveOnlineMatch() {
    hideOnlineCards();
    online->close();  // the normal close: the server lets the snake go where it is
    // The world stands as it was while the menu comes back at once, as it does after a death's wait.
    readyMenuToReturn();
    dead_mtm = ctm - kMenuDelayMs - 1;
}

void MyZoziPutta::playOnlineAgain() {
    hideOnlineCards();
    // A clean world (the old connection closes with it) and a new one; the menu stays away while
    // the server answers, and comes back if it does not.
    RestartZoziGame();
    dead_mtm = -1;
    if (login_layer) login_layer->visible = false;
    if (nick_input_mc) stg.overlay().remove(nick_input_mc.get());
    jcfr = 1;
    joinArena();
}

void MyZoziPutta::hideOnlineCards() {
    leave_card = death_card = false;
    watch_snake.reset();
    if (online_card_layer) online_card_layer->visible = false;
    if (online_notice_batch) online_notice_batch->visible = false;
    for (MyZoziBtn* b : {&againbtn, &leavebtn, &staybtn}) showButton(*b, false);
}

void MyZoziPutta::updateOnlineCards() {
    if (online_notice_batch)
        online_notice_batch->visible =
            online && onlineMatchOn() && online->stalledMs() > OnlineMatch::kStallMs;
    // The card's time is over: the menu's fade begins and the card goes.
    if (death_card && dead_mtm != -1 && ctm - dead_mtm > kCardMs) hideOnlineCards();
    // A killer that was not drawn yet at the death is followed once it is.
    if (death_card && !watch_snake && online->death().killer != 0)
        if (auto it = online_snakes.find(online->death().killer); it != online_snakes.end())
            watch_snake = it->second;
}

bool MyZoziPutta::onlineCardHolds() const {
    return death_card;
}

void MyZoziPutta::drawOnlineHud() {
    if (!length_batch || !online) return;
    std::string line = "Kills: ";
    line += std::to_string(online_kills);
    drawText(line, length_batch, 4, -450, 15, 0xFFFFFF, 0.9, 0);
    const uint32_t players = online->board().players;
    line = std::to_string(players);
    line += players == 1 ? " player online" : " players online";
    const double rtt = online->pingMs();
    if (rtt >= 0) {
        line += "   Ping: ";
        line += std::to_string(static_cast<long>(std::lround(rtt)));
        line += " ms";
    }
    drawText(line, length_batch, 4, -430, 13, 0xFFFFFF, 0.7, 0);
}

}  // namespace zozi
