// The soak: the real game on the headless runtime at a fixed 16 ms step for 100,000 frames (1,000,000
// with ZOZI_SOAK=1, which `scripts/test --soak` sets; ZOZI_SOAK_FRAMES=N for any other length), played
// by a seeded random player that goes through every screen: the name field, the settings panel, the
// skin chooser, single and multiplayer matches steered with drags and presses and boosted with the
// button and the space bar. Nothing may crash, trip the sanitizers or leak, the records must hold, and
// memory must stay flat after the warm-up. The memory curve is printed (and written as CSV to
// ZOZI_SOAK_CURVE when that is set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "Zozi.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"
#include "tests/robustness/WorldInvariants.h"
#include "tests/soak/MemoryGauge.h"

namespace {

using zozi::MyZoziBtn;
using zozi::MyZoziPutta;
using zozi::Number;

int64_t soakFrames() {
    if (const char* n = std::getenv("ZOZI_SOAK_FRAMES")) return std::max<int64_t>(1000, std::atoll(n));
    const char* full = std::getenv("ZOZI_SOAK");
    return full && *full && std::string(full) != "0" ? 1'000'000 : 100'000;
}

struct Visits {
    int matches = 0, multiplayer = 0, deaths = 0, chooser = 0, settings = 0, names = 0, boosts = 0, ended = 0;
};

// A player who looks at the screen the way the game lays it out and does something plausible, at
// random, every few frames. Events are scheduled by frame and delivered before that frame.
class SoakPlayer {
  public:
    SoakPlayer(MyZoziPutta& c, platform::headless::HeadlessRuntime& rt, uint64_t seed)
        : c_(c), rt_(rt), g_(seed) {}

    void beforeFrame(int64_t frame) {
        for (auto it = queue_.begin(); it != queue_.end() && it->first <= frame; it = queue_.erase(it))
            deliver(it->second);
        if (!queue_.empty() || frame < nextAction_ || !c_.built_game) return;
        plan(frame);
    }
    const Visits& visits() const { return visits_; }

  private:
    struct Event {
        enum Kind { Begin, Move, End, KeyDown, KeyUp, Text } kind;
        int32_t id = 0;
        double x = 0, y = 0;
        std::string text;
    };

    double uniform() { return std::uniform_real_distribution<double>(0, 1)(g_); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g_); }

    void deliver(const Event& e) {
        switch (e.kind) {
            case Event::Begin:
                rt_.touchBegin(e.id, e.x, e.y);
                break;
            case Event::Move:
                rt_.touchMove(e.id, e.x, e.y);
                break;
            case Event::End:
                rt_.touchEnd(e.id, e.x, e.y);
                break;
            case Event::KeyDown:
                rt_.stage().dispatchKey({.name = e.text, .down = true});
                break;
            case Event::KeyUp:
                rt_.stage().dispatchKey({.name = e.text, .down = false});
                break;
            case Event::Text:
                rt_.stage().dispatchText(e.text);
                break;
        }
    }
    void at(int64_t frame, Event e) { queue_.emplace(frame, std::move(e)); }

    // The centre of a button's hit area in pixels, a little off now and then, as fingers are.
    std::pair<double, double> centreOf(const MyZoziBtn& b) {
        const zozi::UiRect r = c_.screenBounds(*b.ii);
        const Number k = c_.force_game_scale;
        return {(r.x + r.w / 2) / k + pick(-8, 8), (r.y + r.h / 2) / k + pick(-8, 8)};
    }
    void tap(int64_t frame, double x, double y, int32_t id = platform::kMouseTouchId) {
        at(frame, {Event::Begin, id, x, y, {}});
        at(frame + pick(1, 6), {Event::End, id, x, y, {}});
    }
    void tap(int64_t frame, const MyZoziBtn& b) {
        const auto [x, y] = centreOf(b);
        tap(frame, x, y);
    }
    int32_t fingerOrMouse() { return uniform() < 0.6 ? platform::kMouseTouchId : pick(0, 2); }

    bool onMenu() const {
        return !c_.playing && c_.dead_mtm == -1 && !c_.settings_shown && !c_.choosing_skin && c_.jcfr == 0;
    }

    void plan(int64_t f) {
        nextAction_ = f + pick(5, 40);
        const bool inMatch = c_.playing && !c_.choosing_skin && c_.snake && !c_.snake->dead;
        if (inMatch) {
            if (!wasInMatch_) {
                ++visits_.matches;
                visits_.multiplayer += c_.root_mc->DummyMultiplayer;
                matchStart_ = f;
            }
            wasInMatch_ = true;
            playMatch(f);
            return;
        }
        if (wasInMatch_ && c_.snake && c_.snake->dead) ++visits_.deaths;
        wasInMatch_ = false;
        if (c_.settings_shown && !c_.hiding_settings && c_.stgsa >= 1) {
            tap(f, uniform() < 0.5 ? c_.sfabtn : c_.sfjbtn);
            tap(f + pick(10, 40), c_.settingsokbtn);
            nextAction_ = f + 60;
        } else if (c_.choosing_skin && !c_.ending_skin && c_.cska >= 1) {
            int64_t t = f;
            for (int i = pick(0, 5); i > 0; --i, t += pick(8, 30))
                tap(t, uniform() < 0.7 ? c_.nextskinbtn : c_.prevskinbtn);
            tap(t + pick(5, 30), c_.skinokbtn);
            nextAction_ = t + 60;
        } else if (onMenu()) {
            const double u = uniform();
            if (u < 0.45) {
                tap(f, c_.offlinebtn);
            } else if (u < 0.6) {
                tap(f, c_.playbtn);
            } else if (u < 0.75) {
                tap(f, c_.skinbtn);
                ++visits_.chooser;
            } else if (u < 0.9) {
                tap(f, c_.settingsbtn);
                ++visits_.settings;
            } else {
                // A name: a tap on the field, a few characters, some edits, Return.
                const double x = rt_.stage().width() / 2.0, y = rt_.stage().height() / 2.0 - 30;
                tap(f, x, y);
                static const char* names[] = {"Ada", "wrenlow", "x", "Snake Charmer 3000", "~!@#", ""};
                at(f + 8, {Event::Text, 0, 0, 0, names[pick(0, 5)]});
                for (int i = pick(0, 3); i > 0; --i) {
                    at(f + 10 + i, {Event::KeyDown, 0, 0, 0, "Backspace"});
                    at(f + 11 + i, {Event::KeyUp, 0, 0, 0, "Backspace"});
                }
                at(f + 16, {Event::KeyDown, 0, 0, 0, "Return"});
                at(f + 17, {Event::KeyUp, 0, 0, 0, "Return"});
                ++visits_.names;
            }
        }
    }

    void playMatch(int64_t f) {
        // A match that has gone on for four minutes of game time is ended at the border, so that a
        // run has many matches and passes the menu often.
        if (f - matchStart_ > 15'000 && c_.snake) {
            c_.snake->xx = c_.grd + c_.grd98 + 5;
            c_.snake->yy = c_.grd;
            ++visits_.ended;
            return;
        }
        const double u = uniform();
        const double w = rt_.stage().width(), h = rt_.stage().height();
        const Number k = c_.force_game_scale;
        if (u < 0.5) {
            // Steering: a drag (the arrow) or a press held somewhere (the joystick), then let go.
            const int32_t id = fingerOrMouse();
            double x = uniform() * w, y = uniform() * h;
            at(f, {Event::Begin, id, x, y, {}});
            int64_t t = f;
            for (int i = pick(1, 8); i > 0; --i) {
                t += pick(2, 15);
                x = std::clamp(x + pick(-120, 120), 0.0, w);
                y = std::clamp(y + pick(-120, 120), 0.0, h);
                at(t, {Event::Move, id, x, y, {}});
            }
            at(t + pick(1, 60), {Event::End, id, x, y, {}});
        } else if (u < 0.7) {
            // Boost with the button, held a while.
            const double x = (c_.mww2 + c_.bsx) / k, y = (c_.mhh2 + c_.bsy) / k;
            const int32_t id = uniform() < 0.5 ? 3 : platform::kMouseTouchId;
            const int held = pick(5, 200);
            at(f, {Event::Begin, id, x, y, {}});
            at(f + held, {Event::End, id, x, y, {}});
            ++visits_.boosts;
        } else if (u < 0.8) {
            const int held = pick(5, 120);
            at(f, {Event::KeyDown, 0, 0, 0, "Space"});
            at(f + held, {Event::KeyUp, 0, 0, 0, "Space"});
            ++visits_.boosts;
        } else if (u < 0.9) {
            tap(f, uniform() * w, uniform() * h, fingerOrMouse());
        } else {
            nextAction_ = f + pick(30, 300);  // just watch
        }
    }

    MyZoziPutta& c_;
    platform::headless::HeadlessRuntime& rt_;
    std::mt19937_64 g_;
    std::multimap<int64_t, Event> queue_;
    int64_t nextAction_ = 0;
    int64_t matchStart_ = 0;
    bool wasInMatch_ = false;
    Visits visits_;
};

struct CurvePoint {
    int64_t frame;
    soak::MemorySample m;
};

// The largest figure among the samples from `from` (inclusive) to `to` (exclusive).
double peak(const std::vector<CurvePoint>& curve, size_t from, size_t to, double soak::MemorySample::*field) {
    double p = 0;
    for (size_t i = from; i < to && i < curve.size(); ++i) p = std::max(p, curve[i].m.*field);
    return p;
}

TEST(Soak, ScriptedSessionThroughEveryScreenKeepsMemoryFlat) {
    const int64_t frames = soakFrames();
    const int64_t every = std::max<int64_t>(1000, frames / 100);
    testing_support::TempDir dir;
    platform::headless::HeadlessRuntime rt({.dataDir = dir.path(), .startMs = 1.7e12});
    Zozi host(rt);
    host.seed = 777;
    host.start();
    MyZoziPutta& c = *host.main;
    // As the game runs without --stats: no per-frame figures kept.
    rt.profiler().keepHistory(false);
    if (rt.renderer()) rt.renderer()->keepStatsHistory(false);
    SoakPlayer player(c, rt, 20261223);

    std::vector<CurvePoint> curve;
    for (int64_t f = 0; f < frames; ++f) {
        player.beforeFrame(f);
        rt.runFrame(16);
        if (f % 1000 == 999) {
            ASSERT_TRUE(robustness::worldHolds(c)) << "frame " << f + 1;
        }
        if ((f + 1) % every == 0) curve.push_back({f + 1, soak::sampleMemory()});
    }
    rt.quit();
    EXPECT_TRUE(robustness::storedSettingsHold(dir.path()));

    const Visits& v = player.visits();
    std::printf(
        "soak: %lld frames; %d matches (%d multiplayer), %d deaths, %d ended at the border; %d skin "
        "choosers, %d settings panels, %d names typed, %d boosts\n",
        static_cast<long long>(frames), v.matches, v.multiplayer, v.deaths, v.ended, v.chooser, v.settings,
        v.names, v.boosts);
    std::printf("soak: memory curve (%s build)\n     frame   rss_mb  heap_mb\n",
                soak::sanitizedBuild() ? "sanitized" : "plain");
    for (const auto& p : curve)
        std::printf("%10lld %8.1f %8.2f\n", static_cast<long long>(p.frame), p.m.rssMb, p.m.heapMb);
    if (const char* out = std::getenv("ZOZI_SOAK_CURVE")) {
        std::ofstream csv(out);
        csv << "frame,rss_mb,heap_mb\n";
        for (const auto& p : curve) csv << p.frame << "," << p.m.rssMb << "," << p.m.heapMb << "\n";
    }

    // Every screen was visited, many times.
    const int many = static_cast<int>(std::max<int64_t>(3, frames / 20'000));
    EXPECT_GE(v.matches, many);
    EXPECT_GE(v.multiplayer, 1);
    EXPECT_GE(v.chooser, many);
    EXPECT_GE(v.settings, many);
    EXPECT_GE(v.names, 1);

    // Flat after the warm-up (the first tenth of the run): the second half of the run holds no more
    // than the stretch from the warm-up to the half-way point did, give or take allocator slack. The
    // live heap is the measure under the sanitizers, whose quarantine makes the resident set climb
    // toward its cap whatever the game does; without them the resident set is held to it too.
    ASSERT_GE(curve.size(), 10u);
    const size_t warm = curve.size() / 10, half = curve.size() / 2;
    const double heapBefore = peak(curve, warm, half, &soak::MemorySample::heapMb);
    const double heapAfter = peak(curve, half, curve.size(), &soak::MemorySample::heapMb);
    EXPECT_LT(heapAfter - heapBefore, 1.0)
        << "the heap grew from " << heapBefore << " to " << heapAfter << " MB";
    if (!soak::sanitizedBuild()) {
        const double rssBefore = peak(curve, warm, half, &soak::MemorySample::rssMb);
        const double rssAfter = peak(curve, half, curve.size(), &soak::MemorySample::rssMb);
        EXPECT_LT(rssAfter - rssBefore, 4.0)
            << "the resident set grew from " << rssBefore << " to " << rssAfter << " MB";
    }
}

}  // namespace
