#pragma once
// What the match flow asks of the device services. Call these from the start buttons' click
// handlers and from game over, in the places noted; each one does its steps in the game's order and
// skips any service that startServices() has not made (or that the device lacks).
//
//   Start buttons, steps 1-3 of the click:
//     if (!startButtonPressed(root_mc, StartButton::MultiPlayer, stg.network())) return;  // alert shown
//     ... steps 4-6 (focus, settings panel, start conditions) follow in the match flow
//   endSinglePlayer, step 1:   gameOverInterstitial(root_mc, whichAdd);
//   endSinglePlayer, step 7:   sendPageView(root_mc, "Game Win/Over");
// `host` is the game's entry object, which holds the services and the match mode; a controller built
// without one (null, as in tests of the arena alone) has neither, and only the network gate applies.
#include <string>

#include "platform/runtime/Services.h"

class Zozi;

namespace zozi {

enum class StartButton { MultiPlayer, SinglePlayer };

// MultiPlayer: sets host->DummyMultiplayer true; without a network shows "Network Problem !" and
// returns false (no page view, no ad); with one sends the page view "MultiPlayer Game", fetches an
// AdMob interstitial and returns true.
// SinglePlayer: fetches an AdMob interstitial, sets host->DummyMultiplayer false, sends the page view
// "SinglePlayer Game" and returns true. The network is not asked.
// A true answer only lets the click go on: the match flow may still refuse the start, after the page
// view and the fetch have happened.
bool startButtonPressed(Zozi* host, StartButton button, platform::NetworkStatus& network);

// One interstitial per game over, the networks taking turns: flips `whichAdd` (the controller's
// field), then shows AdMob's kept interstitial when it became true, Chartboost's when it became false.
// The first game over after start (whichAdd false) uses AdMob.
void gameOverInterstitial(Zozi* host, bool& whichAdd);

// Records a page view by name; nothing when there is no tracker.
void sendPageView(Zozi* host, const std::string& page);

// An online match's connection could not be made or was lost: the network alert's title with what
// happened, and "OK". The answer does nothing.
void connectionAlert(platform::Alerts& alerts, const std::string& message);

}  // namespace zozi
