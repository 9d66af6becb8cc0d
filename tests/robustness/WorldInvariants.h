#pragma once
// What must hold of the controller's records between any two frames, whatever the player did: the
// pellet list, the sector batches, the snakes and their index, the input state of the controls, the
// buttons' hit areas, the nickname and the stored settings. Checked by the fuzz and soak tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "MainData/core/MyZoziPutta.h"

namespace robustness {

// Success, or the first broken rule.
::testing::AssertionResult worldHolds(const zozi::MyZoziPutta& c);
// The settings file in `dataDir` holds only values the game itself writes (or no file at all).
::testing::AssertionResult storedSettingsHold(const std::filesystem::path& dataDir);

}  // namespace robustness
