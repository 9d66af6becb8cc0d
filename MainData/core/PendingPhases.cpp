// Phases and start-up steps whose subsystems are not built yet. Each does nothing until its owner
// defines it in its own file and deletes it here.
#include "MainData/core/MyZoziPutta.h"

namespace zozi {

// growth and motion
void MyZoziPutta::fadePlayerName() {}
void MyZoziPutta::rampSpeeds() {}
void MyZoziPutta::stepSnakes() {}

// food
void MyZoziPutta::spawnFood() {}
void MyZoziPutta::updateFood() {}

// population
void MyZoziPutta::buildFakeLeaderboard() {}
void MyZoziPutta::cullFarBots() {}
void MyZoziPutta::stepLeaderboard() {}

// bots
void MyZoziPutta::worldTick() {}
void MyZoziPutta::checkCollision(MyZozi&) {}
void MyZoziPutta::applyDeathRule(MyZozi&) {}

// match
void MyZoziPutta::animateMatchStart() {}
void MyZoziPutta::animateReturnToMenu() {}

// renderer
void MyZoziPutta::moveOwnLocationDot() {}
void MyZoziPutta::redraw() {}

// controls
void MyZoziPutta::startTouch(const platform::TouchEvent&) {}
void MyZoziPutta::trackTouch(const platform::TouchEvent&) {}
void MyZoziPutta::endTouch(const platform::TouchEvent&) {}
void MyZoziPutta::updateBoostButtonAlpha() {}
void MyZoziPutta::updateFingerBoostFlag() {}
void MyZoziPutta::updateFingerMarkers() {}
void MyZoziPutta::pointerToHeading() {}

// buttons
void MyZoziPutta::shadePressedButtons() {}

// menus
void MyZoziPutta::buildNicknameField() {}
void MyZoziPutta::buildSettingsPanel() {}
void MyZoziPutta::createButtons() {}
void MyZoziPutta::attachNicknameField() {}
void MyZoziPutta::resize() {}
void MyZoziPutta::updateSkinChooserFade() {}
void MyZoziPutta::updateSettingsPanelFade() {}
void MyZoziPutta::animateSkinPreview() {}
void MyZoziPutta::cutNickname() {}

}  // namespace zozi
