// The screens around a match: the layout, the menu with its nickname field, the settings panel and
// the skin chooser with its swimming preview.
#include <algorithm>
#include <cmath>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/core/TextNumbers.h"
#include "MainData/sound/GameSound.h"
#include "net/Nickname.h"
#include "platform/draw/Canvas.h"
#include "platform/runtime/DeviceServices.h"
#include "world/Tables.h"

namespace zozi {
namespace {

// The region of an atlas entry, or nothing while the entry has none.
template <class Entry>
display::SubTexture texOf(const Entry& e) {
    return e && e->texture ? *e->texture : display::SubTexture{};
}

// Tall and deep characters: one line of the nickname's face is measured on these.
constexpr const char* kLineSample = "|Ajgy_^";

}  // namespace

// ---- the nickname field ----

void MyZoziPutta::buildNicknameField() {
    // The code word that unlocks skin 42 ships with the other service settings.
    code_word = stg.deviceServices().shippedSettings("services")["skins.code_word"];

    // The pill: a straight middle part of nick_w with a half circle of nick_h / 2 at each end (101
    // points each), over a shadow 4 units down, black at 0.5, blurred 12 by 12. Drawn at twice the
    // size for a crisp edge on large screens; the picture's own scale brings it back.
    constexpr Number k = 2, margin = 16;
    const Number r = nick_h / 2, w = nick_w + nick_h;
    const int bw = static_cast<int>((w + 2 * margin) * k),
              bh = static_cast<int>((nick_h + 2 * margin + 4) * k);
    const Number cx = (w / 2 + margin) * k, cy = (r + margin) * k;
    std::vector<draw::Point> pill;
    for (Int i = 0; i <= 100; ++i) {  // the right end, from the top down
        const Number a = -pi2 / 4 + (i / 100.0) * (pi2 / 2);
        pill.push_back({cx + (nick_w / 2 + r * std::cos(a)) * k, cy + r * std::sin(a) * k});
    }
    for (Int i = 0; i <= 100; ++i) {  // the left end, from the bottom up
        const Number a = pi2 / 4 + (i / 100.0) * (pi2 / 2);
        pill.push_back({cx + (-nick_w / 2 + r * std::cos(a)) * k, cy + r * std::sin(a) * k});
    }
    draw::Bitmap shadow(bw, bh);
    {
        draw::Canvas c(shadow);
        c.setTransform(draw::Matrix::translation(0, 4 * k));
        c.fillPolygon(pill, draw::Paint::solid(0x000000, 0.5));
        c.setTransform({});
        c.blur(12 * k, 12 * k);
        c.finish();
    }
    nick_pill = std::make_unique<platform::OverlayPicture>();
    nick_pill->bitmap = std::move(shadow);
    {
        draw::Canvas c(nick_pill->bitmap);
        c.fillPolygon(pill, draw::Paint::solid(0xFFFFFF));
        c.finish();
    }
    nick_pill->originX = cx;
    nick_pill->originY = cy;
    nick_pill->scaleX = nick_pill->scaleY = 1 / k;

    // The field: Arial 16, black, one line; its top half a line plus 2 above the pill's middle.
    nick_tf = std::make_unique<platform::TextField>();
    nick_tf->style = platform::TextFieldStyle{.face = "Arial", .size = 16, .rgb = 0x000000};
    nick_tf->restrictFrom = net::kNicknameFirstCode;
    nick_tf->restrictTo = net::kNicknameLastCode;
    const Number line = nick_tf->lineHeight(kLineSample);
    nick_tf->width = nick_w + 12;
    nick_tf->height = line + 10;
    nick_tf->x = -nick_tf->width / 2;
    nick_tf->y = -(line / 2 + 2);
    // The name of the last match (or the one last typed) is offered again; without one, the
    // placeholder.
    const std::string stored = storedNickname();
    nick_tf->setText(stored.empty() ? std::string(kNickPlaceholder) : stored);
    nick_tf->alpha = stored.empty() ? 0.5 : 1;
    nick_tf->addFocusInListener([this] { nick_focus(); });
    nick_tf->addFocusOutListener([this] { nick_unfocus(); });

    nick_input_mc = std::make_unique<platform::OverlayGroup>();
    nick_input_mc->addChild(nick_pill.get());
    nick_input_mc->addChild(nick_tf.get());
}

void MyZoziPutta::attachNicknameField() {
    stg.overlay().add(nick_input_mc.get());
}

void MyZoziPutta::nick_focus() {
    if (nick_tf->text() == kNickPlaceholder) {
        nick_tf->setText("");
        nick_tf->alpha = 1;
    } else {
        // A name shown (the stored one) is selected: typing replaces it, so the code word typed over
        // it is read as the code word; leaving the field untouched keeps the name.
        nick_tf->selectAll();
    }
}

void MyZoziPutta::nick_unfocus() {
    storeNickname(nick_tf->text());
    if (nick_tf->text().empty()) {
        nick_tf->setText(kNickPlaceholder);
        nick_tf->alpha = 0.5;
    }
}

void MyZoziPutta::storeNickname(const std::string& text) {
    // The placeholder is no name, and the code word is a secret, not a name to show next time.
    if (text == kNickPlaceholder || isCodeWord(text)) return;
    setSo(kNicknameKey, text.substr(0, net::kNicknameMaxLength));
}

std::string MyZoziPutta::storedNickname() {
    // What the field could have taken (the nickname rule). Anything else in a hand-edited store is
    // dropped.
    const std::string name = net::filterNickname(getSo(kNicknameKey));
    return name == kNickPlaceholder ? std::string() : name;
}

void MyZoziPutta::cutNickname() {
    if (jcfr != 1 && nick_tf && nick_tf->text().size() > net::kNicknameMaxLength)
        nick_tf->setText(nick_tf->text().substr(0, net::kNicknameMaxLength));
}

// ---- buttons of the screens ----

namespace {

// An image button of an atlas picture at `scale`, its image owned by the button.
void makeImageBtn(MyZoziPutta& c, MyZoziBtn& b, display::Sprite* layer, const display::SubTexture& tex,
                  Number scale) {
    auto img = std::make_unique<display::Image>(tex);
    img->scaleX = img->scaleY = scale;
    b.ii = img.get();
    b.layer = layer;
    if (layer) layer->addChild(img.get());
    b.owned_objects.push_back(std::move(img));
    c.makeBtn(b);
}

// A button around an image the art made and owns.
void makeBtnOf(MyZoziPutta& c, MyZoziBtn& b, display::Sprite* layer, display::Image* img) {
    b.ii = img;
    b.layer = layer;
    if (layer && img && img->parent() != layer) layer->addChild(img);
    c.makeBtn(b);
}

}  // namespace

void MyZoziPutta::buildSettingsPanel() {
    createSettingsPanelImages();
    makeBtnOf(*this, sfabtn, settings_layer, sfa_ii);
    sfabtn.clicked = [this] { chooseControlMode(2); };
    sfabtn.disable();
    makeBtnOf(*this, sfjbtn, settings_layer, sfj_ii);
    sfjbtn.clicked = [this] { chooseControlMode(3); };
    sfjbtn.disable();
}

void MyZoziPutta::createButtons() {
    makeImageBtn(*this, playbtn, login_layer, texOf(playonline_t), 0.5);
    playbtn.clicked = [this] { pressStartButton(true); };
    makeImageBtn(*this, offlinebtn, login_layer, texOf(playoffline_t), 0.5);
    offlinebtn.clicked = [this] { pressStartButton(false); };
    makeImageBtn(*this, skinbtn, login_layer, texOf(changeskin_t), 0.5);
    skinbtn.clicked = [this] { openSkinChooser(); };
    settingsbtn.touch_padding = 16;
    makeImageBtn(*this, settingsbtn, login_layer, texOf(settings_t), 0.5);
    settingsbtn.clicked = [this] { openSettings(); };

    makeTextBtn(settingsokbtn, settings_layer, " CONTINUE ", 0x000000, 18, 0xFFFFFF, 0xFFFFFF, 80, 27, 1);
    settingsokbtn.clicked = [this] { closeSettings(); };
    settingsokbtn.disable();

    makeImageBtn(*this, prevskinbtn, skin_layer, texOf(next_t), 1);
    prevskinbtn.ii->scaleX = -1;  // mirrored: it points left and reaches left of its position
    prevskinbtn.clicked = [this] { stepSkin(-1); };
    prevskinbtn.disable();
    makeImageBtn(*this, nextskinbtn, skin_layer, texOf(next_t), 1);
    nextskinbtn.clicked = [this] { stepSkin(1); };
    nextskinbtn.disable();
    makeTextBtn(skinokbtn, skin_layer, " SELECT ", 0x000000, 18, 0xFFFFFF, 0xFFFFFF, 80, 27, 1);
    skinokbtn.clicked = [this] { selectSkin(); };
    skinokbtn.disable();
    if (skin_layer) {
        auto number = std::make_unique<display::QuadBatch>();
        skin_number_batch = number.get();
        skin_layer->addChild(skin_number_batch);
        art_objects.push_back(std::move(number));
    }
}

// ---- layout ----

void MyZoziPutta::resize() {
    // 1.
    updateScreenMetrics();

    // 2. The nickname field, in pixels: centred, 20 units above the middle.
    if (nick_input_mc) {
        nick_input_mc->scaleX = nick_input_mc->scaleY = 1 / force_game_scale;
        nick_input_mc->x = ww / 2 / force_game_scale;
        nick_input_mc->y = (hh / 2 - 20) / force_game_scale;
    }

    // 3. The menu buttons by their top-left corners.
    const auto place = [](MyZoziBtn& b, Number x, Number y) {
        if (!b.ii) return;
        b.ii->x = x;
        b.ii->y = y;
    };
    const auto height = [](const MyZoziBtn& b) {
        const auto* img = dynamic_cast<const display::Image*>(b.ii);
        return img ? img->height() * std::abs(img->scaleY) : 0.0;
    };
    const auto width = [](const MyZoziBtn& b) {
        const auto* img = dynamic_cast<const display::Image*>(b.ii);
        return img ? img->width() * std::abs(img->scaleX) : 0.0;
    };
    place(playbtn, -width(playbtn) / 2, 15);
    place(offlinebtn, -width(offlinebtn) / 2, 126);
    // The side buttons stand where the menu was drawn: the skin button 700 units from the left edge,
    // the settings button at -400. On a screen narrower than 16:9 (kWideScreenUnits across) that would
    // put them beyond an edge, and on a very wide one the skin button comes left onto the play
    // buttons; there each keeps the distance from its edge it has on 16:9 instead, the skin button 154
    // units in from the right and the settings button 27 from the left.
    const bool wide = mww >= kWideScreenUnits;
    const auto bounds = [&](const MyZoziBtn& b) {
        return UiRect{b.ii ? b.ii->x : 0, b.ii ? b.ii->y : 0, width(b), height(b)};
    };
    const auto clearOfStartButtons = [&](const UiRect& r) {
        for (const MyZoziBtn* b : {&playbtn, &offlinebtn}) {
            const UiRect o = bounds(*b);
            if (r.x <= o.x + o.w && o.x <= r.x + r.w && r.y <= o.y + o.h && o.y <= r.y + r.h) return false;
        }
        return true;
    };
    const Number skinY = mhh / 2 - height(skinbtn) - 8;
    const Number skinX = 700 - mww / 2;
    const bool skinAsDrawn = wide && clearOfStartButtons({skinX, skinY, width(skinbtn), height(skinbtn)});
    place(skinbtn, skinAsDrawn ? skinX : mww / 2 - (kWideScreenUnits - 700), skinY);
    const bool settingsAsDrawn =
        wide && clearOfStartButtons({-400, 130, width(settingsbtn), height(settingsbtn)});
    place(settingsbtn, settingsAsDrawn ? -400 : -mww / 2 + (kWideScreenUnits / 2 - 400), 130);

    // 4. The settings backdrop covers the screen with 320 units to spare on every side.
    if (sbg_ii && sbg_ii->width() > 0 && sbg_ii->height() > 0) {
        sbg_ii->x = -mww / 2 - 320;
        sbg_ii->y = -mhh / 2 - 320;
        sbg_ii->scaleX = (mww + 640) / sbg_ii->width();
        sbg_ii->scaleY = (mhh + 640) / sbg_ii->height();
    }

    // 5. The skin chooser's arrows 250 units in from each edge; " SELECT " and " CONTINUE " below.
    place(prevskinbtn, -mww / 2 + 250, -height(prevskinbtn) / 2);
    place(nextskinbtn, mww / 2 - 250, -height(nextskinbtn) / 2);
    for (MyZoziBtn* b : {&skinokbtn, &settingsokbtn}) {
        if (!b->holder) continue;
        b->holder->x = 0;
        b->holder->y = 150;
    }
    if (sound) sound->placeButton();

    // 6. Once the game is built: the background, the zoom, the HUD, the controls, the menu backdrop.
    if (!built_game) return;
    layoutBackgroundGrid();
    grsz();
    if (all_layer) {
        all_layer->x = mww2;
        all_layer->y = mhh2;
    }
    if (highscore_batch) {
        highscore_batch->x = mww2 - 183;
        highscore_batch->y = -mhh2;
    }
    if (length_batch) {
        length_batch->x = -mww2;
        length_batch->y = mhh2;
    }
    repositionControls();
    placePauseCard();
    placeOnlineCards();
    if (lbg_ii && lbg_ii->width() > 0 && lbg_ii->height() > 0) {
        lbg_ii->x = -mww2 - 10;
        lbg_ii->y = -mhh2 - 10;
        lbg_ii->scaleX = (mww + 20) / lbg_ii->width();
        lbg_ii->scaleY = (mhh + 20) / lbg_ii->height();
    }
}

void MyZoziPutta::onStageResize() {
    const platform::Stage& stage = stg.stage();
    // A minimised window may report no size at all; it keeps the layout it had.
    if (!built_game || !starfield || stage.width() <= 0 || stage.height() <= 0) return;
    force_game_scale = 480.0 / stage.height();
    starfield->scaleX = starfield->scaleY = 1 / force_game_scale;
    resize();
    wumsts = true;  // the score line's places follow the screen's width
}

// ---- the settings panel ----

void MyZoziPutta::openSettings() {
    if (playing || dead_mtm != -1 || settings_shown) return;
    settings_shown = true;
    sfabtn.enable();
    sfjbtn.enable();
    if (sound) sound->enablePanel(true);
}

void MyZoziPutta::chooseControlMode(Int mode) {
    if (!settings_shown || hiding_settings) return;
    control_mode = mode;
    if (sfa_ii) sfa_ii->alpha = mode == 2 ? 1 : 0.3;
    if (sfj_ii) sfj_ii->alpha = mode == 3 ? 1 : 0.3;
    setSo("control_mode", mode == 2 ? "2" : "3");
}

void MyZoziPutta::closeSettings() {
    if (!settings_shown || hiding_settings) return;
    hiding_settings = true;
    sfabtn.disable();
    sfjbtn.disable();
    if (sound) sound->enablePanel(false);
}

// Phase 6: the panel fades in or out over 20 frame units while the nickname field fades the other way.
void MyZoziPutta::updateSettingsPanelFade() {
    if (hiding_settings) {
        if (stgsa == 1 && nick_input_mc) stg.overlay().add(nick_input_mc.get());
        stgsa = std::max<Number>(0, stgsa - vfr / 20);
        if (settings_layer) settings_layer->alpha = stgsa;
        if (nick_input_mc) nick_input_mc->alpha = 1 - stgsa;
        if (stgsa == 0) {
            hiding_settings = false;
            settings_shown = false;
            settingsokbtn.disable();
        }
    } else if (settings_shown && stgsa < 1) {
        if (stgsa == 0 && settings_layer) {
            settings_layer->alpha = 0;
            settings_layer->visible = true;
        }
        if (stgsa == 0) settingsokbtn.enable();
        stgsa = std::min<Number>(1, stgsa + vfr / 20);
        if (stgsa == 1 && nick_input_mc) stg.overlay().remove(nick_input_mc.get());
        if (settings_layer) settings_layer->alpha = stgsa;
        if (nick_input_mc) nick_input_mc->alpha = 1 - stgsa;
    }
}

// ---- the skin chooser ----

void MyZoziPutta::openSkinChooser() {
    // Refused too while the chooser is still fading out after " SELECT " (choosing_skin stays set
    // until then): the end of that fade resets the world and would take the new preview with it,
    // leaving the menu half faded and half enlarged. The press is simply not taken; the menu has
    // finished coming back a few frames later and the button works again.
    if (settings_shown || playing || dead_mtm != -1 || choosing_skin) return;
    // 1.
    RestartZoziGame();
    choosing_skin = true;
    if (stats_layer) stats_layer->visible = false;
    // 2.
    if (mscps == 0) setMscps(300);
    // 3. 22 points on a line behind the head, 10 units apart.
    PointList body;
    for (Int k = 22; k >= 1; --k) {
        body.push_back(takePoint(grd / 2 - 10 * k, grd / 2, 10, 0));
    }
    // 4. The stored skin, else 0.
    Number stored = 0;
    const Int skin = readOwnNumber(getSo("snakercv123"), stored) ? toInt32(stored) : 0;
    SnakePtr sk = newSnake(1, grd / 2, grd / 2, skin, 0, &body);
    snake = sk;
    sk->nick = "";
    drawSkinNumber();
    // 5. A resting snake of scale 1 that shows fully at once.
    sk->eang = sk->wang = sk->ang;
    sk->sp = 4.8;
    sk->spang = std::min<Number>(1, sk->sp / spangdv);
    sk->sc = sk->sc13 = sk->scang = 1;
    sk->normal_speed = sk->ssp = nsp1 + nsp2;
    sk->fsp = sk->ssp + 0.1;
    sk->lsz = 29;
    sk->wsep = std::max<Number>(bsep, 4.5 / gsc);
    sk->sep = sk->wsep;
    snl(*sk);
    sk->alive_amt = 1;
    sk->rex = 1.66;
    // 6. The camera beside the head, the menu fading away.
    view_xx = grd / 2 - 105;
    view_yy = grd / 2;
    playing = true;
    if (joystick_bg_ii) joystick_bg_ii->visible = false;
    if (joystick_ii) joystick_ii->visible = false;
    if (boost_ii) boost_ii->visible = false;
    boost_wanted = false;
    showGame();
    if (myloc_ii) myloc_ii->visible = false;
}

void MyZoziPutta::stepSkin(Int delta) {
    if (!choosing_skin || !playing || !snake) return;
    Int n = snake->rcv + delta;
    if (delta < 0 && n < 0) n = max_skin_cv;
    if (delta > 0 && n > max_skin_cv) n = 0;
    setSkin(*snake, n);
    drawSkinNumber();
}

void MyZoziPutta::drawSkinNumber() {
    if (!skin_number_batch) return;
    skin_number_batch->reset();
    // Above the preview, between the arrows, where the swimming body never reaches.
    if (snake) drawText("Skin " + numberToText(snake->rcv), skin_number_batch, 0, -110, 24, 0xFFFFFF, 0.9, 1);
}

void MyZoziPutta::selectSkin(bool store) {
    if (!choosing_skin || ending_skin) return;
    ending_skin = true;
    if (playing) {
        if (snake && store) setSo("snakercv123", numberToText(snake->rcv));
        playing = false;
        // The return to the menu starts at once.
        dead_mtm = ctm - 5000;
        if (dead_mtm == -1) dead_mtm = -2;
    }
    if (jcfr == 1) readyMenuToReturn();
}

// Phase 5: the chooser fades in over 100 frame units, and out again ending with a clean world.
void MyZoziPutta::updateSkinChooserFade() {
    if (ending_skin) {
        cska = std::max<Number>(0, cska - vfr / 100);
        if (skin_layer) skin_layer->alpha = cska;
        if (cska == 0) {
            if (skin_layer) skin_layer->visible = false;
            for (MyZoziBtn* b : {&prevskinbtn, &nextskinbtn, &skinokbtn}) b->disable();
            ending_skin = false;
            choosing_skin = false;
            if (stats_layer) stats_layer->visible = true;
            RestartZoziGame();
        }
    } else if (choosing_skin && cska < 1) {
        if (cska == 0) {
            if (skin_layer) {
                skin_layer->alpha = 0;
                skin_layer->visible = true;
            }
            for (MyZoziBtn* b : {&prevskinbtn, &nextskinbtn, &skinokbtn}) b->enable();
        }
        cska = std::min<Number>(1, cska + vfr / 100);
        if (skin_layer) skin_layer->alpha = cska;
    }
}

// Phase 9: a wave travels along the resting preview, 15 units high at the tail, nothing at the head,
// while the background scrolls past.
void MyZoziPutta::animateSkinPreview() {
    for (const SnakePtr& sk : snakes) {
        const Number n = static_cast<Number>(sk->pts.size());
        for (size_t j = 0; j < sk->pts.size(); ++j)
            sk->pts[j]->yy = grd / 2 + 15 * std::cos(j / 4.0 + fr / 19) * (1 - j / n);
    }
    view_xx -= vfr;
}

}  // namespace zozi
