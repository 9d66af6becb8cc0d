#pragma once
// The renderer's own record: one laid-out sample of a snake's body, where one body disc is drawn.
// The controller keeps a pool of them (`segs`) that every snake re-uses from index 0 in every frame;
// it grows to the longest body ever drawn and never shrinks.
#include "world/Records.h"

namespace zozi {

struct MyZoziIllu {
    Number x = 0, y = 0;  // world position of the segment centre
    Number ang = 0;       // direction of the body here, radians (atan2 convention, y down)
    bool iiv = false;     // inside the body view rectangle: drawn
};

}  // namespace zozi
