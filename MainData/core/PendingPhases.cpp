// Phases and start-up steps whose subsystems are not built yet. Each does nothing until its owner
// defines it in its own file and deletes it here.
#include "MainData/core/MyZoziPutta.h"

namespace zozi {}  // namespace zozi
