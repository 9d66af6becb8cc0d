// The direction and distance tables that stand in for atan2 and square roots of short vectors.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"

namespace zozi {

void MyZoziPutta::buildDirectionTables() {
    at2lt.assign(65536, 0);
    dist16t.assign(65536, 0);
    for (int yy = 0; yy < 256; ++yy) {
        for (int xx = 0; xx < 256; ++xx) {
            const int i = yy * 256 + xx;
            at2lt[i] = std::atan2(yy - 128.0, xx - 128.0);
            dist16t[i] = std::sqrt(((xx + 0.5) * (xx + 0.5) + (yy + 0.5) * (yy + 0.5)) / 256);
        }
    }
}

}  // namespace zozi
