#include "MobileData/RateGame.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zozi {
namespace {

constexpr double kDayMs = 86'400'000;

// A stored count as an int; anything that is not a finite number in range counts as 0.
Int storedCount(const std::optional<platform::StoreValue>& v) {
    const double* n = v ? std::get_if<double>(&*v) : nullptr;
    // The tests come before the cast because converting NaN or an out-of-range double to an
    // integer is undefined. A stored 2.7 counts as 2, and -1 as 0.
    if (!n || !std::isfinite(*n) || *n < 0 || *n > 1e9) return 0;
    return static_cast<Int>(*n);
}

}  // namespace

RateGame::RateGame(platform::Stage& stage, platform::StoreProvider& stores,
                   const platform::Calendar& calendar, platform::Alerts& alerts, platform::UrlOpener& urls,
                   std::string APP_PNAME_)
    : APP_PNAME(std::move(APP_PNAME_)), stores_(stores), calendar_(calendar), alerts_(alerts), urls_(urls) {
    // The lambda captures this, so the token is tested before any member is touched. RateData is
    // null until Init has opened the store.
    stage.addDeactivateListener([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && RateData) RateData->flush();
    });
}

RateGame::~RateGame() = default;

void RateGame::Init() {
    RateData = stores_.open("RateGame");
    // A record that cannot be saved (another copy of the game keeps it) counts no launch and asks
    // nothing: every start of a second copy would ask again.
    if (RateData && !RateData->canSave()) RateData.reset();
    if (!RateData) return;  // no record this run, so no prompt

    const platform::Date now = calendar_.now();
    const auto stored = RateData->get("date");
    const platform::Date* first = stored ? std::get_if<platform::Date>(&*stored) : nullptr;
    platform::Date firstLaunch = now;
    if (!first) {
        // First launch: the record starts here and is saved at once.
        GameRated = false;
        launchCount = 1;
        RateData->set("date", now);
        RateData->set("GameRated", false);
        RateData->set("launchCount", static_cast<double>(launchCount));
        RateData->set("Firstime", false);
        RateData->flush();
    } else {
        firstLaunch = *first;
        const auto rated = RateData->get("GameRated");
        const bool* r = rated ? std::get_if<bool>(&*rated) : nullptr;
        GameRated = r && *r;
        launchCount = storedCount(RateData->get("launchCount")) + 1;
        RateData->set("launchCount", static_cast<double>(launchCount));
    }

    // 1 all through the calendar day of the first launch, 0 or less on every later day.
    const double dayStart = calendar_.startOfLocalDay(firstLaunch).epochMs;
    const double days = std::ceil((dayStart - now.epochMs) / kDayMs) + 1;
    DaysCount = std::isfinite(days) ? static_cast<Int>(std::clamp(days, -1e9, 1e9)) : 0;
    ReadyToRate = launchCount >= LAUNCHES_UNTIL_PROMPT && DaysCount >= DAYS_UNTIL_PROMPT;
}

void RateGame::ShowRate() {
    if (GameRated || !ReadyToRate) return;
    alerts_.show("Rate Us!", "Did you enjoy our game? We really appreciate if you rate us",
                 {"Rate", "Ask Later"}, [this, alive = std::weak_ptr<bool>(alive_)](int button) {
                     if (alive.expired()) return;
                     if (button == 0) {
                         urls_.openUrl("market://details?id=" + APP_PNAME);
                         GameRated = true;
                         if (RateData) RateData->set("GameRated", true);
                     } else if (button == 1) {
                         // Counting resumes from 1: the next launch makes 2 and the one after it
                         // 3, the default threshold.
                         launchCount = 1;
                         if (RateData) RateData->set("launchCount", static_cast<double>(launchCount));
                     }
                 });
}

void RateGame::ShowRate1() {
    alerts_.show("Network Problem !", "Check your connection and try again ! ", {"OK"}, [](int) {});
}

}  // namespace zozi
