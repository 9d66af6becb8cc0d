#include "MainData/sound/GameSound.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/core/TextNumbers.h"
#include "MainData/sound/Synth.h"
#include "platform/display/Image.h"
#include "platform/draw/Canvas.h"

namespace zozi {

namespace {

// Levels of the sounds before the master volume, chosen by ear against one another.
constexpr double kPopGain = 0.32;
constexpr double kPlayerDeathGain = 0.9;
constexpr double kBotDeathGain = 0.3;
constexpr double kClickGain = 0.4;
constexpr double kStartGain = 0.45;
constexpr double kOverGain = 0.5;
constexpr double kBoostGainLow = 0.12, kBoostGainHigh = 0.34;

constexpr int kIcon = 64;  // one state of the mute button, in pixels (drawn at half size)

// A ring segment from angle a0 to a1 (radians), as a polygon: the sound waves of the speaker.
std::vector<draw::Point> arcBand(double cx, double cy, double r, double width, double a0, double a1) {
    std::vector<draw::Point> pts;
    constexpr int kSteps = 12;
    for (int i = 0; i <= kSteps; ++i) {
        const double a = a0 + (a1 - a0) * i / kSteps;
        pts.push_back({cx + std::cos(a) * (r + width / 2), cy + std::sin(a) * (r + width / 2)});
    }
    for (int i = kSteps; i >= 0; --i) {
        const double a = a0 + (a1 - a0) * i / kSteps;
        pts.push_back({cx + std::cos(a) * (r - width / 2), cy + std::sin(a) * (r - width / 2)});
    }
    return pts;
}

// A bar of `width` from p to q, as a polygon: the strokes of the cross.
std::vector<draw::Point> bar(draw::Point p, draw::Point q, double width) {
    const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    return {{p.x + nx, p.y + ny}, {q.x + nx, q.y + ny}, {q.x - nx, q.y - ny}, {p.x - nx, p.y - ny}};
}

// The mute button: a speaker on a dark disc with a white rim, sounding or crossed out.
draw::Bitmap mutePicture(bool muted) {
    draw::Bitmap bm(kIcon, kIcon, 0);
    draw::Canvas g(bm);
    const double c = kIcon / 2.0;
    g.fillCircle(c, c, c - 3, draw::Paint::solid(0x201838, 0.75));
    std::vector<draw::Point> rim;
    for (int i = 0; i < 48; ++i) {
        const double a = 2 * std::numbers::pi * i / 48;
        rim.push_back({c + std::cos(a) * (c - 4), c + std::sin(a) * (c - 4)});
    }
    g.strokePolygon(rim, {.width = 3, .rgb = 0xFFFFFF, .alpha = 0.9});
    // The speaker: a box and its cone.
    const double sx = 17;
    const std::vector<draw::Point> speaker = {{sx, 26},      {sx + 7, 26}, {sx + 17, 17},
                                              {sx + 17, 47}, {sx + 7, 38}, {sx, 38}};
    g.fillPolygon(speaker, draw::Paint::solid(0xFFFFFF));
    if (!muted) {
        g.fillPolygon(arcBand(sx + 17, c, 7, 3.5, -0.8, 0.8), draw::Paint::solid(0xFFFFFF));
        g.fillPolygon(arcBand(sx + 17, c, 14, 3.5, -0.85, 0.85), draw::Paint::solid(0xFFFFFF));
    } else {
        g.fillPolygon(bar({sx + 22, 25}, {sx + 33, 39}, 4), draw::Paint::solid(0xFF5050));
        g.fillPolygon(bar({sx + 33, 25}, {sx + 22, 39}, 4), draw::Paint::solid(0xFF5050));
    }
    g.finish();
    return bm;
}

// One segment of the settings panel's volume row: a white rounded bar, drawn at twice its size.
draw::Bitmap segmentPicture() {
    draw::Bitmap bm(32, 48, 0);
    draw::Canvas g(bm);
    g.fillRoundedRect({2, 2, 28, 44}, 6, draw::Paint::solid(0xFFFFFF));
    g.finish();
    return bm;
}

}  // namespace

GameSound::GameSound(MyZoziPutta& c) : c_(c), audio_(c.stg.audio()) {
    audio_.open();
    const auto add = [this](const char* name, const std::vector<float>& s) {
        return audio_.addSound(name, s, synth::kSynthRate);
    };
    pop_ = add("pellet", synth::pelletPop());
    rush_ = add("boost", synth::boostRush());
    crunch_ = add("death", synth::deathCrunch());
    click_ = add("button", synth::buttonClick());
    start_ = add("match_start", synth::matchStart());
    over_ = add("game_over", synth::gameOver());

    // The stored settings; anything malformed keeps the default.
    Number stored = 0;
    if (readOwnNumber(c_.getSo(kVolumeKey), stored)) volume_ = std::clamp<Number>(stored, 0, 100);
    muted_ = c_.getSo(kMutedKey) == "yes";
    applyLevel();

    platform::Stage& stage = c_.stg.stage();
    // M mutes and unmutes (a focused name field takes its letters first).
    stage.addKeyListener([this](const platform::KeyEvent& e) {
        if (e.down && !e.repeat && !e.ctrl && (e.name == "M" || e.name == "m")) setMuted(!muted_);
        // The settings panel's volume row, a segment a press (held, the key goes on stepping).
        if (!e.down || e.ctrl || !panelTakesKeys()) return;
        const std::string& n = e.name;
        if (n == "Left" || n == "Down" || n == "-" || n == "Keypad -")
            setVolume(volume_ - 100.0 / kVolumeSteps);
        if (n == "Right" || n == "Up" || n == "=" || n == "+" || n == "Keypad +")
            setVolume(volume_ + 100.0 / kVolumeSteps);
    });
    // Silence while the application is in the background; the loops go on where they were.
    stage.addActivateListener([this] {
        background_ = false;
        applyPause();
    });
    stage.addDeactivateListener([this] {
        background_ = true;
        applyPause();
    });

    preparePictures();
}

void GameSound::preparePictures() {
    sound_on_t_ = c_.prepareTexture(mutePicture(false), 0);
    sound_off_t_ = c_.prepareTexture(mutePicture(true), 0);
    segment_t_ = c_.prepareTexture(segmentPicture(), 0);
}

void GameSound::attach() {
    // After oef (subscribed before us): the frame's events are all in when frame() looks.
    if (c_.renderer) c_.renderer->addEnterFrameListener([this] { frame(); });
    // A picture that found no place on the sheet leaves the menu without the button; M still works.
    if (!c_.login_layer || !sound_on_t_->texture || !sound_off_t_->texture) return;
    auto holder = std::make_unique<display::Sprite>();
    addSpeaker(*holder, sound_on_ii_, sound_off_ii_, mutebtn);
    mutebtn.ii = holder.get();
    mutebtn.layer = c_.login_layer;
    mutebtn.touch_padding = 10;
    c_.login_layer->addChild(holder.get());
    mutebtn.owned_objects.push_back(std::move(holder));
    mutebtn.clicked = [this] { setMuted(!muted_); };
    c_.makeBtn(mutebtn);
    attachPanel();
    applyLevel();
    placeButton();
}

void GameSound::addSpeaker(display::Sprite& holder, std::unique_ptr<display::Image>& on,
                           std::unique_ptr<display::Image>& off, MyZoziBtn& btn) {
    on = std::make_unique<display::Image>(*sound_on_t_->texture);
    off = std::make_unique<display::Image>(*sound_off_t_->texture);
    for (display::Image* img : {on.get(), off.get()}) {
        img->scaleX = img->scaleY = 0.5;
        holder.addChild(img);
        btn.colorable.push_back(img);
    }
}

void GameSound::attachPanel() {
    if (!c_.settings_layer || !segment_t_->texture) return;
    // The row, centred: the speaker (32 units), 14, the segments (16 wide, 5 apart), 12, the percent.
    constexpr Number kSpeaker = kIcon / 2.0, kSegmentW = 16, kSegmentH = 24, kGap = 5;
    const Number left = -(kSpeaker + 14 + kVolumeSteps * (kSegmentW + kGap) - kGap + 12 + 56) / 2;
    auto holder = std::make_unique<display::Sprite>();
    addSpeaker(*holder, panel_on_ii_, panel_off_ii_, panelmutebtn);
    holder->x = left;
    holder->y = kVolumeRowY - kSpeaker / 2;
    panelmutebtn.ii = holder.get();
    panelmutebtn.layer = c_.settings_layer;
    panelmutebtn.touch_padding = 6;
    c_.settings_layer->addChild(holder.get());
    panelmutebtn.owned_objects.push_back(std::move(holder));
    panelmutebtn.clicked = [this] {
        if (panelTakesKeys()) setMuted(!muted_);
    };
    c_.makeBtn(panelmutebtn);
    panelmutebtn.disable();

    const Number first = left + kSpeaker + 14;
    for (int i = 0; i < kVolumeSteps; ++i) {
        MyZoziBtn& b = volumebtns[i];
        auto img = std::make_unique<display::Image>(*segment_t_->texture);
        img->scaleX = img->scaleY = 0.5;
        img->x = first + i * (kSegmentW + kGap);
        img->y = kVolumeRowY - kSegmentH / 2;
        b.ii = img.get();
        b.layer = c_.settings_layer;
        b.touch_padding = 2;  // the gaps answer too, to the nearer segment
        c_.settings_layer->addChild(img.get());
        b.owned_objects.push_back(std::move(img));
        b.clicked = [this, i] {
            if (panelTakesKeys()) setVolume(100.0 * (i + 1) / kVolumeSteps);
        };
        c_.makeBtn(b);
        b.disable();
    }
    auto text = std::make_unique<display::QuadBatch>();
    volume_text_ = text.get();
    volume_text_->x = first + kVolumeSteps * (kSegmentW + kGap) - kGap + 12;
    volume_text_->y = kVolumeRowY - 11;
    c_.settings_layer->addChild(volume_text_);
    panelmutebtn.owned_objects.push_back(std::move(text));
}

void GameSound::enablePanel(bool on) {
    if (!panelmutebtn.ii) return;
    if (on) {
        panelmutebtn.enable();
        for (MyZoziBtn& b : volumebtns) b.enable();
    } else {
        panelmutebtn.disable();
        for (MyZoziBtn& b : volumebtns) b.disable();
    }
}

bool GameSound::panelTakesKeys() const {
    return c_.settings_shown && !c_.hiding_settings;
}

void GameSound::drawVolumeRow() {
    if (panel_on_ii_) panel_on_ii_->visible = !muted_;
    if (panel_off_ii_) panel_off_ii_->visible = muted_;
    // The segments up to the level lit, dimmer while muted; the rest faint.
    for (int i = 0; i < kVolumeSteps; ++i) {
        if (!volumebtns[i].ii) continue;
        const bool lit = volume_ >= 100.0 * (i + 1) / kVolumeSteps - 1e-9;
        volumebtns[i].ii->alpha = lit ? (muted_ ? 0.45 : 1) : 0.2;
    }
    if (!volume_text_) return;
    volume_text_->reset();
    c_.drawText(numberToText(volume_) + "%", volume_text_, 0, 0, 20, 0xFFFFFF, muted_ ? 0.5 : 1, 0);
}

GameSound::~GameSound() = default;

// ---- settings ----

void GameSound::applyLevel() {
    audio_.setMasterVolume(volume_ / 100);
    audio_.setMuted(muted_);
    if (sound_on_ii_) sound_on_ii_->visible = !muted_;
    if (sound_off_ii_) sound_off_ii_->visible = muted_;
    drawVolumeRow();
}

void GameSound::setVolume(Number percent) {
    const Number v = std::clamp<Number>(std::round(percent), 0, 100);
    if (v == volume_) return;
    volume_ = v;
    c_.setSo(kVolumeKey, numberToText(v));
    // Turning the level up is meant to be heard.
    if (muted_ && v > 0) {
        setMuted(false);
        return;
    }
    applyLevel();
}

void GameSound::setMuted(bool muted) {
    muted_ = muted;
    c_.setSo(kMutedKey, muted ? "yes" : "no");
    applyLevel();
}

// ---- the mute button ----

void GameSound::placeButton() {
    // The menu's top-right corner; the menu layer's origin is the screen centre.
    if (!mutebtn.ii) return;
    mutebtn.ii->x = c_.mww / 2 - kIcon / 2.0 - 12;
    mutebtn.ii->y = -c_.mhh / 2 + 12;
}

// ---- what the world and the buttons report ----

bool GameSound::onScreen(Number x, Number y) const {
    const Number gsc = c_.gsc > 0 ? c_.gsc : 1;
    return std::abs(x - c_.view_xx) <= c_.mww2 / gsc && std::abs(y - c_.view_yy) <= c_.mhh2 / gsc;
}

void GameSound::takeWorldReports() {
    if (c_.player_pellets > 0) {
        pellets_ += c_.player_pellets;
        pellet_sz_ = std::max(pellet_sz_, c_.player_pellet_sz);
        c_.player_pellets = 0;
        c_.player_pellet_sz = 0;
    }
    for (const World::Death& d : c_.deaths) {
        if (d.player) {
            audio_.play(crunch_, {.gain = kPlayerDeathGain});
            game_over_tm_ = c_.ctm + kGameOverDelayMs;
        } else if (onScreen(d.x, d.y)) {
            // A bot's death is heard only where it is seen, a big one deeper.
            audio_.play(crunch_, {.gain = kBotDeathGain, .pitch = std::clamp(1.35 - 0.12 * d.sc, 0.7, 1.3)});
        }
    }
    c_.deaths.clear();
}

void GameSound::buttonPressed() {
    audio_.play(click_, {.gain = kClickGain});
}

// ---- once a frame ----

// Silent in the background and while a match is paused; what played goes on afterwards.
void GameSound::applyPause() {
    const bool on = background_ || c_.paused;
    if (on == audio_paused_) return;
    audio_paused_ = on;
    audio_.setPaused(on);
}

void GameSound::frame() {
    applyPause();
    if (c_.rendering_paused) return;
    takeWorldReports();

    // The mute button works on the menu only: not in a match, the settings panel or the skin chooser.
    const bool onMenu = !c_.playing && !c_.settings_shown && !c_.choosing_skin;
    if (onMenu && mutebtn.disabled)
        mutebtn.enable();
    else if (!onMenu && !mutebtn.disabled)
        mutebtn.disable();

    // A match starts when the simulation does (the skin chooser's preview plays too, without it).
    if (c_.single_player && !was_matching_) audio_.play(start_, {.gain = kStartGain});
    was_matching_ = c_.single_player;
    if (c_.paused) return;  // the match stands still, and so does its sound

    // Pellets: one pop for a burst, as high as the largest pellet of it is small.
    if (pellets_ > 0 && c_.ctm - last_pop_tm_ >= kPopGapMs) {
        const double pitch = std::clamp(1.45 - 0.045 * pellet_sz_, 0.55, 1.45);
        audio_.play(pop_, {.gain = kPopGain, .pitch = pitch});
        last_pop_tm_ = c_.ctm;
        pellets_ = 0;
        pellet_sz_ = 0;
    }

    updateBoost();

    if (game_over_tm_ >= 0 && c_.ctm >= game_over_tm_) {
        audio_.play(over_, {.gain = kOverGain});
        game_over_tm_ = -1;
    }
}

void GameSound::updateBoost() {
    const MyZozi* s = c_.snake.get();
    const bool boosting = c_.single_player && s && !s->dead && s->tsp > s->fsp;
    if (!boosting) {
        if (boost_voice_ != -1) audio_.stop(boost_voice_);
        boost_voice_ = -1;
        return;
    }
    // From just above cruising speed (0) to the full boost speed (1).
    const Number top = std::max<Number>(c_.nsp3, s->fsp + 0.1);
    const Number level = std::clamp<Number>((s->tsp - s->fsp) / (top - s->fsp), 0, 1);
    const double gain = kBoostGainLow + (kBoostGainHigh - kBoostGainLow) * level;
    const double pitch = 0.85 + 0.3 * level;
    if (boost_voice_ == -1)
        boost_voice_ = audio_.play(rush_, {.gain = gain, .pitch = pitch, .loop = true});
    else
        audio_.setVoice(boost_voice_, gain, pitch);
}

}  // namespace zozi
