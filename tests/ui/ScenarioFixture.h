#pragma once
// The whole game on the headless runtime (fixed 16 ms frames, a seed, the stores in a temporary
// folder), driven as a player would: touches in pixels on the buttons as they are laid out, typed text
// and keys.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"

namespace ui_test {

using zozi::MyZoziBtn;
using zozi::MyZoziPutta;
using zozi::Number;

constexpr int32_t kMouse = platform::kMouseTouchId;

struct Game {
    explicit Game(const std::filesystem::path& dir, int w = 1280, int h = 720, uint64_t seed = 11)
        : rt(platform::headless::HeadlessDesc{.dataDir = dir, .width = w, .height = h}), host(rt) {
        host.seed = seed;
        host.start();
        rt.runFrames(12, 16);  // past the frames that take no touches
    }
    ~Game() { rt.quit(); }

    MyZoziPutta& c() { return *host.main; }
    void frames(int n) { rt.runFrames(n, 16); }

    // The centre of a button's hit area, in pixels.
    std::pair<Number, Number> centreOf(const MyZoziBtn& b) {
        const zozi::UiRect r = c().screenBounds(*b.ii);
        const Number k = c().force_game_scale;
        return {(r.x + r.w / 2) / k, (r.y + r.h / 2) / k};
    }
    // A tap: down, a frame, up, a frame.
    void tap(Number x, Number y, int32_t id = kMouse) {
        rt.touchBegin(id, x, y);
        frames(1);
        rt.touchEnd(id, x, y);
        frames(1);
    }
    void tap(const MyZoziBtn& b) {
        const auto [x, y] = centreOf(b);
        tap(x, y);
    }
    void type(const std::string& text) { rt.stage().dispatchText(text); }
    void key(const std::string& name, bool down) { rt.stage().dispatchKey({.name = name, .down = down}); }

    platform::headless::HeadlessRuntime rt;
    Zozi host;
};

inline nlohmann::json readStore(const testing_support::TempDir& dir) {
    std::ifstream in(dir / "WrenlowSnake.json");
    if (!in) return nlohmann::json::object();
    return nlohmann::json::parse(in);
}

}  // namespace ui_test
