#pragma once
// What the game sounds like: the sounds made at start-up (Synth.h), when each one plays, the volume
// and mute settings and the menu's mute button. Made in rootCreated while the atlas is being filled
// (its button's pictures go there), attached once oef is subscribed; from then on it runs once per
// frame after oef and only reads the frame's state, so it draws no random number and moves nothing
// the simulation sees. What it cannot see afterwards it takes from the world's reports (the pellets
// in the player's mouth, the deaths) and hears from the buttons (a press).
//
// Sounds of a frame: a pellet pop for what the player ate (bursts thinned to one pop per kPopGapMs,
// pitched by the largest pellet), the boost rush while the player boosts (level and pitch following the
// speed), a crunch for a death (the player's loud, a bot's softer and only on screen), a click for a
// button, three notes at the match start and three falling ones kGameOverDelayMs after the death.
#include <memory>
#include <string>

#include "MainData/render/TextureEntry.h"
#include "MainData/ui/UiRecords.h"
#include "platform/runtime/Audio.h"
#include "world/Records.h"

namespace display {
class Image;
class QuadBatch;
}  // namespace display

namespace zozi {

class MyZoziPutta;

class GameSound {
  public:
    static constexpr Number kPopGapMs = 45;                       // the shortest time between two pellet pops
    static constexpr Number kGameOverDelayMs = 700;               // the game-over notes follow the crunch
    static constexpr Number kDefaultVolume = 80;                  // percent, when nothing is stored
    static inline const std::string kVolumeKey = "sound_volume";  // settings store: "0" .. "100"
    static inline const std::string kMutedKey = "sound_muted";    // settings store: "yes" when muted

    // Between startTextures and finishTextures: makes the sounds and prepares the button's pictures.
    explicit GameSound(MyZoziPutta& c);
    // After finishTextures and oef's subscription: the button, and the frame listener after oef.
    void attach();
    // The button's two pictures handed to the atlas (the constructor does it; a lost GPU context's
    // redrawing of the atlas does it again).
    void preparePictures();
    ~GameSound();
    GameSound(const GameSound&) = delete;
    GameSound& operator=(const GameSound&) = delete;

    void buttonPressed();  // a button's action is about to run

    // ---- settings ----
    bool muted() const { return muted_; }
    void setMuted(bool muted);  // also what M and the mute button do; stored

    Number volume() const { return volume_; }
    // Percent, cut to 0..100 in whole steps; stored, and a change of level unmutes.
    void setVolume(Number percent);

    MyZoziBtn mutebtn;   // the menu's mute button, top right
    void placeButton();  // into the menu's top-right corner of the screen as it is now

    // The settings panel's volume row: its own mute button, then kVolumeSteps segments (a segment
    // sets the volume to its step) and the level in percent. Left/Right (and - / +) step the volume
    // by one segment while the panel is open.
    static constexpr int kVolumeSteps = 10;
    static constexpr Number kVolumeRowY = 82;  // the row's middle, from the screen centre
    MyZoziBtn panelmutebtn;
    MyZoziBtn volumebtns[kVolumeSteps];
    void enablePanel(bool on);  // the settings panel opened (true) or began to close

  private:
    void frame();  // after oef
    void updateBoost();
    void applyLevel();
    void attachPanel();  // the volume row on the settings layer
    // A speaker's two pictures (sounding, crossed out) at half size in `holder`, lit with `btn`.
    void addSpeaker(display::Sprite& holder, std::unique_ptr<display::Image>& on,
                    std::unique_ptr<display::Image>& off, MyZoziBtn& btn);
    void drawVolumeRow();  // segments lit to the level, the percent line
    bool panelTakesKeys() const;
    void applyPause();
    void takeWorldReports();
    bool onScreen(Number x, Number y) const;

    MyZoziPutta& c_;
    platform::Audio& audio_;

    platform::SoundId pop_ = -1, rush_ = -1, crunch_ = -1, click_ = -1, start_ = -1, over_ = -1;

    Number volume_ = kDefaultVolume;
    std::unique_ptr<display::Image> panel_on_ii_,
        panel_off_ii_;                           // the panel's speaker, sounding or crossed out
    TextureEntryPtr segment_t_;                  // one segment of the volume row
    display::QuadBatch* volume_text_ = nullptr;  // "80%"
    bool muted_ = false;
    bool background_ = false;    // the application is deactivated
    bool audio_paused_ = false;  // what the backend was told last

    // Pellets taken from the world's reports and not popped yet, the largest of them, the last pop.
    int pellets_ = 0;
    Number pellet_sz_ = 0;
    Number last_pop_tm_ = -1e9;

    platform::VoiceId boost_voice_ = -1;  // the rush while the player boosts
    bool was_matching_ = false;           // `single_player` at the last frame: a rise is a match start
    Number game_over_tm_ = -1;            // when the game-over notes are due; -1: none

    TextureEntryPtr sound_on_t_, sound_off_t_;  // the button's two pictures, on atlas sheet 0
    std::unique_ptr<display::Image> sound_on_ii_, sound_off_ii_;
};

}  // namespace zozi
