#pragma once
// A runtime with nothing behind it, for tests that build a controller by hand: a manual clock, no
// settings stores (every open fails), alerts and URLs that go nowhere, a connected network, and the
// renderer on a GPU backend of the test's choice (one that draws nothing, or one that records).
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/Renderer.h"
#include "platform/runtime/Runtime.h"

namespace testing_support {

template <class Gpu>
class QuietRuntime final : public platform::Runtime {
  public:
    explicit QuietRuntime(double clockStartMs = 0) : clock_(clockStartMs) {
        stage_.setSize(1280, 720, 1280, 720);
    }
    platform::Stage& stage() override { return stage_; }
    const platform::Clock& clock() const override { return clock_; }
    platform::Device& device() override { return device_; }
    platform::StoreProvider& stores() override { return stores_; }
    platform::Alerts& alerts() override { return alerts_; }
    platform::UrlOpener& urls() override { return urls_; }
    platform::NetworkStatus& network() override { return network_; }
    platform::Profiler& profiler() override { return profiler_; }
    display::Renderer& createRenderer(const display::RendererDesc& desc) override {
        renderer_ = std::make_unique<display::Renderer>(gpu, desc);
        return *renderer_;
    }
    display::Renderer* renderer() override { return renderer_.get(); }
    // The tests drive the controller's frames themselves.
    platform::RunResult run(const platform::RunOptions&) override {
        throw std::logic_error("a quiet runtime runs no frames of its own");
    }

    platform::ManualClock clock_;
    Gpu gpu;

  private:
    struct Device final : platform::Device {
        std::string runtimeVersion() const override { return "LNX test"; }
        std::string manufacturer() const override { return "test"; }
        void setKeepAwake(bool) override {}
    } device_;
    struct Stores final : platform::StoreProvider {
        std::unique_ptr<platform::KeyValueStore> open(const std::string&) override { return nullptr; }
    } stores_;
    struct Alerts final : platform::Alerts {
        void show(const std::string&, const std::string&, const std::vector<std::string>&, Answer) override {}
    } alerts_;
    struct Urls final : platform::UrlOpener {
        bool openUrl(const std::string&) override { return false; }
    } urls_;
    struct Network final : platform::NetworkStatus {
        bool isConnected() override { return true; }
    } network_;
    platform::Stage stage_;
    platform::Profiler profiler_;
    std::unique_ptr<display::Renderer> renderer_;
};

}  // namespace testing_support
