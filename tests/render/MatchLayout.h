#pragma once
// For tests and benchmarks that draw whole match frames right after the start: the menu's fade-out is
// skipped, so the match is seen as it is once the menu has gone.
#include "MainData/core/MyZoziPutta.h"

namespace rendertest {

inline void skipMenuFade(zozi::MyZoziPutta& c) {
    c.jcfr = 1;
    if (c.login_layer) c.login_layer->visible = false;
}

}  // namespace rendertest
