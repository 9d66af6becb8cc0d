// The display layers of the game and the screen metrics in design units.
#include <cmath>

#include "MainData/core/MyZoziPutta.h"

namespace zozi {
namespace {

// The vector owns the new object and the parent gets only a raw pointer, which stays valid when
// the vector grows because only the unique_ptr moves.
template <class T>
T* own(std::vector<std::unique_ptr<display::DisplayObject>>& owner, display::Sprite* parent) {
    auto object = std::make_unique<T>();
    T* raw = object.get();
    raw->touchable = false;
    owner.push_back(std::move(object));
    if (parent) parent->addChild(raw);
    return raw;
}

}  // namespace

void MyZoziPutta::updateScreenMetrics() {
    ww = stg.stage().width() * force_game_scale;
    hh = stg.stage().height() * force_game_scale;
    mww = std::ceil(ww);
    mhh = std::ceil(hh);
    // Halved after rounding, then rounded up again: a ww of 800.4 gives mww 801 and mww2 401.
    mww2 = std::ceil(mww / 2);
    mhh2 = std::ceil(mhh / 2);
}

void MyZoziPutta::buildLayerTree() {
    // Has to come first, as all_layer is placed with mww2 and mhh2.
    updateScreenMetrics();
    auto sprite = [this](display::Sprite* parent) { return own<display::Sprite>(art_objects, parent); };
    auto batch = [this](display::Sprite* parent, display::BlendMode blend = display::BlendMode::Normal) {
        display::QuadBatch* b = own<display::QuadBatch>(art_objects, parent);
        b->blendMode = blend;
        return b;
    };
    constexpr auto additive = display::BlendMode::Additive;

    // Children in drawing order: each later one on top of the earlier ones.
    all_layer = sprite(starfield);
    // Puts the origin of everything below at the screen centre, which drawFingerArrows and
    // layoutBackgroundGrid count from.
    all_layer->x = mww2;
    all_layer->y = mhh2;
    gameholder_layer = sprite(all_layer);
    bg_layer = sprite(gameholder_layer);
    game_layer = sprite(gameholder_layer);
    food_layer = sprite(game_layer);
    // Blending is set per batch, so additive quads need a batch apart from the normal ones.
    moving_food_batch = batch(game_layer, additive);
    snake_batch = batch(game_layer);
    snake_add_batch = batch(game_layer, additive);
    stats_layer = sprite(all_layer);
    login_layer = sprite(all_layer);
    skin_layer = sprite(all_layer);
    skin_layer->visible = false;
    settings_layer = sprite(all_layer);
    settings_layer->visible = false;
    // Outside gameholder_layer, so moving or scaling the world leaves the arrows in screen units.
    arrow_batch = batch(all_layer);
    arrow_add_batch = batch(all_layer, additive);
}

}  // namespace zozi
