#pragma once
// A uniform grid of the pellets over the world, for a world of many snakes: the eating scan of a mouth
// and a bot's search for the nearest pellet look at the cells around a point instead of every pellet.
// A pellet never moves (its flight into an eater is drawn, not stored), so it stays in the cell it was
// made in until it leaves the list. Off until switched on; a single-player match never uses it.
#include <cmath>
#include <vector>

#include "world/Records.h"

namespace zozi {

class FoodGrid {
  public:
    // Switches the grid on for a world of side `world_side` in cells of side `cell`, empty.
    void start(Number world_side, Number cell);
    bool on() const { return side_ > 0; }
    void add(Mydtem& p);
    void remove(Mydtem& p);
    void clear();  // every cell emptied; the grid stays on

    // Every pellet whose position lies in the cells touching the rectangle (x1, y1)-(x2, y2). The
    // callback may mark pellets eaten, but must not add or remove any.
    template <typename F>
    void forEachNear(Number x1, Number y1, Number x2, Number y2, F&& f) const {
        const Int cx1 = cellOf(x1), cx2 = cellOf(x2), cy1 = cellOf(y1), cy2 = cellOf(y2);
        for (Int cy = cy1; cy <= cy2; ++cy) {
            for (Int cx = cx1; cx <= cx2; ++cx) {
                for (Mydtem* p : cells_[static_cast<size_t>(cy * side_ + cx)]) f(*p);
            }
        }
    }
    // The cells, row by row, for a reader that keeps its own copy of them: `side` * `side` of them,
    // cell (cx, cy) at cy * side + cx, and the cell a coordinate falls in (as forEachNear takes them).
    Int side() const { return side_; }
    const std::vector<Mydtem*>& cell(size_t index) const { return cells_[index]; }
    Int cellOf(Number v) const {
        const Number c = std::floor(v / cell_);
        if (!(c > 0)) return 0;  // also NaN
        if (c >= side_ - 1) return side_ - 1;
        return static_cast<Int>(c);
    }
    // The uneaten pellet nearest to (x, y) by the larger of the two axis distances, or null.
    Mydtem* nearest(Number x, Number y) const;

  private:
    Number cell_ = 1;
    Int side_ = 0;
    std::vector<std::vector<Mydtem*>> cells_;  // side * side cells, row by row
};

}  // namespace zozi
