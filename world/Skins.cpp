// Skins: the stripe table, setSkin, the colour step of newSnake and the stripe rule.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "world/Tables.h"
#include "world/World.h"

namespace zozi {

namespace {

// A stripe sequence written as runs: {colour, copies}.
std::vector<Int> runs(std::initializer_list<std::pair<Int, Int>> rs) {
    std::vector<Int> out;
    for (const auto& [c, k] : rs) out.insert(out.end(), k, c);
    return out;
}

// Nearest whole number to a quarter of the way from the channel to white, halves up.
Int arrowChannel(Int c) {
    const Int v = static_cast<Int>(std::floor(0.25 * 256 + 0.75 * c + 0.5));
    return std::clamp(v, 0, 255);
}

}  // namespace

void World::buildStripeTable() {
    rbcs_pre.assign(256, {});
    for (Int n = 0; n < 256; ++n) rbcs_pre[n] = {n % 9};  // plain colours, and every unlisted number

    rbcs_pre[9] = runs(
        {{7, 1}, {9, 1}, {7, 1}, {9, 1}, {7, 1}, {9, 1}, {7, 1}, {9, 1}, {7, 1}, {9, 1}, {7, 1}, {10, 9}});
    rbcs_pre[10] = runs({{9, 5}, {1, 5}, {7, 5}});
    rbcs_pre[11] = runs({{11, 5}, {7, 5}, {12, 5}});
    rbcs_pre[12] = runs({{7, 5}, {9, 5}, {13, 5}});
    rbcs_pre[13] = runs({{14, 5}, {9, 5}, {7, 5}});
    rbcs_pre[14] = runs({{9, 7}, {7, 7}});
    rbcs_pre[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    rbcs_pre[16] = runs({{15, 7}, {4, 7}});
    rbcs_pre[17] = runs({{9, 7}, {16, 7}});
    rbcs_pre[18] = runs({{7, 7}, {9, 7}});
    rbcs_pre[19] = {9};
    rbcs_pre[20] = runs({{3, 5}, {0, 5}});
    rbcs_pre[21] =
        runs({{3, 7}, {18, 6}, {20, 1}, {19, 1}, {20, 1}, {19, 1}, {20, 1}, {19, 1}, {20, 1}, {18, 6}});
    rbcs_pre[22] = runs({{5, 7}, {9, 7}, {13, 7}});
    rbcs_pre[23] = runs({{16, 7}, {18, 7}, {7, 7}});
    rbcs_pre[24] = runs({{23, 9}, {18, 9}});
    rbcs_pre[25] = runs({{21, 12}, {22, 9}});
    rbcs_pre[26] = {24};
    rbcs_pre[27] = {25};
    rbcs_pre[28] = runs({{18, 7}, {25, 7}, {7, 7}});
    rbcs_pre[29] = runs({{11, 2}, {4, 1}, {11, 4}, {4, 1}, {11, 2}});
    rbcs_pre[30] = {10, 10, 19, 20, 10, 10, 20, 19};
    rbcs_pre[31] = {10, 10};
    rbcs_pre[32] = {20, 20};
    rbcs_pre[33] = {12, 11, 11};
    rbcs_pre[34] = {7, 7, 9, 13, 13, 9, 16, 16, 9, 12, 12, 9, 7, 7, 9, 16, 16, 9};
    rbcs_pre[35] = {7, 7, 9, 9, 6, 6, 9, 9};
    rbcs_pre[36] = {16, 16, 9, 9, 15, 15, 9, 9};
    rbcs_pre[37] = {22};
    rbcs_pre[38] = {18};
    rbcs_pre[39] = {23};
    rbcs_pre[42] = runs({{2, 8}, {3, 8}, {5, 8}, {7, 8}});
}

Int World::foldSkin(Int n) const {
    return (n != 42 && n > max_skin_cv) ? n % 8 : n;
}

void World::setSkin(MyZozi& sk, Int n) {
    sk.rcv = n;
    if (n == 42 && is_ios) n = 42 % 8;

    sk.pma = 2.3;
    sk.ec = 0xFFFFFF;
    sk.ppa = 1;
    sk.ppc = 0x000000;
    sk.swell = 0;
    if (n == 25) {
        sk.ec = 0xFF5609;
    } else if (n == 27) {
        sk.pma = 4;
        sk.swell = 0.06;
    }

    // A stored skin number can be anything a text holds; the table has 256 entries.
    const Int idx = std::clamp(n, 0, 255);
    sk.rbcs = &rbcs_pre[idx];
    sk.rbl = static_cast<Int>(sk.rbcs->size());
    sk.cv = (*sk.rbcs)[0];

    sk.arrow_color =
        arrowChannel(rrs[sk.cv]) << 16 | arrowChannel(ggs[sk.cv]) << 8 | arrowChannel(bbs[sk.cv]);
}

void World::deriveOwnColour(MyZozi& sk) {
    const Int c = sk.cv;
    // Three draws in this order: red, green, blue.
    sk.rr = std::min(255, rrs[c] + toInt32(random() * 20));
    sk.gg = std::min(255, ggs[c] + toInt32(random() * 20));
    sk.bb = std::min(255, bbs[c] + toInt32(random() * 20));
    sk.cs = sk.rr * 65536 + sk.gg * 256 + sk.bb;
}

World::SegmentColour World::stripeColour(const MyZozi& sk, Int j) {
    const Int w = j % 12;
    return {(*sk.rbcs)[j % sk.rbl], w < 6 ? w : 11 - w};
}

}  // namespace zozi
