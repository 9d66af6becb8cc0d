#pragma once
// The world's step and the snake factory's description: what the match, the server and the online
// client call. One step runs phases 17 to 19 in their order (the population and the world tick, the
// boost ramp, every snake's step with its collisions and deaths, the pellets); what differs between
// worlds (a match's population centred on its one player, an arena's over its whole disc) is the
// caller's StepRules. What a step did comes back in World's reports (deaths, the pellets settled,
// moving and eaten), read after the step, never by the world calling the view.
#include <string>

#include "world/Records.h"

namespace zozi {

class World;

// The part of a step that each kind of world decides for itself. The hooks run at fixed places of
// World::step and World::worldTick, and nowhere else.
class StepRules {
  public:
    virtual ~StepRules() = default;
    // Phase 17, first: the food and the population each world keeps on its own timers.
    virtual void keepPopulation(World& w) = 0;
    // Whether the world tick runs at all (its 100 ms timer is the world's own).
    virtual bool ticks(const World& w) const = 0;
    // World tick, before the snakes eat.
    virtual void beforeFeeding(World&) {}
    // World tick, after eating and boosting and before the bots decide: new bots.
    virtual void populate(World& w) = 0;
    // World tick: whether s is a bot this world steers, and the snake it steers by (null: none).
    virtual bool steers(const World& w, const MyZozi& s) const = 0;
    virtual const MyZozi* aimFor(const World& w, const MyZozi& s) const = 0;
    // After every snake's step (phase 18) and before the pellets' (phase 19).
    virtual void afterSnakes(World&) {}
    // After the pellets' step: this step's reports are complete.
    virtual void afterFood(World&) {}
};

// A single-player match: pellets appear and go around the player, bots are spawned near it and culled
// out of its view, the simulated board drifts, and every bot steers by the player's snake. The world
// tick waits for the player's snake.
class MatchRules : public StepRules {
  public:
    void keepPopulation(World& w) override;
    bool ticks(const World& w) const override;
    void beforeFeeding(World& w) override;
    void populate(World& w) override;
    bool steers(const World& w, const MyZozi& s) const override;
    const MyZozi* aimFor(const World& w, const MyZozi& s) const override;
    // The simulated board was updated in this step's phase 17.
    virtual void boardChanged(World&) {}
};

// A new snake, complete: at rest on its heading at the base speed, its size and length worked out
// from its body. Fields left out take the values shown.
struct SnakeDef {
    Int id = 0;
    Number x = 0, y = 0;        // the head
    Number ang = 0;             // its heading; the eyes and the wish look the same way
    Int skin = 0;               // the skin number asked for
    PointList* body = nullptr;  // tail first, moved from; null: no points
    std::string nick;
    bool player = false;  // becomes the world's `snake` before its length is worked out
};

}  // namespace zozi
