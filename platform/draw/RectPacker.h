#pragma once
// Places rectangles in an area, keeping at least `gap` pixels between any two of them (the area's own
// edges need no gap), and reports each placement with the id it was inserted with. It chooses its own
// order (largest first, MaxRects with the best short-side fit), so results are matched back by id only.
#include <vector>

namespace draw {

class RectPacker {
  public:
    struct Placement {
        int id = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };

    RectPacker(int width, int height, int gap);

    void insert(int width, int height, int id);
    // Places every inserted rectangle it can; true when all of them fit. Rectangles of zero or negative
    // size are placed at (0, 0) with no area.
    bool pack();

    const std::vector<Placement>& placements() const { return placed_; }
    const std::vector<int>& unplaced() const { return unplaced_; }

  private:
    struct Free {
        int x, y, w, h;
    };
    bool place(int w, int h, int& x, int& y);
    void split(int x, int y, int w, int h);
    void prune();

    int width_, height_, gap_;
    std::vector<Placement> pending_, placed_;
    std::vector<int> unplaced_;
    std::vector<Free> free_;
};

}  // namespace draw
