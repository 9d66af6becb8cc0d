/*
 * Lets a test launch the game's start-up services on a pretend device and then read back what they
 * asked for. The runtime owns the log, and the ad, analytics and alert fakes hold references to
 * it, so their calls appear in one list in the order they were made. Nothing arrives by itself: a
 * test sets the public fields, calls arrive() for an advert, or calls a stored answer for an
 * alert. Stores work differently, since what is set reaches the provider's disk only through
 * flush().
 */
#pragma once
// Fakes of the device services for the services tests: a runtime that also carries the ad networks,
// analytics and a calendar, all writing what they are asked into one shared log, an in-memory store
// provider whose "disk" survives between launches, and alerts the test answers by hand.
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/DeviceServices.h"
#include "platform/runtime/Runtime.h"

namespace services_test {

using Log = std::vector<std::string>;
using Record = std::map<std::string, platform::StoreValue>;

// Calls that ask the network for something go into the log; the two queries, isSupported() and
// isInterstitialReady(), leave no entry, so a test can compare the whole log without counting how
// often the code looked.
class FakeAdMob final : public platform::AdMobService {
  public:
    explicit FakeAdMob(Log& log) : log_(log) {}
    bool isSupported() override { return supported; }
    void setUnitIds(const std::string& banner, const std::string& full) override {
        log_.push_back("admob.ids " + banner + " " + full);
    }
    void addInterstitialReceivedListener(Listener l) override {
        log_.push_back("admob.listen interstitial");
        // Interstitial and banner listeners share one list, so arrive() calls both kinds; only the
        // log entry tells which kind was registered.
        listeners.push_back(std::move(l));
    }
    void addBannerReceivedListener(Listener l) override {
        log_.push_back("admob.listen banner");
        listeners.push_back(std::move(l));
    }
    // Only records the request and ignores the extra parameters. The advert is not ready until the
    // test calls arrive(), which lets a test hold the game in the state between asking and
    // receiving.
    void loadInterstitial(const RequestParams& extra) override {
        log_.push_back("admob.load");
        ++loads;
    }
    bool isInterstitialReady() override { return ready; }
    // Does not check ready: a show without an advert is still logged and counted, so a caller that
    // skips isInterstitialReady() is noticed. Clearing ready makes each arrival good for one show.
    void showInterstitial() override {
        log_.push_back("admob.show");
        ready = false;
        ++shown;
    }
    // The network delivers a fetched interstitial.
    void arrive() {
        // Must be set before the listeners run, because a listener may ask isInterstitialReady()
        // and show the advert at once, which puts ready back to false. A listener must not
        // register another one from inside this loop, as growing the vector would invalidate the
        // iteration.
        ready = true;
        for (auto& l : listeners) l();
    }

    bool supported = true;
    bool ready = false;
    int loads = 0, shown = 0;
    std::vector<Listener> listeners;

  private:
    Log& log_;
};

// Follows the same pattern as the AdMob fake, with its own ready flag and counters, so a test can
// make one network ready while the other has nothing.
class FakeChartboost final : public platform::ChartboostService {
  public:
    explicit FakeChartboost(Log& log) : log_(log) {}
    bool isSupported() override { return supported; }
    void init(const std::string& id, const std::string& sign) override {
        log_.push_back("chartboost.init " + id + " " + sign);
    }
    void addInterstitialReceivedListener(Listener l) override {
        log_.push_back("chartboost.listen");
        listeners.push_back(std::move(l));
    }
    bool hasInterstitial() override { return ready; }
    void showInterstitial() override {
        log_.push_back("chartboost.show");
        ready = false;
        ++shown;
    }
    // Counts the request but leaves ready false, so hasInterstitial() keeps answering no until
    // arrive() is called or the test sets ready itself.
    void cacheInterstitial() override {
        log_.push_back("chartboost.cache");
        ++caches;
    }
    void arrive() {
        ready = true;
        for (auto& l : listeners) l();
    }

    bool supported = true;
    bool ready = false;
    int shown = 0, caches = 0;
    std::vector<Listener> listeners;

  private:
    Log& log_;
};

class FakeTracker final : public platform::AnalyticsTracker {
  public:
    explicit FakeTracker(Log& log) : log_(log) {}
    void trackPageView(const std::string& page) override { log_.push_back("page " + page); }

  private:
    Log& log_;
};

class FakeAnalytics final : public platform::AnalyticsService {
  public:
    explicit FakeAnalytics(Log& log) : log_(log) {}
    bool isSupported() override { return supported; }
    // Each call makes a new tracker that the caller owns. It writes to the same log by reference,
    // so it must be gone before the runtime that holds the log.
    std::unique_ptr<platform::AnalyticsTracker> getTracker(const std::string& property) override {
        log_.push_back("analytics.tracker " + property);
        return std::make_unique<FakeTracker>(log_);
    }
    bool supported = true;

  private:
    Log& log_;
};

// Wall-clock dates in a time zone `utcOffsetMs` east of UTC.
class FakeCalendar final : public platform::Calendar {
  public:
    platform::Date now() const override { return platform::Date{nowMs}; }
    // Shifts to local time, rounds down to a whole day and shifts back. With an offset of 3 hours
    // (10,800,000 ms), 23:30 UTC on day 0 is 84,600,000; shifted it is 95,400,000, which rounds
    // down to 86,400,000, and shifting back gives 75,600,000, or 21:00 UTC: local midnight. floor,
    // unlike a cast to an integer, also rounds down for times before the epoch.
    platform::Date startOfLocalDay(platform::Date d) const override {
        const double day = 86'400'000;
        return platform::Date{std::floor((d.epochMs + utcOffsetMs) / day) * day - utcOffsetMs};
    }
    // Time stands still until a test changes this.
    double nowMs = 0;
    double utcOffsetMs = 0;
};

// Stores live in `disk` between launches; an opened store works on its own copy until flush().
class MemoryStores final : public platform::StoreProvider {
  public:
    class Store final : public platform::KeyValueStore {
      public:
        // Looks up name_ and not name, which has been moved from by then; this relies on name_
        // being declared before data_. Opening an unknown name also creates an empty record on the
        // disk, even if flush() is never called.
        Store(MemoryStores& owner, std::string name)
            : owner_(owner), name_(std::move(name)), data_(owner.disk[name_]) {}
        std::optional<platform::StoreValue> get(const std::string& key) const override {
            const auto it = data_.find(key);
            if (it == data_.end()) return std::nullopt;
            return it->second;
        }
        void set(const std::string& key, platform::StoreValue value) override {
            data_[key] = std::move(value);
        }
        void remove(const std::string& key) override { data_.erase(key); }
        // Replaces the whole record, so keys removed since opening vanish from the disk too. If
        // two stores are open under one name, the last to flush wins.
        bool flush() override {
            owner_.disk[name_] = data_;
            ++owner_.flushes;
            return true;
        }

      private:
        MemoryStores& owner_;
        std::string name_;
        Record data_;
    };

    std::unique_ptr<platform::KeyValueStore> open(const std::string& name) override {
        // Noted before the failure check, so a test can see that an open was tried even when it
        // was refused.
        opened.push_back(name);
        if (failOpen) return nullptr;
        return std::make_unique<Store>(*this, name);
    }

    std::map<std::string, Record> disk;
    std::vector<std::string> opened;
    int flushes = 0;
    bool failOpen = false;
};

class FakeAlerts final : public platform::Alerts {
  public:
    // One alert as it was shown. The test calls answer with the index of a button: with the
    // buttons "Rate" and "Ask Later", answer(1) picks "Ask Later".
    struct Shown {
        std::string title, message;
        std::vector<std::string> buttons;
        Answer answer;
    };
    explicit FakeAlerts(Log& log) : log_(log) {}
    // Returns at once without calling answer, so the code under test carries on while the alert is
    // still open. Only the title is logged; the message and buttons are kept in shown.
    void show(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
              Answer answer) override {
        log_.push_back("alert " + title);
        shown.push_back({title, message, buttons, std::move(answer)});
    }
    std::vector<Shown> shown;

  private:
    Log& log_;
};

class FakeUrls final : public platform::UrlOpener {
  public:
    // Keeps the address for the test to compare and reports success; nothing is opened.
    bool openUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

class FakeNetwork final : public platform::NetworkStatus {
  public:
    bool isConnected() override { return connected; }
    bool connected = true;
};

class FakeDevice final : public platform::Device {
  public:
    std::string runtimeVersion() const override { return "LNX 1,0,0,0"; }
    std::string manufacturer() const override { return maker; }
    void setKeepAwake(bool) override {}
    std::string maker = "Android Linux";
};

// The identifiers the fake device ships with; tests check the wrappers pass exactly these on.
inline platform::ShippedSettings testIdentifiers() {
    // All the values differ, so a banner id passed as the full one, or an iOS id used for Android,
    // shows up in the log.
    return {{"admob.bannerID", "ca-app-pub-0000000000000001/0000000001"},
            {"admob.fullID", "ca-app-pub-0000000000000001/0000000002"},
            {"chartboost.Android_AppID", "a00000000000000000000001"},
            {"chartboost.Android_AppSIGN", "a000000000000000000000000000000000000001"},
            {"chartboost.iOS_AppID", "b00000000000000000000001"},
            {"chartboost.iOS_AppSIGN", "b000000000000000000000000000000000000001"},
            {"store.APP_PNAME", "org.example.testsnake"},
            {"analytics.property", "UA-00000001-1"}};
}

// The runtime without the display parts: startServices() needs only the services.
class ServicesRuntime : public platform::Runtime {
  public:
    platform::Stage& stage() override { return stage_; }
    const platform::Clock& clock() const override { return clock_; }
    platform::Device& device() override { return device_; }
    platform::StoreProvider& stores() override { return stores_; }
    platform::Alerts& alerts() override { return alerts_; }
    platform::UrlOpener& urls() override { return urls_; }
    platform::NetworkStatus& network() override { return network_; }
    platform::Profiler& profiler() override { return profiler_; }
    // Throwing here and in run() makes a services test that strays into drawing or frames fail at
    // that call.
    display::Renderer& createRenderer(const display::RendererDesc&) override {
        throw std::logic_error("the services tests make no renderer");
    }
    display::Renderer* renderer() override { return nullptr; }
    platform::RunResult run(const platform::RunOptions&) override {
        throw std::logic_error("the services tests run no frames");
    }

    // Has to stay above alerts_, which keeps a reference to it: members are destroyed in reverse
    // order, so the log outlives its user.
    Log log;
    platform::Stage stage_;
    platform::ManualClock clock_;
    FakeDevice device_;
    MemoryStores stores_;
    FakeAlerts alerts_{log};
    FakeUrls urls_;
    FakeNetwork network_;
    platform::Profiler profiler_;
};

// A device with all the native services.
class DeviceRuntime final : public ServicesRuntime, public platform::DeviceServices {
  public:
    platform::DeviceServices& deviceServices() override { return *this; }
    platform::AdMobService& adMob() override { return admob; }
    platform::ChartboostService& chartboost() override { return cb; }
    platform::AnalyticsService& analytics() override { return analyticsFake; }
    const platform::Calendar& calendar() override { return cal; }
    // Answers only to the name "services"; another name gets empty settings.
    platform::ShippedSettings shippedSettings(const std::string& name) override {
        return name == "services" ? testIdentifiers() : platform::ShippedSettings{};
    }

    // These three refer to the log in the base class, which is built before them and destroyed
    // after them.
    FakeAdMob admob{log};
    FakeChartboost cb{log};
    FakeAnalytics analyticsFake{log};
    FakeCalendar cal;
};

}  // namespace services_test
