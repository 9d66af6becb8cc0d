// The grid of the snakes' bodies: building it, growing a box after a snake's step, and the query.
#include "world/BodyIndex.h"

#include <algorithm>
#include <cmath>

namespace zozi {

// Clamps to 0..side-1, so a position outside the world falls in a border cell: with side 3, 2500
// gives 2, and so does 9000. cover() and query() share this clamp and so agree on the cell. Needs
// a built grid, as side 0 would give -1 for a large v.
Int BodyIndex::cellOf(Number v) const {
    const Number c = std::floor(v / kCell);
    if (!(c > 0)) return 0;  // also NaN
    if (c >= side - 1) return side - 1;
    return static_cast<Int>(c);
}

void BodyIndex::build(const std::vector<SnakePtr>& snakes, Number world_side, Number reach_, bool skip_dead) {
    reach = reach_;
    const Int want = std::max<Int>(1, static_cast<Int>(std::ceil(world_side / kCell)));
    if (want != side) {
        side = want;
        // The old cell numbers in used_cells do not fit the new row length, so they are dropped
        // with the old lists.
        cells.assign(static_cast<size_t>(side) * static_cast<size_t>(side), {});
        used_cells.clear();
    }
    for (Int c : used_cells) cells[static_cast<size_t>(c)].clear();
    used_cells.clear();

    entries.resize(snakes.size());
    for (size_t k = 0; k < snakes.size(); ++k) {
        const MyZozi& s = *snakes[k];
        Entry& e = entries[k];
        // The reset also empties the cell range; a range left from the last build would make
        // cover() skip cells that were just cleared.
        e = Entry{};
        if (skip_dead && s.dead) continue;
        e.sk = &s;
        e.x1 = e.x2 = s.xx;
        e.y1 = e.y2 = s.yy;
        for (auto it = s.pts.rbegin(); it != s.pts.rend(); ++it) {
            const MybussDari& p = **it;
            if (p.dying) break;
            e.x1 = std::min(e.x1, p.xx);
            e.x2 = std::max(e.x2, p.xx);
            e.y1 = std::min(e.y1, p.yy);
            e.y2 = std::max(e.y2, p.yy);
        }
        cover(static_cast<Int>(k));
    }
    live = true;
}

void BodyIndex::cover(Int k) {
    Entry& e = entries[static_cast<size_t>(k)];
    // Widening by reach here lets query() read a single cell.
    const Int cx1 = cellOf(e.x1 - reach), cx2 = cellOf(e.x2 + reach);
    const Int cy1 = cellOf(e.y1 - reach), cy2 = cellOf(e.y2 + reach);
    for (Int cy = cy1; cy <= cy2; ++cy) {
        for (Int cx = cx1; cx <= cx2; ++cx) {
            // The box only grows, so the old range lies inside the new one. Going from columns
            // 2..3 to 2..4 adds column 4 alone, and query() never gives an entry twice.
            if (cx >= e.cx1 && cx <= e.cx2 && cy >= e.cy1 && cy <= e.cy2) continue;  // listed already
            const Int c = cy * side + cx;
            std::vector<Int>& list = cells[static_cast<size_t>(c)];
            if (list.empty()) used_cells.push_back(c);
            list.push_back(k);
        }
    }
    e.cx1 = cx1;
    e.cx2 = cx2;
    e.cy1 = cy1;
    e.cy2 = cy2;
}

void BodyIndex::grow(Int k, Number x, Number y) {
    Entry& e = entries[static_cast<size_t>(k)];
    if (!e.sk) return;
    if (x >= e.x1 && x <= e.x2 && y >= e.y1 && y <= e.y2) return;
    e.x1 = std::min(e.x1, x);
    e.x2 = std::max(e.x2, x);
    e.y1 = std::min(e.y1, y);
    e.y2 = std::max(e.y2, y);
    cover(k);
}

void BodyIndex::remove(Int k) {
    // The number stays in the cell lists and the other entries keep theirs; grow() and query()
    // pass over a null sk.
    entries[static_cast<size_t>(k)].sk = nullptr;
}

void BodyIndex::query(Number x, Number y, std::vector<Int>& out) const {
    out.clear();
    if (side == 0) return;
    const std::vector<Int>& list = cells[static_cast<size_t>(cellOf(y) * side + cellOf(x))];
    for (Int k : list) {
        const Entry& e = entries[static_cast<size_t>(k)];
        if (e.sk && x >= e.x1 - reach && x <= e.x2 + reach && y >= e.y1 - reach && y <= e.y2 + reach)
            out.push_back(k);
    }
    // grow() appends late, so a list is not in entry order. The collision test stops at its first
    // hit, so this order decides which snake that is.
    std::sort(out.begin(), out.end(), [](Int a, Int b) { return a > b; });
}

}  // namespace zozi
