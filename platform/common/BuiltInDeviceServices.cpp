/*
 * Answers device service calls with inert ad and analytics objects, a calendar built on the C
 * library's local time, and settings read from JSON files. The service objects live together in
 * Parts, so the references handed out last as long as the BuiltInDeviceServices that owns them.
 * For settings, the folders from configDirs are tried in order, and the file found is flattened
 * into dotted keys.
 */
#include "platform/common/BuiltInDeviceServices.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// Neither ad network runs on this machine: every call is ignored and nothing is ever ready.
class NoAdMob final : public AdMobService {
  public:
    bool isSupported() override { return false; }
    void setUnitIds(const std::string&, const std::string&) override {}
    void addInterstitialReceivedListener(Listener) override {}
    void addBannerReceivedListener(Listener) override {}
    void loadInterstitial(const RequestParams&) override {}
    bool isInterstitialReady() override { return false; }
    void showInterstitial() override {}
};

class NoChartboost final : public ChartboostService {
  public:
    bool isSupported() override { return false; }
    void init(const std::string&, const std::string&) override {}
    void addInterstitialReceivedListener(Listener) override {}
    bool hasInterstitial() override { return false; }
    void showInterstitial() override {}
    void cacheInterstitial() override {}
};

class NoAnalytics final : public AnalyticsService {
  public:
    bool isSupported() override { return false; }
    // The tracker is null here, so a caller has to test it, or isSupported, before use.
    std::unique_ptr<AnalyticsTracker> getTracker(const std::string&) override { return nullptr; }
};

class SystemCalendar final : public Calendar {
  public:
    Date now() const override {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return Date{std::chrono::duration<double, std::milli>(since).count()};
    }
    // Breaks the instant into local fields, clears the time of day and converts back. One hour
    // ahead of UTC, 84600000 ms is 00:30 local time and gives 82800000, that day's midnight.
    Date startOfLocalDay(Date d) const override {
        // Rounding down keeps instants before 1970 in their own second: -500 ms becomes -1, where
        // a plain cast would give 0.
        const double seconds = std::floor(d.epochMs / 1000);
        // The negated comparison also catches NaN, for which every less-than is false; converting
        // such a value to an integer would be undefined.
        if (!(std::fabs(seconds) < 1e15)) return d;  // no calendar day for a nonsense date
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        if (!localtime_r(&t, &local)) return d;
        local.tm_hour = 0;
        local.tm_min = 0;
        local.tm_sec = 0;
        local.tm_isdst = -1;  // let the library find out whether that midnight is summer time
        const std::time_t midnight = std::mktime(&local);
        if (midnight == static_cast<std::time_t>(-1)) return d;
        return Date{static_cast<double>(midnight) * 1000};
    }
};

// The folders the shipped config may be in: beside the binary (a build tree), then the installed
// data dir relative to it.
std::vector<std::filesystem::path> configDirs() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link the folder is taken relative to the working directory.
    if (ec) return {"config"};
    const auto dir = exe.parent_path();
    return {dir / "config", dir.parent_path() / "share" / "wrenlow-snake" / "config"};
}

// Carries the dotted path down through nested objects: {"a": {"b": "x"}, "n": 3} gives a.b = x and
// drops n. Arrays are not entered, so strings inside them are dropped too.
void flatten(const nlohmann::json& object, const std::string& prefix, ShippedSettings& out) {
    for (const auto& [key, value] : object.items()) {
        const std::string name = prefix.empty() ? key : prefix + "." + key;
        if (value.is_string()) {
            out[name] = value.get<std::string>();
        } else if (value.is_object()) {
            flatten(value, name, out);
        }
    }
}

}  // namespace

struct BuiltInDeviceServices::Parts {
    NoAdMob adMob;
    NoChartboost chartboost;
    NoAnalytics analytics;
    SystemCalendar calendar;
};

BuiltInDeviceServices::BuiltInDeviceServices() : parts_(std::make_unique<Parts>()) {}
// Defaulted here because unique_ptr needs the complete Parts to delete it, and the header only
// declares it.
BuiltInDeviceServices::~BuiltInDeviceServices() = default;

AdMobService& BuiltInDeviceServices::adMob() {
    return parts_->adMob;
}
ChartboostService& BuiltInDeviceServices::chartboost() {
    return parts_->chartboost;
}
AnalyticsService& BuiltInDeviceServices::analytics() {
    return parts_->analytics;
}
const Calendar& BuiltInDeviceServices::calendar() {
    return parts_->calendar;
}

ShippedSettings BuiltInDeviceServices::shippedSettings(const std::string& name) {
    for (const auto& dir : configDirs()) {
        const auto file = dir / (name + ".json");
        std::error_code ec;
        // The first file found decides the result, even if it yields no settings; the folders are
        // not merged.
        if (std::filesystem::is_regular_file(file, ec)) return readSettingsFile(file.string());
    }
    return {};
}

ShippedSettings readSettingsFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    // With exceptions off, a syntax error gives a discarded value that is not an object, so the
    // result stays empty.
    const auto json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    ShippedSettings out;
    if (json.is_object()) flatten(json, "", out);
    return out;
}

}  // namespace platform
