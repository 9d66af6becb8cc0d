#include <gtest/gtest.h>

#include <cstring>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"
#include "tests/support/StateHash.h"
#include "world/Tables.h"

using namespace zozi;

namespace {

using testing_support::Hasher;

// A seeded run of the real controller on the headless runtime at a fixed 16 ms step. Every 25 frames the hook
// spends random draws the way the population will (an id, a place, a skin) and makes a snake; the settings
// are written now and then. The hash covers the clock, the snakes and the store on disk.
uint64_t seededRun(uint64_t seed, int frames) {
    testing_support::TempDir dir;
    platform::headless::HeadlessDesc desc;
    desc.dataDir = dir.path();
    platform::headless::HeadlessRuntime rt(desc);
    Zozi host(rt);
    host.seed = seed;
    host.start();
    auto& c = *host.main;
    Int n = 0;
    c.external_oef = [&] {
        if (++n % 25 != 0) return;
        const Int id = toInt32(c.random() * 100000);
        const Number x = c.grd + (c.random() - 0.5) * 2000, y = c.grd + (c.random() - 0.5) * 2000;
        c.newSnake(id, x, y, toInt32(c.random() * 45), c.random() * MyZoziPutta::pi2);
        if (n % 100 == 0) c.setSo("best_score", std::to_string(n));
    };
    rt.runFrames(frames, 16);
    rt.quit();

    Hasher h;
    for (Number x : {c.ctm, c.ltm, c.fr, c.lfr, c.fr2, c.lfr2, c.ccfr}) h.num(x);
    h.i32(static_cast<Int>(c.snakes.size()));
    for (const auto& sk : c.snakes) {
        for (Int v : {sk->id, sk->rcv, sk->cv, sk->rr, sk->gg, sk->bb, sk->cs, sk->arrow_color, sk->sct})
            h.i32(v);
        for (Number v : {sk->xx, sk->yy, sk->ang, sk->ltipx, sk->ltipy, sk->tl, sk->sp}) h.num(v);
    }
    for (const char* key : {"best_score", "stgalertdone"}) h.text(c.getSo(key));
    return h.h;
}

}  // namespace

// A changed hash means a moved phase, a changed order of random draws or an uninitialised field: find
// out which before updating the number.
TEST(Determinism, ASeededRunGivesTheSameStateEveryTime) {
    const uint64_t first = seededRun(20240611, 600);
    EXPECT_EQ(seededRun(20240611, 600), first);
    EXPECT_NE(seededRun(20240612, 600), first);
    EXPECT_EQ(first, 0x34c896b459a2dac1ull) << std::hex << first;
}
