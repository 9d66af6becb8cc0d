#pragma once
// Arena: the server's world. One circular world on the world library, holding the players' snakes and
// the server's bots, pellets over the whole world, and the board of the longest snakes. Sized to a
// population, its border follows the snakes in it so that a player meets others as often as in a
// single-player match. The server feeds it the players' inputs and steps it one fixed tick at a time; after a
// tick it reads what each player sees, the board, and who died.
//
// Everything runs on the thread that owns the arena, but for the reads readyReaders() names. It includes the
// standard library, the world library and the protocol's view types only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Protocol.h"
#include "net/Snapshot.h"

namespace server {

struct ArenaOptions {
    uint64_t seed = 1;  // every random draw of the world comes from this seed
    // Players and bots together (0: bots kept at `bots` in a world of the match's full size). Bots
    // fill the places players leave and go as players come, and the border follows the population:
    // borderFor().
    int population = 0;
    int bots = 20;          // without a population: the server's bots, kept at this number (0: none)
    int max_players = 100;  // players at once; join() refuses more
    // Players join within this many world units of the world's centre (0: as near it as a free place
    // is); negative, or more than the world holds: anywhere inside the border. Either way no body is
    // within 400 units of a new player (150 under a radius of 400). Bots are placed over the world.
    double spawn_radius = -1;
};

// A snake that died in the last tick.
struct ArenaDeath {
    uint32_t snake = 0;       // its id
    uint32_t killer = 0;      // the snake whose body its head crossed; 0 for the world's border
    uint32_t score = 0;       // its final score
    uint32_t kills = 0;       // snakes that died on its body in its life
    uint32_t length = 0;      // its body points at the end
    uint32_t ticks = 0;       // the ticks it lived
    std::string killer_name;  // the killer's name (empty for the border or a killer already gone)
    bool player = false;      // a player's snake (else a bot)
    // Where its head was and the zoom of its size then: the view it had, for deathView().
    double x = 0, y = 0, zoom = 1;
};

// What the world holds that every tick walks, for tests and tools that watch it stay bounded.
struct ArenaLoad {
    size_t pellets = 0;       // listed pellets, eaten ones still flying included
    size_t world_snakes = 0;  // snakes the world steps: the living and the dead still fading
    size_t dropped = 0;       // the arena's record of dropped pellets, kept for the bound
};

// The border's radius for a world of `snakes` snakes, players and bots: the area a single-player
// match gives each of its snakes (borderFor's comment in Arena.cpp), never less than a few screens.
double borderFor(size_t snakes);

class Arena {
  public:
    explicit Arena(ArenaOptions options);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // The world's constants as a client must know them (sizes, speeds, the tick's frame units).
    const net::WorldConstants& constants() const;

    // A new player's snake, named by the nickname rule, at a place with no body near; its id, or
    // nothing when max_players are in already. A nickname with nothing to show becomes "Guest N",
    // N the lowest number no other player's guest name has.
    std::optional<uint32_t> join(const std::string& nickname, uint8_t skin);
    // The player left: its snake dies where it is unless it died already; it leaves remains only if
    // it grew beyond its start length.
    void leave(uint32_t snake);
    // The player's wanted heading (net::quantiseHeading units) and boost, kept until the next input.
    // A press of boost starts it only if the snake can pay its next boost tick.
    void steer(uint32_t snake, uint16_t heading, bool boost);

    // One fixed tick: constants().frames_per_tick frame units, 1000 / ticks_per_second ms of world time.
    void tick();
    uint32_t ticks() const;

    // What the player's snake sees now: the snakes with a point in its view and the pellets in it,
    // sorted (net::sortView). A snake that is not alive sees nothing. The view is the 16:9 screen of
    // 1920 x 1080 the game shows at the zoom of the snake's size, a food sector to spare on each side.
    // A snake's body is its live points, tail first; its heading is the head's, its boost the wish.
    // The view's border is border() in wire units.
    // A pellet's size is the world's pellet size (2 to 16.5) rounded, its colour the colour index.
    void view(uint32_t snake, net::View& out) const;
    // What a snake that died in the last tick sees of its end: the view it had, around where its head
    // was, now with its remains and without itself. The player's last picture of the match.
    void deathView(const ArenaDeath& death, net::View& out) const;
    // What a player who died sees while its connection stays: the view of a living snake (the one
    // that killed it, as view() would give that snake), or, for none, the view around (x, y) at
    // `zoom`. Where `snake` is alive, (x, y, zoom) become its head and zoom, for when it dies too.
    void watchView(uint32_t snake, double& x, double& y, double& zoom, net::View& out) const;
    // Builds now what view(), deathView() and leaderboard() would build at their first call after a
    // change (the boxes around the snakes; with `leaderboard`, the board). Until the arena changes
    // again (a tick, a join, a leave, a steer or a place), those and eaten() only read: several
    // threads may call them at once.
    void readyReaders(bool leaderboard) const;
    // The part of readyReaders() that may run on several threads at once, before it: pelletChunks()
    // on the arena's thread (0: nothing to do), then gatherPellets(i) for every i below it, on any
    // threads, each once.
    size_t pelletChunks() const;
    void gatherPellets(size_t chunk) const;
    // Pellets eaten since the last clearEaten(), by pellet id with their eater, for the snapshots.
    const std::vector<net::PelletEaten>& eaten() const;
    void clearEaten();
    // The ten longest snakes, the player's rank among all snakes (1 = longest), score and kills, and
    // how many players are in.
    net::Leaderboard leaderboard(uint32_t snake) const;
    // The deaths of the last tick (players and bots); the next tick starts a new list.
    const std::vector<ArenaDeath>& deaths() const;

    // For tests and tools: moves a living snake whole (its body keeps its shape) so that its head is
    // at (x, y) in world units, turned to `heading`. False for a snake that is not alive.
    bool place(uint32_t snake, double x, double y, uint16_t heading);

    // The border's radius now (world units around the centre (grd, grd)): a snake whose head goes
    // past it dies. It moves out at once when the population grows and in, a little a tick, while no
    // snake is near it.
    double border() const;
    // The radius the border is on its way to.
    double borderTarget() const;

    size_t players() const;  // living players' snakes
    size_t bots() const;     // living bots
    size_t snakes() const;   // every living snake, players and bots
    size_t pellets() const;
    // The most pellets the world holds after a tick: past it, the oldest that snakes dropped go.
    size_t pelletBound() const;
    ArenaLoad load() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
