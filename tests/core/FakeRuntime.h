#pragma once
// A runtime for the controller's unit tests: a manual clock, an in-memory settings store whose
// flushes can be made to fail, inert services, and a renderer on a GPU backend that draws nothing.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "platform/headless/NullGpuBackend.h"
#include "platform/runtime/Runtime.h"

namespace coretest {

using StoreData = std::map<std::string, platform::StoreValue>;

// Writes go to memory; a successful flush copies them to `disk`, which belongs to the provider and so
// outlives the store.
class MemoryStore final : public platform::KeyValueStore {
  public:
    explicit MemoryStore(StoreData& disk) : data(disk), disk(disk) {}
    std::optional<platform::StoreValue> get(const std::string& key) const override {
        auto it = data.find(key);
        if (it == data.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, platform::StoreValue value) override { data[key] = std::move(value); }
    void remove(const std::string& key) override { data.erase(key); }
    bool flush() override {
        ++flushAttempts;
        if (failFlush) return false;
        disk = data;
        ++flushes;
        return true;
    }

    StoreData data;
    StoreData& disk;
    int flushes = 0, flushAttempts = 0;
    bool failFlush = false;
};

// One store per name over `disks`, which tests may fill before the game starts. `openFails` makes
// every open return null.
class MemoryStores final : public platform::StoreProvider {
  public:
    std::unique_ptr<platform::KeyValueStore> open(const std::string& name) override {
        if (openFails) return nullptr;
        auto s = std::make_unique<MemoryStore>(disks[name]);
        opened[name] = s.get();
        return s;
    }
    bool openFails = false;
    std::map<std::string, StoreData> disks;
    std::map<std::string, MemoryStore*> opened;  // not owned; valid while the controller lives
};

class FakeDevice final : public platform::Device {
  public:
    std::string runtimeVersion() const override { return version; }
    std::string manufacturer() const override { return "Test"; }
    void setKeepAwake(bool on) override { keepAwake = on; }
    std::string version = "LNX 1,0,0,0";
    bool keepAwake = false;
};

class NoAlerts final : public platform::Alerts {
  public:
    void show(const std::string&, const std::string&, const std::vector<std::string>&, Answer) override {}
};
class NoUrls final : public platform::UrlOpener {
  public:
    bool openUrl(const std::string&) override { return false; }
};
class NoNetwork final : public platform::NetworkStatus {
  public:
    bool isConnected() override { return false; }
};

class FakeRuntime final : public platform::Runtime {
  public:
    FakeRuntime(int w = 1280, int h = 720) { stage_.setSize(w, h, w, h); }

    platform::Stage& stage() override { return stage_; }
    const platform::Clock& clock() const override { return clock_; }
    platform::Device& device() override { return device_; }
    platform::StoreProvider& stores() override { return stores_; }
    platform::Alerts& alerts() override { return alerts_; }
    platform::UrlOpener& urls() override { return urls_; }
    platform::NetworkStatus& network() override { return network_; }
    platform::Profiler& profiler() override { return profiler_; }
    display::Renderer& createRenderer(const display::RendererDesc& desc) override {
        renderer_ = std::make_unique<display::Renderer>(gpu_, desc);
        return *renderer_;
    }
    display::Renderer* renderer() override { return renderer_.get(); }
    // options.frames frames of 16 ms (none without a limit: the fake has no window to close).
    platform::RunResult run(const platform::RunOptions& options) override {
        platform::RunResult result;
        for (; result.frames < options.frames; ++result.frames) frame(16);
        stage_.dispatchDeactivate();
        return result;
    }

    // One display frame after `ms` of wall-clock time.
    void frame(double ms) {
        clock_.advance(ms);
        renderer_->frame(stage_.width(), stage_.height());
        profiler_.endFrame();
    }

    platform::ManualClock clock_{1000};
    platform::Stage stage_;
    FakeDevice device_;
    MemoryStores stores_;
    NoAlerts alerts_;
    NoUrls urls_;
    NoNetwork network_;
    platform::Profiler profiler_;
    platform::headless::NullGpuBackend gpu_;
    std::unique_ptr<display::Renderer> renderer_;
};

// The game as the host starts it, on a fake runtime. Members are destroyed in reverse order: the
// controller (and its final flush) goes before the runtime it uses.
struct Game {
    explicit Game(uint64_t seed = 1, const std::function<void(FakeRuntime&)>& before = nullptr) : host(rt) {
        if (before) before(rt);
        host.seed = seed;
        host.start();
    }
    zozi::MyZoziPutta& c() { return *host.main; }
    MemoryStore* store() {
        return rt.stores_.opened.count("WrenlowSnake") ? rt.stores_.opened["WrenlowSnake"] : nullptr;
    }

    FakeRuntime rt;
    Zozi host;
};

}  // namespace coretest
