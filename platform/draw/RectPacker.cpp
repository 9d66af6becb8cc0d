/*
 * Packs rectangles by keeping a list of free areas that may overlap one another. pack() starts
 * from scratch each time: it sorts a copy of what insert() collected, and place() picks a free
 * area for each rectangle. After each choice split() cuts the taken space out of the list and
 * prune() drops the areas that lie inside others.
 */
#include "platform/draw/RectPacker.h"

#include <algorithm>
#include <climits>

namespace draw {

// Every rectangle is packed grown by the gap on its right and bottom, into an area grown the same way:
// two grown rectangles that do not overlap leave the gap between the real ones.
RectPacker::RectPacker(int width, int height, int gap)
    : width_(width), height_(height), gap_(std::max(0, gap)) {}

void RectPacker::insert(int width, int height, int id) {
    pending_.push_back({id, 0, 0, width, height});
}

bool RectPacker::pack() {
    placed_.clear();
    unplaced_.clear();
    // With width 10 and gap 2, two rectangles 4 wide grow to 6 each and exactly fill the grown
    // width of 12; the real ones use 4 + 2 + 4 = 10.
    free_.assign(1, Free{0, 0, width_ + gap_, height_ + gap_});
    std::vector<Placement> order = pending_;
    // Longest side first, then area; the stable sort keeps insertion order on ties, so equal input
    // gives an equal layout.
    std::stable_sort(order.begin(), order.end(), [](const Placement& a, const Placement& b) {
        const int la = std::max(a.width, a.height), lb = std::max(b.width, b.height);
        if (la != lb) return la > lb;
        return a.width * a.height > b.width * b.height;
    });
    for (Placement p : order) {
        if (p.width <= 0 || p.height <= 0) {
            placed_.push_back({p.id, 0, 0, std::max(0, p.width), std::max(0, p.height)});
            continue;
        }
        if (p.width > width_ || p.height > height_ || !place(p.width + gap_, p.height + gap_, p.x, p.y)) {
            unplaced_.push_back(p.id);
            continue;
        }
        // p still has its size without the gap; place() has filled in x and y.
        placed_.push_back(p);
    }
    return unplaced_.empty();
}

bool RectPacker::place(int w, int h, int& x, int& y) {
    int bestShort = INT_MAX, bestLong = INT_MAX;
    const Free* best = nullptr;
    for (const Free& f : free_) {
        if (f.w < w || f.h < h) continue;
        const int dw = f.w - w, dh = f.h - h;
        const int s = std::min(dw, dh), l = std::max(dw, dh);
        // The smallest leftover on the tighter side wins. For a 5x5 rectangle, a 10x10 area leaves
        // 5 and a 6x20 area leaves 1, so the second is chosen.
        if (s < bestShort || (s == bestShort && l < bestLong)) {
            bestShort = s;
            bestLong = l;
            best = &f;
        }
    }
    if (!best) return false;
    // best points into free_, which split() replaces, so the position is copied out first.
    x = best->x;
    y = best->y;
    split(x, y, w, h);
    prune();
    return true;
}

// Cuts the placed rectangle out of every free rectangle it overlaps, keeping the (overlapping) maximal
// remainders on each side.
void RectPacker::split(int x, int y, int w, int h) {
    std::vector<Free> next;
    next.reserve(free_.size() + 4);
    for (const Free& f : free_) {
        if (x >= f.x + f.w || x + w <= f.x || y >= f.y + f.h || y + h <= f.y) {
            next.push_back(f);
            continue;
        }
        // A 4x4 cut from the corner of a 10x10 area leaves a 6x10 strip on the right and a 10x6
        // strip below, sharing a 6x6 corner.
        if (x > f.x) next.push_back({f.x, f.y, x - f.x, f.h});
        if (x + w < f.x + f.w) next.push_back({x + w, f.y, f.x + f.w - (x + w), f.h});
        if (y > f.y) next.push_back({f.x, f.y, f.w, y - f.y});
        if (y + h < f.y + f.h) next.push_back({f.x, y + h, f.w, f.y + f.h - (y + h)});
    }
    free_.swap(next);
}

void RectPacker::prune() {
    const auto contains = [](const Free& a, const Free& b) {
        return b.x >= a.x && b.y >= a.y && b.x + b.w <= a.x + a.w && b.y + b.h <= a.y + a.h;
    };
    for (size_t i = 0; i < free_.size(); ++i) {
        for (size_t j = i + 1; j < free_.size();) {
            if (contains(free_[i], free_[j])) {
                free_.erase(free_.begin() + j);
            } else if (contains(free_[j], free_[i])) {
                free_.erase(free_.begin() + i);
                // Another area has moved into slot i, so it is compared with all later ones again.
                j = i + 1;
            } else {
                ++j;
            }
        }
    }
}

}  // namespace draw
