// The server's world: a match's world stepped for many snakes. The game's own rules do the work
// (motion, growth, boost, collisions and remains, the bots' decisions); this file keeps the
// population and the border that follows it, the pellets over the whole world, and answers what each
// player sees.
#include "server/arena/Arena.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <random>
#include <string_view>

#include "net/Nickname.h"
#include "world/GridRings.h"
#include "world/Tables.h"
#include "world/World.h"

namespace server {

namespace {

using zozi::Int;
using zozi::MyZozi;
using zozi::Number;
using zozi::SnakePtr;

constexpr Number kPi = std::numbers::pi;

// The game's clock counts frame units of 8 ms, and a match runs 1.3 times as fast as that clock
// (the frame loop's advanceClock): one tick of 1000 / 60 ms is 1000 / 60 / 8 * 1.3 frame units.
constexpr uint16_t kTicksPerSecond = 60;
constexpr uint16_t kSnapshotsPerSecond = 30;
constexpr Number kTickMs = 1000.0 / kTicksPerSecond;
constexpr Number kFramesPerTick = kTickMs / 8 * 1.3;

// Pellets a single player sees in the 1600 x 1600 square around its head in steady play, measured on
// the game's own world: the server keeps its whole world at that density.
constexpr Number kPelletsPerSquare = 26;
constexpr Number kSquareSide = 1600;
// A world sized to its population holds its pellets as a match holds them around its player: at most
// 150 in the disc of 1,250 units around the head it makes them in, 30.6 a million square units. Its
// snakes eat them nearly as fast as they come, so what they eat is made again within kRefillTicks.
constexpr Number kMatchPellets = 150, kMatchFoodRadius = 1250;
constexpr Number kPelletsPerSquareUnit = kMatchPellets / (kPi * kMatchFoodRadius * kMatchFoodRadius);

// The room a single-player match gives a snake. The match keeps its 14 bots inside the box it culls
// them outside of: its screen and 1,500 units on every side. On the 1920 x 1080 screen a view holds
// (the server's views are that screen's) at the zoom of a new snake (0.7) that box is 5,743 x 4,543
// units, 26.1 million square units, so each other snake a player meets has 1.86 million square units
// of it. A world of N snakes at that density is a disc of N - 1 such shares: radius 770 * sqrt(N - 1),
// 3,357 for 20, 7,663 for 100, 24,343 for 1,000.
constexpr Number kMatchBoxSquareUnits = (2 * (960 / 0.7 + 1500)) * (2 * (540 / 0.7 + 1500));
constexpr Number kMatchBots = 14;
constexpr Number kSquareUnitsPerSnake = kMatchBoxSquareUnits / kMatchBots;
// Never less than a long snake's screen (1920 / 0.35 / 2 units half-wide) could want room to turn in.
constexpr Number kMinBorder = 2400;
// The border moves in at most this far a tick (120 units a second, a tenth of a snake's own speed),
// and only while every living snake's body is this far inside the place it moves to: never onto a
// snake, and rarely where one sees it move.
constexpr Number kBorderStepIn = 2;
constexpr Number kBorderClearance = 1200;
constexpr size_t kRefillTicks = 20;
// The dropped pellets the world may hold whatever its size, so that the remains of a long snake in a
// small world are not taken away at once (all of them in one view is a snapshot of about 60 KB).
constexpr size_t kMinPelletBound = 4096;
// Tries to find a new player's place with no body near it; each try looks a quarter of the clearance
// further out than the spawn radius, so a crowded centre still gives a free place, as near as it can.
constexpr int kPlayerPlaceTries = 64;
// A server that starts its players within a screen of each other (a spawn radius under the usual
// clearance of 400) wants them to meet at once: there a place is free with no body within 150
// units, three body points and twice the reach of a head, which a new snake needs a sixth of a
// second to cover.
constexpr Number kCloseClearance = 150;

// The most pellets the world holds: its own food twice over. Half of it is the food the world keeps
// everywhere; the other half is room for what snakes drop (the remains of the dead, the pellets of a
// boost) before it is eaten, the remains of a dozen snakes of a few hundred points at once. The
// oldest dropped pellets go first once that is full. Even if every one of them lay in a single view
// (the widest, of a long snake, normally holds about 260), a full snapshot is 14 bytes a pellet, about
// 400 KB, and a delta that lost and gained all of them 22 bytes a pellet: both within the protocol's
// message and list limits.
constexpr size_t kPelletBoundFactor = 2;

// The view: the screen the game shows (16:9, 1920 x 1080) at the zoom of the snake's size, with a
// sector to spare on every side.
constexpr Number kScreenHalfWidth = 960, kScreenHalfHeight = 540;

// Same numbers as the game draws: 53 random bits scaled into [0, 1).
class SeededRandom final : public zozi::RandomSource {
  public:
    explicit SeededRandom(uint64_t seed) : rng_(seed) {}
    Number next() override { return static_cast<Number>(rng_() >> 11) * 0x1.0p-53; }

  private:
    std::mt19937_64 rng_;
};

// The game's zoom for a snake of sct points.
Number zoomFor(Int sct) {
    return 0.35 + 0.35 / std::max<Number>(1, (sct + 16) / 36.0);
}

uint32_t scoreValue(Int score) {
    return score > 0 ? static_cast<uint32_t>(score) : 0u;
}

bool blankName(const std::string& nick) {
    return std::all_of(nick.begin(), nick.end(), [](char c) { return c == ' '; });
}

// The number of a guest name ("Guest 12": 12), or 0 for any other name.
uint32_t guestNumber(const std::string& nick) {
    constexpr std::string_view prefix = "Guest ";
    if (nick.size() <= prefix.size() || nick.size() > prefix.size() + 9 ||
        nick.compare(0, prefix.size(), prefix) != 0)
        return 0;
    uint32_t n = 0;
    for (size_t i = prefix.size(); i < nick.size(); ++i) {
        if (nick[i] < '0' || nick[i] > '9') return 0;
        n = n * 10 + static_cast<uint32_t>(nick[i] - '0');
    }
    return nick[prefix.size()] == '0' ? 0 : n;
}

}  // namespace

double borderFor(size_t snakes) {
    const Number others = static_cast<Number>(std::max<size_t>(snakes, 2) - 1);
    return std::max(kMinBorder, std::sqrt(others * kSquareUnitsPerSnake / kPi));
}

// The arena's rules of the world's step: pellets over the whole world, bots kept at their number, and
// every bot steering by the snake nearest to it.
struct Arena::Impl final : zozi::StepRules {
    struct Member {
        SnakePtr sk;
        bool player = false;
        bool boost = false;  // the player's last boost wish
        uint32_t kills = 0;  // snakes that died on its body
        uint32_t born = 0;   // the tick it joined at
    };

    explicit Impl(ArenaOptions o) : options(o), random(o.seed), w(random) {}

    ArenaOptions options;
    SeededRandom random;
    zozi::World w;
    net::WorldConstants world_constants;
    uint32_t tick_count = 0;
    Int next_id = 1;
    std::map<uint32_t, Member> members;  // the living snakes by id
    size_t player_count = 0;
    size_t bot_count = 0;
    size_t pellet_target = 0;
    size_t pellet_bound = 0;
    // The border is the world's grd98; with a population it follows the snakes (keepBorder).
    Number border_target = 0;
    std::vector<std::array<Number, 4>> player_views;  // scratch of dropSurplusBots
    // The pellets snakes dropped (remains, boosts), oldest first, for the bound; pellets that are
    // gone leave the front as it is reached, or all at once when they pile up (compactDropped).
    std::deque<zozi::FoodPtr> dropped;
    size_t dropped_kept = 0;  // entries after the last compaction
    uint32_t food_seen = 0;   // the last pellet id takeDropped looked at
    std::vector<ArenaDeath> death_list;
    std::vector<net::PelletEaten> eaten_list;

    // A box around each living snake's head and live points, for the views; rebuilt once a tick.
    struct Box {
        const MyZozi* sk = nullptr;
        uint32_t id = 0;
        Number x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    mutable std::vector<Box> boxes;
    mutable uint32_t boxes_tick = UINT32_MAX;
    // The uneaten pellets as the food grid holds them, cell by cell, with what a view sends of each:
    // a view reads them side by side instead of following a pointer to every pellet of its cells;
    // rebuilt once a tick.
    struct PelletRecord {
        Number x = 0, y = 0;
        net::PelletView view;
    };
    mutable std::vector<PelletRecord> pellet_records;
    mutable std::vector<uint32_t> pellet_cells;  // where each cell's records start, and the end
    mutable std::vector<std::pair<uint32_t, PelletRecord>> pellet_scratch;  // by cell, in the list's order
    mutable std::vector<uint32_t> pellet_fill;
    mutable uint32_t pellets_tick = UINT32_MAX;
    // The tick whose pellets pellet_scratch holds (in the list's order, a cell each, UINT32_MAX for
    // an eaten one): gathered in chunks, maybe on several threads, before buildPellets sets them out.
    mutable uint32_t pellets_gathered_tick = UINT32_MAX;
    static constexpr size_t kPelletChunk = 1024;
    // The living snakes longest first, with each one's place; rebuilt once a tick when asked.
    mutable std::vector<const Member*> board;
    mutable std::map<uint32_t, uint32_t> board_rank;
    mutable uint32_t board_tick = UINT32_MAX;
    // The snakes or pellets changed between ticks: what the readers keep is made again when asked.
    void readersStale() { boxes_tick = board_tick = pellets_tick = pellets_gathered_tick = UINT32_MAX; }

    // The grid of the living heads, for the bots' aims; built at each world tick.
    static constexpr Number kHeadCell = 1024;
    Int head_side = 0;
    std::vector<std::vector<MyZozi*>> head_cells;
    // With a population the bots make for the players as a match's bots make for its player: the grid
    // of the players' heads alone.
    std::vector<std::vector<MyZozi*>> player_cells;
    size_t player_heads = 0;

    void start();
    void fillConstants();
    bool sized() const { return options.population > 0; }
    size_t wantedBots() const {
        if (!sized()) return static_cast<size_t>(std::max(0, options.bots));
        const size_t population = static_cast<size_t>(options.population);
        return player_count < population ? population - player_count : 0;
    }
    // The border for `snakes` snakes: out at once, and the pellets with it; in by keepBorder.
    void growBorder(size_t snakes);
    void setBorder(Number r);
    void keepBorder();
    void takePelletsOutside();
    void dropSurplusBots();
    bool inPlayersView(const MyZozi& s) const;
    std::string guestName() const;
    void refillFood(size_t most);
    bool listed(const zozi::Mydtem& p) const {
        return p.slot >= 0 && p.slot <= w.foods_cm1 && w.foods[static_cast<size_t>(p.slot)].get() == &p;
    }
    void takeDropped();
    void compactDropped();
    void keepPelletBound();
    // New snakes go inside the border, or inside the place it moves to when it is on its way in.
    Number spawnReach() const {
        if (border_target > 0 && border_target < w.grd98) return std::max<Number>(0, shrinkKeep() * 0.94);
        return w.grd98 * 0.94;
    }
    // While the border is on its way in, every living body must be this far from the centre at most
    // for its next step.
    Number shrinkKeep() const { return w.grd98 - kBorderStepIn - kBorderClearance; }
    Number randomRadius() { return std::sqrt(w.random()) * spawnReach(); }
    Number playerRadius() {
        const Number r = options.spawn_radius;
        if (r < 0 || r >= spawnReach()) return randomRadius();
        return std::sqrt(w.random()) * r;
    }
    SnakePtr spawnBot();
    SnakePtr spawnPlayer(const std::string& nick, uint8_t skin);
    void keepBots(int attempts);
    void buildHeadGrid();
    const MyZozi* nearestIn(const std::vector<std::vector<MyZozi*>>& cells, const MyZozi& s) const;
    const MyZozi* nearestSnake(const MyZozi& s) const {
        return player_heads > 0 ? nearestIn(player_cells, s) : nearestIn(head_cells, s);
    }
    void collectDeaths();
    void buildBoxes() const;
    void buildPellets() const;
    size_t startPellets() const;  // the chunks to gather, 0 if gathered or built already this tick
    void gatherPellets(size_t chunk) const;
    void buildBoard() const;
    // The snakes and pellets in the view of a screen at zoom `gsc` centred on (cx, cy).
    void viewAround(Number cx, Number cy, Number gsc, net::View& out) const;
    uint32_t newId() { return static_cast<uint32_t>(next_id++); }

    // ---- the rules of the step ----
    void keepPopulation(zozi::World&) override {
        if (sized()) {
            keepBorder();
            // Every players' view against every bot to go: a quarter of a second late costs nothing.
            if (tick_count % 15 == 0) dropSurplusBots();
        }
        refillFood(std::max<size_t>(1, pellet_target / (sized() ? kRefillTicks : 1200)));
    }
    bool ticks(const zozi::World&) const override { return true; }
    void populate(zozi::World&) override {
        keepBots(4);
        buildHeadGrid();
    }
    bool steers(const zozi::World&, const MyZozi& s) const override {
        if (s.id <= 0) return false;  // dead
        auto it = members.find(static_cast<uint32_t>(s.id));
        return it != members.end() && !it->second.player;
    }
    const MyZozi* aimFor(const zozi::World&, const MyZozi& s) const override { return nearestSnake(s); }
    // Before the food step, which removes what it takes away.
    void afterSnakes(zozi::World&) override { keepPelletBound(); }
};

void Arena::Impl::start() {
    w.fillAngleTables();
    w.buildRamps();
    w.buildStripeTable();
    w.buildFakeLeaderboard();  // the bots' names
    w.setMatchConstants();
    w.single_player = true;  // collisions and deaths happen
    w.keep_eaten = true;
    if (sized()) {
        // The world's frame (the centre and the grids) holds the largest border the arena can need,
        // every player in with the bots that have not gone yet; the border starts at the population's.
        const size_t most =
            static_cast<size_t>(options.population) + static_cast<size_t>(std::max(0, options.max_players));
        w.grd = std::max(w.grd, std::ceil(borderFor(most) / 0.98));
        border_target = borderFor(static_cast<size_t>(options.population));
        w.grd98 = border_target;
    }
    w.startFoodGrid();
    setBorder(w.grd98);
    refillFood(pellet_target);
    food_seen = w.food_made;
    // Pellets made before the first tick start settled, as if the world had always run.
    w.countFrameUnits(1000);
    w.updateFood();
    w.countFrameUnits(0);

    const size_t bots = wantedBots();
    for (size_t t = 0; t < bots * 4 && bot_count < bots; ++t) keepBots(1);
}

void Arena::Impl::setBorder(Number r) {
    w.grd98 = r;
    fillConstants();
    const Number area = kPi * r * r;
    pellet_target = static_cast<size_t>(sized() ? area * kPelletsPerSquareUnit
                                                : area / (kSquareSide * kSquareSide) * kPelletsPerSquare);
    pellet_bound = std::max(pellet_target * kPelletBoundFactor, sized() ? kMinPelletBound : 0);
}

void Arena::Impl::growBorder(size_t snakes) {
    const Number r = borderFor(snakes);
    border_target = std::max(border_target, r);
    if (r <= w.grd98) return;
    // Out at once, with the pellets of the new room: a world that grows for a player is as full as
    // before, everywhere.
    setBorder(r);
    refillFood(pellet_target);
}

void Arena::Impl::keepBorder() {
    // The border wants the room of the population, or of the players when they are more (bots over
    // the population are on their way out).
    const size_t snakes = std::max(static_cast<size_t>(options.population), player_count);
    const Number want = borderFor(snakes);
    if (want > w.grd98) {
        growBorder(snakes);
        return;
    }
    border_target = want;
    if (want >= w.grd98) return;
    // In only where nobody is: a step while the farthest living body is well inside the new border.
    const Number next = std::max(want, w.grd98 - kBorderStepIn);
    const Number keep = shrinkKeep();
    for (const auto& sp : w.snakes) {
        if (sp->dead) continue;
        auto far = [&](Number x, Number y) {
            const Number dx = x - w.grd, dy = y - w.grd;
            return dx * dx + dy * dy > keep * keep;
        };
        if (far(sp->xx, sp->yy)) return;
        for (auto it = sp->pts.rbegin(); it != sp->pts.rend(); ++it) {
            if ((*it)->dying) break;
            if (far((*it)->xx, (*it)->yy)) return;
        }
    }
    setBorder(next);
    takePelletsOutside();
}

void Arena::Impl::takePelletsOutside() {
    // Pellets the border passed are taken away as if eaten by nobody (the food step removes them).
    for (Int i = 0; i <= w.foods_cm1; ++i) {
        zozi::Mydtem& p = *w.foods[static_cast<size_t>(i)];
        if (p.eaten || w.insideWorld(p.xx, p.yy)) continue;
        p.eaten = true;
        p.eaten_by.reset();
        w.detachFoodBatch(p);
    }
}

bool Arena::Impl::inPlayersView(const MyZozi& s) const {
    auto inside = [&](Number x, Number y) {
        for (const auto& v : player_views)
            if (x >= v[0] && x <= v[2] && y >= v[1] && y <= v[3]) return true;
        return false;
    };
    if (inside(s.xx, s.yy)) return true;
    for (auto it = s.pts.rbegin(); it != s.pts.rend(); ++it) {
        if ((*it)->dying) break;
        if (inside((*it)->xx, (*it)->yy)) return true;
    }
    return false;
}

void Arena::Impl::dropSurplusBots() {
    // A bot goes without a trace only where no player sees it go: more bots than the population
    // leaves room for, or one whose head holds up the border on its way in, leaves once it is out of
    // every player's view (a view as view() makes it, a screen to spare) and a new one comes further
    // in. Until then it plays on, and it may die as any snake does.
    const size_t wanted = wantedBots();
    const bool shrinking = border_target < w.grd98;
    if (bot_count <= wanted && !shrinking) return;
    player_views.clear();
    for (const auto& [id, m] : members) {
        if (!m.player || m.sk->dead) continue;
        const Number gsc = zoomFor(m.sk->sct);
        const Number hw = 2 * kScreenHalfWidth / gsc + w.sector_size,
                     hh = 2 * kScreenHalfHeight / gsc + w.sector_size;
        player_views.push_back({m.sk->xx - hw, m.sk->yy - hh, m.sk->xx + hw, m.sk->yy + hh});
    }
    const Number keep = shrinkKeep();
    for (auto it = members.begin(); it != members.end();) {
        Member& m = it->second;
        MyZozi& s = *m.sk;
        const Number dx = s.xx - w.grd, dy = s.yy - w.grd;
        const bool surplus = bot_count > wanted || (shrinking && dx * dx + dy * dy > keep * keep);
        if (m.player || s.dead || !surplus || inPlayersView(s)) {
            ++it;
            continue;
        }
        w.applyDeathRule(s);  // it fades where nobody looks, and leaves no remains
        --bot_count;
        it = members.erase(it);
        readersStale();
    }
}

std::string Arena::Impl::guestName() const {
    // The lowest number no player's name has taken.
    std::vector<bool> taken(player_count + 2, false);
    for (const auto& [id, m] : members) {
        if (!m.player) continue;
        const uint32_t n = guestNumber(m.sk->nick);
        if (n > 0 && n < taken.size()) taken[n] = true;
    }
    uint32_t n = 1;
    while (taken[n]) ++n;
    return "Guest " + std::to_string(n);
}

void Arena::Impl::fillConstants() {
    net::WorldConstants& c = world_constants;
#define ZOZI_FROM_WORLD(wire, game, ...) c.wire = w.game;
    ZOZI_WORLD_CONSTANTS(ZOZI_FROM_WORLD)
#undef ZOZI_FROM_WORLD
    c.frames_per_tick = kFramesPerTick;
    c.ticks_per_second = kTicksPerSecond;
    c.snapshots_per_second = kSnapshotsPerSecond;
}

void Arena::Impl::refillFood(size_t most) {
    // New pellets as the game makes them around a player: size, colour and whole coordinates.
    for (size_t n = 0; n < most && static_cast<size_t>(w.foods_cm1 + 1) < pellet_target; ++n) {
        const Int colour = zozi::toInt32(std::floor(w.random() * 9));
        const Number ang = w.random() * 2 * kPi;
        // While the border is on its way in, the new food is inside the place it goes to: the bots,
        // who follow the food, leave the rim to it.
        const Number r = std::sqrt(w.random()) * (spawnReach() < w.grd98 * 0.94 ? spawnReach() : w.grd98);
        const Number x = zozi::toInt32(w.grd + std::cos(ang) * r);
        const Number y = zozi::toInt32(w.grd + std::sin(ang) * r);
        const Number size = 2 + std::pow(w.random(), 2.5) * 14.5;
        if (!w.insideWorld(x, y)) continue;
        zozi::FoodPtr p = w.newFood(x, y, size, false, colour);
        w.setFoodSector(*p);
    }
}

void Arena::Impl::takeDropped() {
    // Only the food step takes pellets out of the list, so those made since it last ran (since the
    // last call) are still its tail, in the order they were made. The dropped ones appear fast; the
    // world's own food does not.
    Int first = w.foods_cm1 + 1;
    while (first > 0 && w.foods[static_cast<size_t>(first - 1)]->id > food_seen) --first;
    for (Int i = first; i <= w.foods_cm1; ++i) {
        const zozi::FoodPtr& p = w.foods[static_cast<size_t>(i)];
        if (p->rsp > 1) dropped.push_back(p);
    }
    food_seen = w.food_made;
    if (dropped.size() > 2 * dropped_kept + 4096) compactDropped();
}

void Arena::Impl::compactDropped() {
    dropped.erase(std::remove_if(dropped.begin(), dropped.end(),
                                 [&](const zozi::FoodPtr& p) { return !listed(*p) || p->eaten; }),
                  dropped.end());
    dropped_kept = dropped.size();
}

void Arena::Impl::keepPelletBound() {
    takeDropped();
    // The oldest dropped pellets are taken away, as if eaten by nobody: the food step removes them,
    // and a view that held one sees it go.
    size_t count = static_cast<size_t>(w.foods_cm1 + 1);
    while (count > pellet_bound && !dropped.empty()) {
        const zozi::FoodPtr p = std::move(dropped.front());
        dropped.pop_front();
        if (!listed(*p) || p->eaten) continue;
        p->eaten = true;
        p->eaten_by.reset();
        w.detachFoodBatch(*p);
        --count;
    }
    if (dropped_kept > dropped.size()) dropped_kept = dropped.size();
}

SnakePtr Arena::Impl::spawnBot() {
    const Number pa = w.random() * 2 * kPi, pr = randomRadius();
    const Number hx = zozi::toInt32(w.grd + std::cos(pa) * pr);
    const Number hy = zozi::toInt32(w.grd + std::sin(pa) * pr);
    const Number a = w.random() * 2 * kPi;
    Int s = zozi::toInt32(w.random() * 9);
    if (w.random() < 0.5) s = std::min(zozi::toInt32(w.random() * (w.max_skin_cv + 1)), w.max_skin_cv);
    return w.layBot(next_id, hx, hy, a, s);
}

SnakePtr Arena::Impl::spawnPlayer(const std::string& nick, uint8_t skin) {
    // As a match places its player: two points behind the place, the head on the farther one, on a
    // heading at random; the place is one where no body is near. Within a small spawn radius there
    // may be no such place (with 0 the first try is the centre), so the tries reach further out as
    // they fail: the players still start close together, as such a server wants, but never on a body.
    // Should every try fail, the last one is taken as it comes.
    const Number clear = options.spawn_radius >= 0 && options.spawn_radius < zozi::World::player_clearance
                             ? kCloseClearance
                             : zozi::World::player_clearance;
    for (int t = 0; t < kPlayerPlaceTries; ++t) {
        const Number pa = w.random() * 2 * kPi;
        const Number pr = std::min(playerRadius() + clear * t / 4, spawnReach());
        const Number hx = zozi::toInt32(w.grd + std::cos(pa) * pr);
        const Number hy = zozi::toInt32(w.grd + std::sin(pa) * pr);
        const Number a = w.random() * 2 * kPi;
        const Number back = zozi::World::start_points * w.msl;  // from the head to the tail
        const Number ux = std::cos(a), uy = std::sin(a);
        if (t < kPlayerPlaceTries - 1 &&
            (w.bodyPointNear(hx, hy, clear) || w.bodyPointNear(hx - ux * back, hy - uy * back, clear)))
            continue;
        return w.placeSnake(next_id, hx, hy, a, skin, nick, false);
    }
    return nullptr;
}

void Arena::Impl::keepBots(int attempts) {
    const size_t bots = wantedBots();
    for (int t = 0; t < attempts && bot_count < bots; ++t) {
        // The overlap test of a new body goes through the grid of the bodies; a new snake joins the
        // front of the list, so the grid is built again for every attempt after a success.
        w.buildClearanceGrid(zozi::World::bot_clearance);
        SnakePtr sk = spawnBot();
        w.body_index.live = false;
        if (!sk) continue;
        members[newId()] = Member{.sk = sk, .born = tick_count};
        ++bot_count;
    }
}

void Arena::Impl::buildHeadGrid() {
    head_side = std::max<Int>(1, static_cast<Int>(std::ceil(2 * w.grd / kHeadCell)));
    head_cells.resize(static_cast<size_t>(head_side) * static_cast<size_t>(head_side));
    for (auto& c : head_cells) c.clear();
    for (const auto& sp : w.snakes) {
        if (sp->dead) continue;
        const Int cx = std::clamp<Int>(static_cast<Int>(sp->xx / kHeadCell), 0, head_side - 1);
        const Int cy = std::clamp<Int>(static_cast<Int>(sp->yy / kHeadCell), 0, head_side - 1);
        head_cells[static_cast<size_t>(cy * head_side + cx)].push_back(sp.get());
    }
    player_heads = 0;
    if (!sized()) return;
    player_cells.resize(head_cells.size());
    for (auto& c : player_cells) c.clear();
    for (const auto& [id, m] : members) {
        if (!m.player || m.sk->dead) continue;
        const Int cx = std::clamp<Int>(static_cast<Int>(m.sk->xx / kHeadCell), 0, head_side - 1);
        const Int cy = std::clamp<Int>(static_cast<Int>(m.sk->yy / kHeadCell), 0, head_side - 1);
        player_cells[static_cast<size_t>(cy * head_side + cx)].push_back(m.sk.get());
        ++player_heads;
    }
}

const MyZozi* Arena::Impl::nearestIn(const std::vector<std::vector<MyZozi*>>& cells, const MyZozi& s) const {
    const Int cx = std::clamp<Int>(static_cast<Int>(s.xx / kHeadCell), 0, head_side - 1);
    const Int cy = std::clamp<Int>(static_cast<Int>(s.yy / kHeadCell), 0, head_side - 1);
    const MyZozi* best = nullptr;
    Number best_d = 0;
    auto visit = [&](Int ix, Int iy) {
        if (ix < 0 || iy < 0 || ix >= head_side || iy >= head_side) return;
        for (const MyZozi* o : cells[static_cast<size_t>(iy * head_side + ix)]) {
            if (o == &s || o->dead) continue;
            const Number dx = o->xx - s.xx, dy = o->yy - s.yy;
            const Number d = dx * dx + dy * dy;
            if (!best || d < best_d) {
                best = o;
                best_d = d;
            }
        }
    };
    for (Int k = 0; k < head_side; ++k) {
        // Everything k rings out is at least (k - 1) cells away.
        const Number bound = (k - 1) * kHeadCell;
        if (best && bound > 0 && best_d <= bound * bound) break;
        zozi::visitRing(cx, cy, k, visit);
    }
    return best;
}

void Arena::Impl::collectDeaths() {
    // The kills first, so that a killer that died in the same tick has them in its own record.
    for (auto& [id, mb] : members) {
        const MyZozi& s = *mb.sk;
        if (!s.dead || s.killer <= 0) continue;
        auto k = members.find(static_cast<uint32_t>(s.killer));
        if (k != members.end() && k->first != id) ++k->second.kills;
    }
    for (auto it = members.begin(); it != members.end();) {
        const MyZozi& s = *it->second.sk;
        if (!s.dead) {
            ++it;
            continue;
        }
        ArenaDeath d;
        d.snake = it->first;
        d.killer = s.killer > 0 ? static_cast<uint32_t>(s.killer) : 0;
        d.score = scoreValue(w.scoreOf(s.sct, s.fam));
        d.kills = it->second.kills;
        d.length = s.sct > 0 ? static_cast<uint32_t>(s.sct) : 0u;
        d.ticks = tick_count - it->second.born;
        if (auto k = members.find(d.killer); d.killer != 0 && k != members.end())
            d.killer_name = net::filterNickname(k->second.sk->nick);
        d.player = it->second.player;
        d.x = s.xx;
        d.y = s.yy;
        d.zoom = zoomFor(s.sct);
        death_list.push_back(d);
        if (d.player) {
            --player_count;
        } else {
            --bot_count;
        }
        it = members.erase(it);
    }
}

size_t Arena::Impl::startPellets() const {
    if (pellets_tick == tick_count || pellets_gathered_tick == tick_count) return 0;
    pellets_gathered_tick = tick_count;
    const size_t n = w.food_grid.on() ? static_cast<size_t>(w.foods_cm1 + 1) : 0;
    pellet_scratch.resize(n);
    return (n + kPelletChunk - 1) / kPelletChunk;
}

void Arena::Impl::gatherPellets(size_t chunk) const {
    // Every pellet of the list is in the grid, in the cell of its place (a pellet never moves): read
    // in the list's order, which the world walks every tick.
    const zozi::FoodGrid& grid = w.food_grid;
    const size_t side = static_cast<size_t>(grid.side());
    const size_t end = std::min(pellet_scratch.size(), (chunk + 1) * kPelletChunk);
    for (size_t i = chunk * kPelletChunk; i < end; ++i) {
        const zozi::Mydtem& p = *w.foods[i];
        auto& [c, r] = pellet_scratch[i];
        if (p.eaten) {
            c = UINT32_MAX;
            continue;
        }
        r.x = p.xx;
        r.y = p.yy;
        r.view.id = p.id;
        r.view.at = {net::quantisePosition(p.xx), net::quantisePosition(p.yy)};
        r.view.size = static_cast<uint8_t>(std::clamp<Int>(static_cast<Int>(std::lround(p.sz)), 1, 255));
        r.view.colour = static_cast<uint8_t>(p.cv);
        c = static_cast<uint32_t>(static_cast<size_t>(grid.cellOf(p.yy)) * side +
                                  static_cast<size_t>(grid.cellOf(p.xx)));
    }
}

void Arena::Impl::buildPellets() const {
    if (pellets_tick == tick_count) return;
    for (size_t k = startPellets(), i = 0; i < k; ++i) gatherPellets(i);
    pellets_tick = tick_count;
    pellet_records.clear();
    pellet_cells.clear();
    const zozi::FoodGrid& grid = w.food_grid;
    if (!grid.on()) return;
    // The gathered pellets set out cell by cell.
    const size_t side = static_cast<size_t>(grid.side());
    pellet_cells.assign(side * side + 1, 0);
    size_t live = 0;
    for (const auto& [c, r] : pellet_scratch) {
        if (c == UINT32_MAX) continue;
        ++pellet_cells[c + 1];
        ++live;
    }
    for (size_t c = 1; c < pellet_cells.size(); ++c) pellet_cells[c] += pellet_cells[c - 1];
    pellet_records.resize(live);
    pellet_fill.assign(pellet_cells.begin(), pellet_cells.end() - 1);
    for (const auto& [c, r] : pellet_scratch)
        if (c != UINT32_MAX) pellet_records[pellet_fill[c]++] = r;
}

void Arena::Impl::buildBoxes() const {
    if (boxes_tick == tick_count) return;
    boxes_tick = tick_count;
    boxes.clear();
    for (const auto& [id, m] : members) {
        const MyZozi& s = *m.sk;
        Box b{&s, id, s.xx, s.yy, s.xx, s.yy};
        for (auto it = s.pts.rbegin(); it != s.pts.rend(); ++it) {
            const zozi::MybussDari& p = **it;
            if (p.dying) break;
            b.x1 = std::min(b.x1, p.xx);
            b.x2 = std::max(b.x2, p.xx);
            b.y1 = std::min(b.y1, p.yy);
            b.y2 = std::max(b.y2, p.yy);
        }
        boxes.push_back(b);
    }
}

void Arena::Impl::buildBoard() const {
    if (board_tick == tick_count) return;
    board_tick = tick_count;
    board.clear();
    for (const auto& [id, m] : members) board.push_back(&m);
    // Longest first; equal lengths by age (the lower id joined first).
    std::stable_sort(board.begin(), board.end(), [](const Member* a, const Member* b) {
        return a->sk->sct + a->sk->fam > b->sk->sct + b->sk->fam;
    });
    board_rank.clear();
    for (size_t i = 0; i < board.size(); ++i)
        board_rank[static_cast<uint32_t>(board[i]->sk->id)] = static_cast<uint32_t>(i + 1);
}

// ---- Arena ----

Arena::Arena(ArenaOptions options) : impl_(std::make_unique<Impl>(options)) {
    impl_->start();
}

Arena::~Arena() = default;

const net::WorldConstants& Arena::constants() const {
    return impl_->world_constants;
}

double Arena::border() const {
    return impl_->w.grd98;
}

double Arena::borderTarget() const {
    const Impl& m = *impl_;
    return m.border_target > 0 ? m.border_target : m.w.grd98;
}

std::optional<uint32_t> Arena::join(const std::string& nickname, uint8_t skin) {
    Impl& m = *impl_;
    if (m.options.max_players <= 0 || m.player_count >= static_cast<size_t>(m.options.max_players))
        return std::nullopt;
    // The world makes room for one more first, when the population does not hold it already.
    if (m.sized()) m.growBorder(std::max(static_cast<size_t>(m.options.population), m.player_count + 1));
    std::string name = net::filterNickname(nickname);
    if (blankName(name)) name = m.guestName();
    m.w.buildClearanceGrid(zozi::World::player_clearance);
    SnakePtr sk = m.spawnPlayer(name, skin);
    m.w.body_index.live = false;
    if (!sk) return std::nullopt;
    const uint32_t id = m.newId();
    m.members[id] = Impl::Member{.sk = sk, .player = true, .born = m.tick_count};
    ++m.player_count;
    m.readersStale();
    return id;
}

void Arena::leave(uint32_t snake) {
    Impl& m = *impl_;
    auto it = m.members.find(snake);
    if (it == m.members.end() || !it->second.player) return;
    MyZozi& s = *it->second.sk;
    if (!s.dead) {
        // Remains only for a snake that grew: one that leaves at its start length would make food
        // from nothing at every join and leave.
        if (s.sct > zozi::World::start_points) m.w.layRemains(s);
        m.w.applyDeathRule(s);
        m.keepPelletBound();
    }
    m.members.erase(it);
    --m.player_count;
    m.readersStale();
}

void Arena::steer(uint32_t snake, uint16_t heading, bool boost) {
    Impl& m = *impl_;
    auto it = m.members.find(snake);
    if (it == m.members.end() || !it->second.player) return;
    MyZozi& s = *it->second.sk;
    if (s.dead) return;
    m.w.aimHead(s, net::headingRadians(heading));
    // As the boost control: a press starts the boost and a release ends it; holding it changes nothing.
    // The world ends the boost of a two-point snake that cannot pay its next tick, but only at that
    // tick: a press must meet the same rule, or pressing again and again would ride the ramp for free.
    if (boost != it->second.boost) {
        it->second.boost = boost;
        s.accelerating = boost && m.w.canPayBoost(s);
    }
}

void Arena::tick() {
    Impl& m = *impl_;
    zozi::World& w = m.w;
    m.death_list.clear();
    w.deaths.clear();  // the sounds' reports: nobody takes them here
    ++m.tick_count;
    w.ctm += kTickMs;
    w.countFrameUnits(kFramesPerTick);
    w.step(m);

    for (const auto& e : w.eaten_food)
        m.eaten_list.push_back({e.pellet, e.eater > 0 ? static_cast<uint32_t>(e.eater) : 0u});
    // By pellet, as every client's snapshot looks its eaters up: sorted once here, not once a client.
    std::stable_sort(
        m.eaten_list.begin(), m.eaten_list.end(),
        [](const net::PelletEaten& x, const net::PelletEaten& y) { return x.pellet < y.pellet; });
    w.eaten_food.clear();
    m.collectDeaths();
}

bool Arena::place(uint32_t snake, double x, double y, uint16_t heading) {
    Impl& m = *impl_;
    auto it = m.members.find(snake);
    if (it == m.members.end() || it->second.sk->dead) return false;
    MyZozi& s = *it->second.sk;
    const Number dx = x - s.xx, dy = y - s.yy;
    s.xx = x;
    s.yy = y;
    for (auto& p : s.pts) {
        p->xx += dx;
        p->yy += dy;
    }
    s.ang = s.wang = s.eang = net::headingRadians(heading);
    s.dir = 0;
    // The tip starts here: its path of the next step must not sweep across the world.
    s.ltipx = s.xx + std::cos(s.ang) * s.sc * 29 / 2;
    s.ltipy = s.yy + std::sin(s.ang) * s.sc * 29 / 2;
    s.hlt = true;
    m.readersStale();
    return true;
}

uint32_t Arena::ticks() const {
    return impl_->tick_count;
}

void Arena::view(uint32_t snake, net::View& out) const {
    const Impl& m = *impl_;
    auto it = m.members.find(snake);
    if (it == m.members.end() || it->second.sk->dead) {
        out.tick = m.tick_count;
        out.border = static_cast<uint32_t>(net::quantisePosition(m.w.grd98));
        out.snakes.clear();
        out.pellets.clear();
        return;
    }
    const MyZozi& me = *it->second.sk;
    m.viewAround(me.xx, me.yy, zoomFor(me.sct), out);
}

void Arena::deathView(const ArenaDeath& death, net::View& out) const {
    impl_->viewAround(death.x, death.y, death.zoom, out);
}

void Arena::watchView(uint32_t snake, double& x, double& y, double& zoom, net::View& out) const {
    const Impl& m = *impl_;
    auto it = m.members.find(snake);
    if (snake != 0 && it != m.members.end() && !it->second.sk->dead) {
        const MyZozi& s = *it->second.sk;
        x = s.xx;
        y = s.yy;
        zoom = zoomFor(s.sct);
    }
    m.viewAround(x, y, zoom, out);
}

void Arena::Impl::viewAround(Number cx, Number cy, Number gsc, net::View& out) const {
    const Impl& m = *this;
    out.tick = m.tick_count;
    out.border = static_cast<uint32_t>(net::quantisePosition(m.w.grd98));
    // The snakes are written over the view's own from the front, so that their bodies keep their
    // storage from one view to the next; what is left over goes at the end.
    size_t snakes = 0;
    out.pellets.clear();
    const Number hw = kScreenHalfWidth / gsc + m.w.sector_size,
                 hh = kScreenHalfHeight / gsc + m.w.sector_size;
    const Number x1 = cx - hw, x2 = cx + hw, y1 = cy - hh, y2 = cy + hh;
    auto inside = [&](Number x, Number y) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; };

    m.buildBoxes();
    for (const Impl::Box& b : m.boxes) {
        if (b.x2 < x1 || b.x1 > x2 || b.y2 < y1 || b.y1 > y2) continue;
        const MyZozi& s = *b.sk;
        bool seen = inside(s.xx, s.yy);
        size_t first_live = s.pts.size();
        for (size_t i = s.pts.size(); i-- > 0;) {
            const zozi::MybussDari& p = *s.pts[i];
            if (p.dying) break;
            first_live = i;
            if (!seen && inside(p.xx, p.yy)) seen = true;
        }
        if (!seen) continue;
        if (snakes == out.snakes.size()) out.snakes.emplace_back();
        net::SnakeView& v = out.snakes[snakes++];
        v.id = b.id;
        v.name = net::filterNickname(s.nick);
        v.skin = static_cast<uint8_t>(s.rcv);
        v.head = {net::quantisePosition(s.xx), net::quantisePosition(s.yy)};
        v.heading = net::quantiseHeading(s.ang);
        v.boost = s.accelerating;
        v.body.clear();
        v.body.reserve(s.pts.size() - first_live);
        for (size_t i = first_live; i < s.pts.size(); ++i)
            net::appendBodyPoint(v.body, s.pts[i]->xx, s.pts[i]->yy);
    }
    out.snakes.resize(snakes);

    m.buildPellets();
    const zozi::FoodGrid& grid = m.w.food_grid;
    if (grid.on()) {
        const Int side = grid.side();
        const Int cx1 = grid.cellOf(x1), cx2 = grid.cellOf(x2), cy1 = grid.cellOf(y1), cy2 = grid.cellOf(y2);
        for (Int cy = cy1; cy <= cy2; ++cy) {
            // The cells of a row lie side by side in the records.
            const size_t row = static_cast<size_t>(cy) * static_cast<size_t>(side);
            const uint32_t end = m.pellet_cells[row + static_cast<size_t>(cx2) + 1];
            for (uint32_t i = m.pellet_cells[row + static_cast<size_t>(cx1)]; i < end; ++i) {
                const Impl::PelletRecord& r = m.pellet_records[i];
                if (inside(r.x, r.y)) out.pellets.push_back(r.view);
            }
        }
    }
    // Pellet ids are unique: a plain sort, so that sortView finds them in order already.
    std::sort(out.pellets.begin(), out.pellets.end(),
              [](const net::PelletView& a, const net::PelletView& b) { return a.id < b.id; });
    net::sortView(out);
}

size_t Arena::pelletChunks() const {
    return impl_->startPellets();
}

void Arena::gatherPellets(size_t chunk) const {
    impl_->gatherPellets(chunk);
}

void Arena::readyReaders(bool leaderboard) const {
    impl_->buildBoxes();
    impl_->buildPellets();
    if (leaderboard) impl_->buildBoard();
}

const std::vector<net::PelletEaten>& Arena::eaten() const {
    return impl_->eaten_list;
}

void Arena::clearEaten() {
    impl_->eaten_list.clear();
}

net::Leaderboard Arena::leaderboard(uint32_t snake) const {
    const Impl& m = *impl_;
    m.buildBoard();
    net::Leaderboard lb;
    for (size_t i = 0; i < m.board.size() && i < net::kLeaderboardSize; ++i) {
        const MyZozi& s = *m.board[i]->sk;
        lb.top.push_back({net::filterNickname(s.nick), scoreValue(m.w.scoreOf(s.sct, s.fam))});
    }
    lb.snakes = static_cast<uint32_t>(m.board.size());
    lb.players = static_cast<uint32_t>(std::min(m.player_count, m.board.size()));
    auto it = m.members.find(snake);
    if (it != m.members.end() && !it->second.sk->dead) {
        auto r = m.board_rank.find(snake);
        lb.rank = r == m.board_rank.end() ? 0 : r->second;
        lb.kills = it->second.kills;
        lb.score = scoreValue(m.w.scoreOf(it->second.sk->sct, it->second.sk->fam));
    }
    return lb;
}

const std::vector<ArenaDeath>& Arena::deaths() const {
    return impl_->death_list;
}

size_t Arena::players() const {
    return impl_->player_count;
}

size_t Arena::bots() const {
    return impl_->bot_count;
}

size_t Arena::snakes() const {
    return impl_->members.size();
}

size_t Arena::pellets() const {
    return static_cast<size_t>(impl_->w.foods_cm1 + 1);
}

size_t Arena::pelletBound() const {
    return impl_->pellet_bound;
}

ArenaLoad Arena::load() const {
    const Impl& m = *impl_;
    return {pellets(), m.w.snakes.size(), m.dropped.size()};
}

}  // namespace server
