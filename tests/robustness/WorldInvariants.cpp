/*
 * Tests the controller's records and the settings on disk against fixed rules, giving back a gtest
 * failure that names the offending value. worldHolds goes through five helpers over one const
 * controller, and each helper stops at its first broken rule. storedSettingsHold works from the
 * JSON file alone and needs no controller. Nothing here changes the game, so a check can't disturb
 * the run it watches.
 */
#include "tests/robustness/WorldInvariants.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

namespace robustness {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionSuccess;
using zozi::Int;
using zozi::MyZoziPutta;
using zozi::Number;

bool finite(std::initializer_list<Number> xs) {
    for (Number x : xs)
        if (!std::isfinite(x)) return false;
    return true;
}

// Half-open range: 0 passes and a full turn of 2π fails. NaN fails too, since its comparisons are
// false.
bool normalised(Number a) {
    return a >= 0 && a < 2 * M_PI;
}

::testing::AssertionResult pelletsHold(const MyZoziPutta& c) {
    // foods_cm1 is the index of the last live pellet, so -1 means none. The size is cast to signed
    // because -1 would otherwise compare as a huge unsigned number.
    if (c.foods_cm1 < -1 || c.foods_cm1 >= static_cast<Int>(c.foods.size()))
        return AssertionFailure() << "foods_cm1 " << c.foods_cm1 << " of " << c.foods.size() << " slots";
    std::unordered_map<const zozi::MyBusstems*, Int> inBatch;
    for (size_t i = 0; i < c.foods.size(); ++i) {
        const bool live = static_cast<Int>(i) <= c.foods_cm1;
        // Live slots are packed at the front: with foods_cm1 at 4, slots 0 to 4 must be filled and
        // the later ones null. A hole and a leftover pointer both fail here.
        if (live != static_cast<bool>(c.foods[i])) return AssertionFailure() << "pellet slot " << i;
        if (!live) continue;
        const zozi::Mydtem& p = *c.foods[i];
        if (!finite({p.xx, p.yy, p.rx, p.ry})) return AssertionFailure() << "pellet " << i << " is nowhere";
        // A pellet belongs to a batch exactly when fr has reached 1 and it is not eaten; the test
        // fails in both directions.
        if ((p.food_batch != nullptr) != (p.fr == 1 && !p.eaten))
            return AssertionFailure() << "pellet " << i << ": its batch and its state disagree";
        if (p.food_batch) {
            if (p.food_batch->sx != p.sx || p.food_batch->sy != p.sy)
                return AssertionFailure() << "pellet " << i << " in another sector's batch";
            ++inBatch[p.food_batch];
        }
    }
    for (const auto& b : c.food_batches) {
        // A batch that no pellet points to is absent from the tally and counts as 0, so a stale
        // count on an emptied batch is caught as well.
        const auto it = inBatch.find(b.get());
        const Int n = it == inBatch.end() ? 0 : it->second;
        if (n != b->count) return AssertionFailure() << "a batch counts " << b->count << " and holds " << n;
        if (b->count > 0 && !b->used) return AssertionFailure() << "a free batch holds pellets";
    }
    return AssertionSuccess();
}

::testing::AssertionResult snakesHold(const MyZoziPutta& c) {
    std::set<const zozi::MyZozi*> seen;
    size_t living = 0;
    for (const auto& s : c.snakes) {
        if (!s || !seen.insert(s.get()).second) return AssertionFailure() << "a missing or doubled snake";
        // This has to come before the range tests: a NaN scale would slip through the one on sc,
        // where both comparisons would be false.
        if (!finite({s->xx, s->yy, s->ang, s->wang, s->sp, s->sc, s->fam}))
            return AssertionFailure() << "snake " << s->id << " has a non-finite state";
        if (!normalised(s->ang) || !normalised(s->wang))
            return AssertionFailure() << "snake " << s->id << " heads " << s->ang << ", wants " << s->wang;
        if (s->sc < 1 || s->sc > 6) return AssertionFailure() << "snake " << s->id << " at scale " << s->sc;
        // sct may be smaller than the number of body points, but never larger.
        if (s->sct < 0 || static_cast<size_t>(s->sct) > s->pts.size())
            return AssertionFailure() << "snake " << s->id << ": " << s->sct << " live of " << s->pts.size();
        for (const auto& p : s->pts)
            if (!p) return AssertionFailure() << "snake " << s->id << " has an empty body point";
        // Dead snakes may stay in the list, but they must carry the id -1234 and are left out of
        // the index count.
        if (s->dead) {
            if (s->id != -1234) return AssertionFailure() << "dead snake keeps id " << s->id;
            continue;
        }
        ++living;
        // The index key is "s" plus the id, so snake 7 is under "s7". The entry must be this same
        // object, which also exposes two living snakes sharing an id.
        const auto it = c.os.find("s" + std::to_string(s->id));
        if (it == c.os.end() || it->second != s)
            return AssertionFailure() << "snake " << s->id << " not indexed";
    }
    // Each living snake was found above, so a larger index can only mean entries left behind by
    // snakes that are gone.
    if (c.os.size() != living)
        return AssertionFailure() << c.os.size() << " indexed, " << living << " living";
    if (c.snakes.size() > 15) return AssertionFailure() << c.snakes.size() << " snakes";
    return AssertionSuccess();
}

::testing::AssertionResult controlsHold(const MyZoziPutta& c) {
    if (c.finger_count < 0 || static_cast<size_t>(c.finger_count) > c.fingers.size())
        return AssertionFailure() << "finger_count " << c.finger_count << " of " << c.fingers.size();
    Int alive = 0;
    bool curKnown = c.cur_finger == nullptr;
    for (size_t i = 0; i < c.fingers.size(); ++i) {
        if (!c.fingers[i]) return AssertionFailure() << "finger record " << i << " missing";
        curKnown = curKnown || c.fingers[i].get() == c.cur_finger;
        // Records past finger_count are spare. They must exist, and cur_finger may point at one,
        // but their contents are not checked.
        if (static_cast<Int>(i) >= c.finger_count) continue;
        const auto& f = *c.fingers[i];
        if (!finite({f.xx, f.yy, f.rx, f.ry, f.a}))
            return AssertionFailure() << "finger " << i << " non-finite";
        alive += !f.dead;
    }
    if (!curKnown) return AssertionFailure() << "cur_finger is not one of the finger records";
    if (alive > 1) return AssertionFailure() << alive << " live fingers";
    if (c.boosting && c.boost_touch_id == -1) return AssertionFailure() << "boosting without a boost touch";
    if (!finite({c.xm, c.ym, c.twang, c.boost_a})) return AssertionFailure() << "a non-finite steering point";
    if (c.control_mode < 1 || c.control_mode > 3)
        return AssertionFailure() << "control mode " << c.control_mode;
    // Only a live single-player match stands paused, and the card shows (and takes taps) just then.
    if (c.paused && !(c.single_player && c.snake && !c.snake->dead && !c.choosing_skin))
        return AssertionFailure() << "paused outside a live match";
    // Equal flags are the error: the card must be enabled while paused and disabled otherwise.
    if (c.paused == c.pausebtn.disabled)
        return AssertionFailure() << "the paused card does not follow the pause";
    if (!finite({c.pad_x, c.pad_y, c.paused_ms}))
        return AssertionFailure() << "a non-finite stick or pause time";
    return AssertionSuccess();
}

::testing::AssertionResult buttonsHold(const MyZoziPutta& c) {
    const std::set<const zozi::MyZoziBtn*> all(c.btns.begin(), c.btns.end());
    std::set<const zozi::MyZoziBtn*> regions;
    for (const auto& r : c.touch_regions) {
        // A button may lack a hit area, but an area must belong to a listed button. Pointers are
        // only compared, so a stale one is reported without being followed.
        if (!all.count(r.tgo)) return AssertionFailure() << "a hit area of no button";
        if (!regions.insert(r.tgo).second) return AssertionFailure() << "two hit areas of one button";
    }
    for (const auto* b : c.down_btns)
        if (!all.count(b)) return AssertionFailure() << "a pressed button that is not a button";
    return AssertionSuccess();
}

::testing::AssertionResult nicknameHolds(const MyZoziPutta& c) {
    if (c.my_nick.size() > 24) return AssertionFailure() << "a match nickname of " << c.my_nick.size();
    if (!c.nick_tf) return AssertionSuccess();
    // Reading the bytes as unsigned keeps those of UTF-8 sequences above 126, where they are
    // rejected, instead of negative.
    for (unsigned char ch : c.nick_tf->text())
        if (ch < 32 || ch > 126) return AssertionFailure() << "the name field holds the code " << int(ch);
    return AssertionSuccess();
}

}  // namespace

::testing::AssertionResult worldHolds(const MyZoziPutta& c) {
    // All five checks run before the loop starts; their order only decides which failure is
    // reported.
    for (const auto& r : {pelletsHold(c), snakesHold(c), controlsHold(c), buttonsHold(c), nicknameHolds(c)})
        if (!r) return r;
    return AssertionSuccess();
}

::testing::AssertionResult storedSettingsHold(const std::filesystem::path& dataDir) {
    const auto file = dataDir / "WrenlowSnake.json";
    if (!std::filesystem::exists(file)) return AssertionSuccess();
    std::ifstream in(file);
    // With exceptions off, a broken file gives a discarded value, which is not an object and fails
    // the next test.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) return AssertionFailure() << "the settings file does not parse";
    for (const auto& [key, v] : doc.items()) {
        if (!v.is_string()) return AssertionFailure() << key << " is not text";
        const std::string s = v.get<std::string>();
        // Stricter than the check in memory, which also accepts mode 1.
        if (key == "control_mode" && s != "2" && s != "3") return AssertionFailure() << "control_mode " << s;
        if (key == "snakercv123") {
            // The length limit keeps stoi from overflowing. Accepted are 0 to 39 and 42: "39"
            // passes, "40" fails.
            const bool number =
                !s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string::npos;
            if (!number || (std::stoi(s) > 39 && s != "42")) return AssertionFailure() << "snakercv123 " << s;
        }
        // Digits of any length pass, as the score is never converted to a number here.
        if (key == "best_score" && (s.empty() || s.find_first_not_of("0123456789") != std::string::npos))
            return AssertionFailure() << "best_score " << s;
        if (key == "stgalertdone" && s != "2") return AssertionFailure() << "stgalertdone " << s;
        if (key == "controls_hint_shown" && s != "yes")
            return AssertionFailure() << "controls_hint_shown " << s;
    }
    return AssertionSuccess();
}

}  // namespace robustness
