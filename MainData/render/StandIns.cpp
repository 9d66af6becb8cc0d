// Stand-ins for what the art provides, until it lands: the direction and distance tables.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"

namespace zozi {

void MyZoziPutta::buildDirectionTables() {
    at2lt.assign(65536, 0);
    dist16t.assign(65536, 0);
    for (Int yy = 0; yy < 256; ++yy) {
        for (Int xx = 0; xx < 256; ++xx) {
            const size_t i = static_cast<size_t>(yy * 256 + xx);
            at2lt[i] = std::atan2(yy - 128, xx - 128);
            dist16t[i] = std::sqrt(((xx + 0.5) * (xx + 0.5) + (yy + 0.5) * (yy + 0.5)) / 256);
        }
    }
}

}  // namespace zozi
