// Phases and start-up steps whose subsystems are not built yet. Each does nothing until its owner
// defines it in its own file and deletes it here.
#include "MainData/core/MyZoziPutta.h"

namespace zozi {

// match
void MyZoziPutta::animateMatchStart() {}
void MyZoziPutta::animateReturnToMenu() {}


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
