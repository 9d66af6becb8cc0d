// The controller's side of the world's steps: the player's death the world reports ends the match, and
// the boost control of the player's snake.
#include "MainData/core/MyZoziPutta.h"

namespace zozi {

void MyZoziPutta::takeDeathReport() {
    if (!player_died) return;
    player_died = false;
    endSinglePlayer();
}

void MyZoziPutta::stepSnakes() {
    World::stepSnakes();
    takeDeathReport();
}

bool MyZoziPutta::stepSnake(MyZozi& sk) {
    const bool gone = World::stepSnake(sk);
    takeDeathReport();
    return gone;
}

void MyZoziPutta::applyDeathRule(MyZozi& sk) {
    World::applyDeathRule(sk);
    takeDeathReport();
}

void MyZoziPutta::setAcceleration(bool on) {
    if (choosing_skin) return;
    if (single_player && snake) snake->accelerating = on;
}

}  // namespace zozi
