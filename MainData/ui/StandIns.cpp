// What the screens need from the art and the renderer before those land. Each goes when its owner's
// definition arrives.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"

namespace zozi {

void MyZoziPutta::updateScreenMetrics() {
    ww = stg.stage().width() * force_game_scale;
    hh = stg.stage().height() * force_game_scale;
    mww = std::ceil(ww);
    mhh = std::ceil(hh);
    mww2 = std::ceil(mww / 2);
    mhh2 = std::ceil(mhh / 2);
}

void MyZoziPutta::createSettingsPanelImages() {}
void MyZoziPutta::grsz() {}
void MyZoziPutta::layoutBackgroundGrid() {}

}  // namespace zozi
