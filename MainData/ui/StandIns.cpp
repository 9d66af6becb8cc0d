// What the screens need from the art and the renderer before those land. Each goes when its owner's
// definition arrives.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"

namespace zozi {

void MyZoziPutta::grsz() {}
void MyZoziPutta::layoutBackgroundGrid() {}

}  // namespace zozi
