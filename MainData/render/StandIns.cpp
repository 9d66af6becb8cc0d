// Stand-ins for what is still to come: the finger arrows.
#include "MainData/core/MyZoziPutta.h"

namespace zozi {

void MyZoziPutta::drawFingerArrows() {}

}  // namespace zozi
