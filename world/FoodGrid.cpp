// The pellet grid: adding and removing pellets, and the ring search for the nearest one.
#include "world/FoodGrid.h"

#include <algorithm>

namespace zozi {

void FoodGrid::start(Number world_side, Number cell) {
    cell_ = cell;
    side_ = std::max<Int>(1, static_cast<Int>(std::ceil(world_side / cell)));
    cells_.assign(static_cast<size_t>(side_) * static_cast<size_t>(side_), {});
}

void FoodGrid::add(Mydtem& p) {
    std::vector<Mydtem*>& list = cells_[static_cast<size_t>(cellOf(p.yy) * side_ + cellOf(p.xx))];
    p.grid_at = static_cast<Int>(list.size());
    list.push_back(&p);
}

void FoodGrid::remove(Mydtem& p) {
    if (p.grid_at < 0) return;
    std::vector<Mydtem*>& list = cells_[static_cast<size_t>(cellOf(p.yy) * side_ + cellOf(p.xx))];
    const size_t at = static_cast<size_t>(p.grid_at);
    if (at < list.size() && list[at] == &p) {
        list[at] = list.back();
        list[at]->grid_at = static_cast<Int>(at);
        list.pop_back();
    }
    p.grid_at = -1;
}

void FoodGrid::clear() {
    for (auto& list : cells_) {
        for (Mydtem* p : list) p->grid_at = -1;
        list.clear();
    }
}

Mydtem* FoodGrid::nearest(Number x, Number y) const {
    if (!on()) return nullptr;
    const Int cx = cellOf(x), cy = cellOf(y);
    // The distance of (x, y) from the near edges of its own cell: a pellet k rings out is at least
    // (k - 1) cells plus that far away.
    const Number inner =
        std::min({x - cx * cell_, (cx + 1) * cell_ - x, y - cy * cell_, (cy + 1) * cell_ - y});
    Mydtem* best = nullptr;
    Number best_d = 0;
    auto visit = [&](Int ix, Int iy) {
        if (ix < 0 || iy < 0 || ix >= side_ || iy >= side_) return;
        for (Mydtem* p : cells_[static_cast<size_t>(iy * side_ + ix)]) {
            if (p->eaten) continue;
            const Number d = std::max(std::fabs(p->xx - x), std::fabs(p->yy - y));
            if (!best || d < best_d) {
                best = p;
                best_d = d;
            }
        }
    };
    for (Int k = 0; k < side_; ++k) {
        if (best && best_d <= (k - 1) * cell_ + std::max<Number>(0, inner)) break;
        if (k == 0) {
            visit(cx, cy);
            continue;
        }
        for (Int i = -k; i <= k; ++i) {
            visit(cx + i, cy - k);
            visit(cx + i, cy + k);
        }
        for (Int i = -k + 1; i <= k - 1; ++i) {
            visit(cx - k, cy + i);
            visit(cx + k, cy + i);
        }
    }
    return best;
}

}  // namespace zozi
