#pragma once
// A uniform grid of the snakes' bodies over the world, for the collision test of moving tips. Each
// entry is one snake of the list the grid was built over (entry k is snakes[k] then) with a box around
// its head and its live points; a query gives, highest entry first, the entries whose box grown by the
// reach holds a point. Boxes are exact when the grid is built and only grow afterwards, so a query
// never leaves out a snake whose body is within reach of the point: it may only give more.
#include <vector>

#include "world/Records.h"

namespace zozi {

class BodyIndex {
  public:
    // Entries for `snakes` over a world of side `world_side` (with `skip_dead`, dead ones hold no
    // cells); a query finds the bodies within `reach` of its point.
    void build(const std::vector<SnakePtr>& snakes, Number world_side, Number reach, bool skip_dead);
    void grow(Int k, Number x, Number y);  // entry k's body now also has a point at (x, y)
    void remove(Int k);                    // entry k's snake left the list
    // The entries whose grown box holds (x, y), highest first, into `out` (emptied first).
    void query(Number x, Number y, std::vector<Int>& out) const;
    const MyZozi* snake(Int k) const { return entries[static_cast<size_t>(k)].sk; }
    bool live = false;  // built for the step now running

  private:
    struct Entry {
        const MyZozi* sk = nullptr;                // null once the snake has left
        Number x1 = 0, y1 = 0, x2 = 0, y2 = 0;     // the body's box
        Int cx1 = 0, cy1 = 0, cx2 = -1, cy2 = -1;  // the cells it is listed in (none while cx2 < cx1)
    };
    Int cellOf(Number v) const;
    // Lists entry k in the cells of its grown box that do not list it yet.
    void cover(Int k);

    static constexpr Number kCell = 1024;  // side of a cell
    std::vector<Entry> entries;
    std::vector<std::vector<Int>> cells;  // side * side cells, row by row
    std::vector<Int> used_cells;          // cells that list an entry, to empty at the next build
    Int side = 0;
    Number reach = 0;
};

}  // namespace zozi
