// The world side of a match: its start (constants, the player's snake, the first pellets), the
// reset of the world, and game over. The menu side (buttons, the nickname field, ads, the score
// texts and the transitions) belongs to the screens and is added there.
#include <cmath>
#include <numbers>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/core/Tables.h"
#include "MainData/core/TextNumbers.h"

namespace zozi {

void MyZoziPutta::RestartZoziGame() {
    clearFood();
    if (highscore_batch) highscore_batch->reset();
    // Bots may hold pellets as targets while pellets hold bots as eaters; drop the snake side too.
    for (auto& sk : snakes) sk->target_food.reset();
    snake = nullptr;
    snakes = {};
    os = {};
    rank = 0;
    snake_count = 0;
    playing = false;
    single_player = false;
    gsc = 1.01;
}

void MyZoziPutta::startMatch() {
    RestartZoziGame();

    grd = 21600;
    grd98 = 0.98 * grd;
    sector_size = 450;
    spangdv = 4.8;
    nsp1 = 5.39;
    nsp2 = 0.4;
    nsp3 = 14;
    mamu = 0.033;
    cst = 0.43;
    setMscps(411);

    playing = true;
    single_player = true;

    rank = 500;
    snake_count = 500 + toInt32(std::floor(random() * 32 - 16));

    if (my_nick.size() > 24) my_nick.resize(24);

    Int skin = toInt32(random() * 9);
    Number stored = 0;
    if (readOwnNumber(getSo("snakercv123"), stored)) skin = toInt32(stored);

    // The player's snake: two points behind the world centre, the head on the farther one.
    const Number a = random() * 2 * std::numbers::pi;
    const Number ux = std::cos(a), uy = std::sin(a);
    PointList body;
    Number cx = grd, cy = grd;
    for (Int k = 0; k < 2; ++k) {
        const Number px = cx, py = cy;
        cx -= ux * msl;
        cy -= uy * msl;
        PointPtr p = points_dp.get();
        if (!p) p = std::make_unique<MybussDari>();
        p->eiu = 0;
        p->xx = cx;
        p->yy = cy;
        p->fx = p->fy = 0;
        p->da = 0;
        p->ebx = cx - px;
        p->eby = cy - py;
        p->dying = false;
        body.push_back(std::move(p));
    }
    SnakePtr sk = newSnake(1, cx, cy, skin, a, &body);
    view_xx = lvx = sk->xx;
    view_yy = lvy = sk->yy;
    snake = sk;
    sk->nick = my_nick;
    sk->eang = sk->wang = a;
    sk->sp = nsp1;
    sk->spang = std::min<Number>(1, sk->sp / spangdv);
    sk->fam = 0;
    applySnakeScale(*sk, ScaleSite::Start);
    snl(*sk);

    for (Int t = 0; t < 100; ++t) {
        const Int colour = toInt32(std::floor(random() * 9));
        const Number x = toInt32(sk->xx + 1600 * (random() - 0.5));
        const Number y = toInt32(sk->yy + 1600 * (random() - 0.5));
        if (insideWorld(x, y)) {
            FoodPtr f = newFood(x, y, 2 + std::pow(random(), 2.5) * 14.5, false, colour);
            setFoodSector(*f);
        }
    }

    fake_me->n = my_nick;
    jcfr = 0;  // showGame: the menu starts to swell away
}

void MyZoziPutta::endSinglePlayer() {
    final_score = std::floor(scoreValue(snake->sct, snake->fam));
    dead_mtm = ctm;
    want_ad = true;
}

}  // namespace zozi
