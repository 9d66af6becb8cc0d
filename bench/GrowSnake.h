#pragma once
// For the benchmark scenes: a snake grown in place to a given length, without playing the frames it
// would take to eat that much.
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "MainData/core/MyZoziPutta.h"

namespace benchscene {

// Lays n points behind the snake's head along a curve that bends by bend * k at the k-th point (a
// spiral), and sizes the snake for them. The old points go back to the pool.
inline void growSnake(zozi::MyZoziPutta& c, zozi::MyZozi& sk, zozi::Int n, zozi::Number bend) {
    for (auto& p : sk.pts) c.points_dp.add(std::move(p));
    sk.pts.clear();
    zozi::Number x = sk.xx, y = sk.yy, a = sk.ang + zozi::MyZoziPutta::pi2 / 2;
    std::vector<std::pair<zozi::Number, zozi::Number>> at;
    for (zozi::Int k = 0; k < n; ++k) {
        x += std::cos(a) * 42;
        y += std::sin(a) * 42;
        a += bend * k;
        at.emplace_back(x, y);
    }
    for (zozi::Int k = n - 1; k >= 0; --k) {
        auto p = std::make_unique<zozi::MybussDari>();
        p->xx = at[static_cast<size_t>(k)].first;
        p->yy = at[static_cast<size_t>(k)].second;
        sk.pts.push_back(std::move(p));
    }
    sk.sct = n;
    c.applySnakeScale(sk, zozi::MyZoziPutta::ScaleSite::Start);
    c.snl(sk);
    sk.iiv = true;
}

}  // namespace benchscene
