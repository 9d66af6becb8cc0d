// The background grid: enough copies of the tile to cover the screen down to a zoom of 0.3 (the zoom
// never falls below 0.35), centred on the origin of bg_layer and flattened into one static batch, so
// scrolling the world costs one moved layer.
#include <cmath>
#include <memory>

#include "MainData/core/MyZoziPutta.h"

namespace zozi {

void MyZoziPutta::layoutBackgroundGrid() {
    if (!bg_layer || !bgp_tex.texture.valid()) return;
    const display::SubTexture& tile = bgp_tex;
    const Int wx = static_cast<Int>(std::ceil(mww / 0.3 / bgw));
    const Int wy = static_cast<Int>(std::ceil(mhh / 0.3 / bgh));
    const size_t want = static_cast<size_t>(std::max<Int>(0, wx * wy));
    bg_layer->unflatten();
    while (bgs.size() > want) bgs.pop_back();  // a released tile leaves the layer by itself
    while (bgs.size() < want) {
        auto im = std::make_unique<display::Image>(tile);
        bg_layer->addChild(im.get());
        bgs.push_back(std::move(im));
    }
    // Numbered column by column; neighbours overlap by the tile's spare pixels, so no seam shows.
    for (Int c = 0; c < wx; ++c) {
        for (Int r = 0; r < wy; ++r) {
            display::Image& im = *bgs[static_cast<size_t>(c * wy + r)];
            im.texture = tile;
            im.x = c * bgw - wx * bgw / 2;
            im.y = r * bgh - wy * bgh / 2;
        }
    }
    bg_layer->flatten();
}

}  // namespace zozi
