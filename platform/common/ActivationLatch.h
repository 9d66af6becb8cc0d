#pragma once
// The activation of the window or page as a backend last announced it on the stage. The system's
// signals come in pairs and runs (focus lost, then minimised; shown after shown): only a change
// reaches the stage's activate or deactivate listeners, so the game sees the two alternate. The
// stage starts active. The end of a run announces its deactivation on the stage itself, past the
// latch (Runtime.h).
#include "platform/runtime/Stage.h"

namespace platform {

class ActivationLatch {
  public:
    explicit ActivationLatch(Stage& stage) : stage_(stage) {}

    // Fires the stage's activate (on) or deactivate (off) listeners when `on` is news.
    void set(bool on) {
        if (on == active_) return;
        active_ = on;
        if (on)
            stage_.dispatchActivate();
        else
            stage_.dispatchDeactivate();
    }
    bool active() const { return active_; }

  private:
    Stage& stage_;
    bool active_ = true;
};

}  // namespace platform
