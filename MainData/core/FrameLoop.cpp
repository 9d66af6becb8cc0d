// The frame: the clock, the fixed order of a frame's work (oef), and activation.
#include "MainData/core/MyZoziPutta.h"
#include "world/Tables.h"

namespace zozi {

namespace {

// The match's rules, with what the controller does at the step's reports: the board's rows when the
// board changed, the end of the match when the player died, the pellets the food step moved.
class ControllerRules final : public MatchRules {
  public:
    explicit ControllerRules(MyZoziPutta& c) : c_(c) {}
    void boardChanged(World&) override { c_.drawLeaderboardRows(); }
    void afterSnakes(World&) override { c_.takeDeathReport(); }
    void afterFood(World&) override { c_.drawFood(); }

  private:
    MyZoziPutta& c_;
};

}  // namespace

void MyZoziPutta::advanceClock() {
    if (ccfr != 8) ++ccfr;

    ctm = stg.clock().nowMs() - paused_ms;  // a pause takes no game time
    if (ctm < ltm) ctm = ltm;               // the clock never runs backwards

    // A frame counts 1.56 to 5 units of 8 ms, whatever really passed: a stall is one long step, a
    // fast display runs the game faster than real time.
    vfr = (ctm - ltm) / 8;
    if (vfr > 5) vfr = 5;
    if (vfr < 1.56) vfr = 1.56;
    if (single_player) vfr *= 1.3;  // matches run 1.3 times as fast as the menu
    ltm = ctm;
    countFrameUnits(vfr);
}

// Phases 17 to 19 of a frame off line. Each periodic task of the step keeps its own timer against ctm.
void MyZoziPutta::worldStep() {
    if (single_player) {
        pointerToHeading();  // the touch state turns into the wanted heading before anything moves
        turnByKeys();        // held turning keys win over the pointer
    }
    ControllerRules rules(*this);
    step(rules);  // 17 with the match on, 18 (collisions and deaths happen in here), 19
}

// One displayed frame. The order is a rule: later phases read what earlier ones set this frame.
void MyZoziPutta::oef() {
    platform::Profiler& prof = stg.profiler();
    prof.begin(platform::FrameSection::Simulation);

    if (paused) {  // the match stands still: no frame units, no world step
        pausedFrame();
        prof.end(platform::FrameSection::Simulation);
        return;
    }

    advanceClock();             // 1
    updateBoostButtonAlpha();   // 2
    updateFingerBoostFlag();    // 3
    updateFingerMarkers();      // 4
    updateSkinChooserFade();    // 5
    updateSettingsPanelFade();  // 6
    updateControlsHint();       // the first match's hint fades
    flushSettings();            // 7: before the pause test, so a pause cannot hold a write back

    if (rendering_paused) {  // 8
        prof.end(platform::FrameSection::Simulation);
        return;
    }

    if (choosing_skin) animateSkinPreview();  // 9
    external_oef();                           // 10
    shadePressedButtons();                    // 11
    cutNickname();                            // 12
    animateMatchStart();                      // 13
    animateReturnToMenu();                    // 14
    if (snake) {
        moveOwnLocationDot();  // 15
        fadePlayerName();      // 16
    }
    if (online || lobby) stepOnline();  // 17-18 of an online match: the server's world, interpolated
    if (!onlineMatchOn() && !choosing_skin) {
        worldStep();  // 17-19
    } else {
        updateFood();  // 19: the pellets go on appearing and settling
    }

    prof.end(platform::FrameSection::Simulation);

    // 20. The renderer runs its own animations per call, so it sees no frame time.
    vfr = 0;
    vfrb = 0;
    prof.begin(platform::FrameSection::Redraw);
    redraw();
    prof.end(platform::FrameSection::Redraw);
}

void MyZoziPutta::onStageActive() {
    rendering_paused = false;
    renderer->start();  // the clock was not reset: the first frame back is one clamped step
}

void MyZoziPutta::onStageDeactivate() {
    rendering_paused = true;
    renderer->stop();
    // The application may never come back (or the window is closing): save what is pending now.
    flushPendingSettings();
}

}  // namespace zozi
