// The flow of a match: the two start buttons, the start sequence, the reset of the world, game over,
// and the menu's swell-and-fade between menu and game (phases 13 and 14).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/core/TextNumbers.h"
#include "MainData/online/DayBoard.h"
#include "MainData/online/LobbyJoin.h"
#include "MainData/online/OnlineMatch.h"
#include "MobileData/MatchServices.h"
#include "Zozi.h"
#include "net/Nickname.h"
#include "world/Tables.h"

namespace zozi {

bool MyZoziPutta::dummyMultiplayer() const {
    return root_mc && root_mc->DummyMultiplayer;
}
namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void MyZoziPutta::pressStartButton(bool multiplayer) {
    // 1-3. The mode flag, the network gate, the page view and the interstitial fetch.
    if (!startButtonPressed(root_mc, multiplayer ? StartButton::MultiPlayer : StartButton::SinglePlayer,
                            stg.network()))
        return;
    // 4. The keyboard leaves the nickname field.
    if (nick_tf) nick_tf->setFocus(false);
    // 5-6. Not under the settings panel, not during a match or the return from one, and not while
    // the skin chooser is still fading out: its end resets the world, which would end the new match
    // at once and leave the menu half faded over it.
    if (settings_shown || choosing_skin) return;
    const MyZoziBtn& b = multiplayer ? playbtn : offlinebtn;
    if (playing || dead_mtm != -1 || b.disabled) return;
    // With an arena server, "MultiPlayer Game" joins it; otherwise the simulated match.
    if (multiplayer && onlineOffered())
        joinArena();
    else
        startMatch();
}

bool MyZoziPutta::isCodeWord(const std::string& text) const {
    return !code_word.empty() && equalsIgnoringCase(text, code_word);
}

std::string MyZoziPutta::matchNickname() {
    std::string nick = nick_tf ? nick_tf->text() : std::string();
    if (nick == kNickPlaceholder) {
        nick.clear();
    } else if (isCodeWord(nick)) {
        setSo("snakercv123", "42");  // the player wears skin 42 from now on
        nick.clear();
    }
    if (nick.size() > net::kNicknameMaxLength) nick.resize(net::kNicknameMaxLength);
    return nick;
}

void MyZoziPutta::RestartZoziGame() {
    // 1. Food (the world's pellets and batches, and what the view drew of them).
    clearFood();
    // 2. The batches the world and the HUD drew into.
    for (display::QuadBatch* b : {snake_batch, snake_add_batch, highscore_batch, length_batch})
        if (b) b->reset();
    // 3. Player input.
    clearPlayerInput();
    // An online match on is left; its drawn records go with the world.
    closeOnline();
    // 4-7. The world: snakes, pellets, the board's rank and count, the match flag, the zoom.
    clearWorld();
    playing = false;
}

void MyZoziPutta::startMatch() {
    // 1. The menu's buttons rest until game over.
    for (MyZoziBtn* b : {&playbtn, &offlinebtn, &skinbtn, &settingsbtn}) b->disable();
    online.reset();  // a simulated match: an earlier online one is forgotten
    lobby.reset();
    day_fetch.reset();

    // 2-3. A clean world with the match constants.
    RestartZoziGame();
    setMatchConstants();

    // 4.
    playing = true;
    single_player = true;

    // 5.
    showMatchControls();

    // 6.
    rank = 500;
    snake_count = 500 + toInt32(std::floor(random() * 32 - 16));

    // 7. The nickname, or the code word.
    if (nick_tf) storeNickname(nick_tf->text());  // offered again at the next start
    my_nick = matchNickname();

    // 8. The skin: a random plain one unless one is stored.
    Int skin = toInt32(random() * 9);
    Number stored = 0;
    if (readOwnNumber(getSo("snakercv123"), stored)) skin = toInt32(stored);

    // 9-10. The player's snake at the centre and the first pellets; the camera and the arrow
    //       control start on its head and heading.
    SnakePtr sk = placePlayer(skin, my_nick);
    view_xx = lvx = sk->xx;
    view_yy = lvy = sk->yy;
    twang = sk->ang;

    // 11-12.
    if (fake_me) fake_me->n = my_nick;
    showControlsHint();  // the first match of an install says how to play
    showGame();
}

// The control images of the mode: the joystick only in mode 3, the knob back at its centre.
void MyZoziPutta::showMatchControls() {
    const bool joystick = control_mode == 3;
    if (joystick_bg_ii) joystick_bg_ii->visible = joystick;
    if (joystick_ii) {
        joystick_ii->visible = joystick;
        joystick_ii->x = jsx;
        joystick_ii->y = jsy;
    }
    boost_wanted = control_mode == 2 || control_mode == 3;
    showBoostButtonForDevice();
}

void MyZoziPutta::showGame() {
    if (myloc_ii) myloc_ii->visible = true;
    jcfr = 0;
}

void MyZoziPutta::endSinglePlayer() {
    // 1. One interstitial, the two networks taking turns.
    gameOverInterstitial(root_mc, whichAdd);

    // 2-5. The score under the smaller logo.
    if (logo_ii) {
        logo_ii->scaleX = logo_ii->scaleY = 0.5;
        logo_ii->y = -100;
    }
    if (final_text_batch) final_text_batch->reset();
    // (Online, the server's final score: the player's snake may not even have been drawn yet.)
    final_score = onlineMatchOn() ? playerScore() : std::floor(scoreValue(snake->sct, snake->fam));
    screenText("Your Score: " + numberToText(final_score) + "!", final_text_batch, 0, -120, 25, 0xFFFFFF, 1,
               1);

    // 6. The best score: stored when beaten (or when nothing numeric is stored yet).
    std::string best;
    Number stored = 0;
    if (readOwnNumber(getSo("best_score"), stored)) {
        if (final_score > stored)
            setSo("best_score", numberToText(final_score));
        else
            best = "Your All Time Best Score: " + numberToText(stored);
    } else {
        setSo("best_score", numberToText(final_score));
    }

    // 7-8.
    sendPageView(root_mc, "Game Win/Over");
    screenText(best, final_text_batch, 0, -85, 18, 0xFFFFFF, 0.5, 1);

    // 9.
    dead_mtm = ctm;
    want_ad = true;

    // 10.
    readyMenuToReturn();
}

// The menu, still invisible, ready to fade back in: its layer, the name field and its buttons.
void MyZoziPutta::readyMenuToReturn() {
    if (login_layer) {
        login_layer->alpha = 0;
        login_layer->visible = true;
    }
    if (nick_input_mc) {
        nick_input_mc->alpha = 0;
        stg.overlay().add(nick_input_mc.get());
        nick_input_mc->visible = true;
    }
    for (MyZoziBtn* b : {&playbtn, &offlinebtn, &skinbtn, &settingsbtn}) {
        if (b->ii) b->ii->visible = true;
        b->enable();
    }
}

// Phase 13: the menu swells and fades away over 100 frame units.
void MyZoziPutta::animateMatchStart() {
    if (!playing || jcfr >= 1 || dead_mtm != -1) return;
    jcfr += vfr / 100;
    if (choosing_skin) jcfr += vfr / 90;
    if (jcfr >= 1) {
        jcfr = 1;
        if (login_layer) login_layer->visible = false;
        if (nick_input_mc) stg.overlay().remove(nick_input_mc.get());
    }
    const Number s = 1 + jcfr * jcfr * jcfr;
    setMenuLook(s, 1 - jcfr);
}

// Phase 14: from 1600 ms after the death the menu shrinks back from 1.5 times its size and fades in
// over 280 whole frame units; then the world is cleared.
void MyZoziPutta::animateReturnToMenu() {
    if (dead_mtm == -1 || !(ctm - dead_mtm > 1600) || onlineCardHolds()) return;
    if (!choosing_skin && want_ad) {
        want_ad = false;
        showAd();
    }
    jcfr -= vfrb / 280.0;
    if (choosing_skin) jcfr -= vfrb / 120.0;
    if (jcfr <= 0) {
        jcfr = 0;
        dead_mtm = -1;
        playing = false;
        if (choosing_skin || single_player) RestartZoziGame();
    }
    setMenuLook(1 + 0.5 * std::pow(jcfr, 1.5), 1 - jcfr);
}

void MyZoziPutta::screenText(const std::string& text, display::QuadBatch* batch, Number x, Number y,
                             Number size, Int colour, Number alpha, Int align) {
    if (batch) drawText(text, batch, x, y, size, colour, alpha, align);
}

void MyZoziPutta::setMenuLook(Number scale, Number alpha) {
    if (login_layer) {
        login_layer->scaleX = login_layer->scaleY = scale;
        login_layer->alpha = alpha;
    }
    if (nick_input_mc) {
        nick_input_mc->scaleX = nick_input_mc->scaleY = scale / force_game_scale;
        nick_input_mc->alpha = alpha;
    }
}

}  // namespace zozi
