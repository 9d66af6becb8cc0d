#pragma once
// The whole game on the headless runtime with arena sockets that a test scripts: each socket the game
// opens is a FakeArena, which delivers the messages the test queues for it (encoded by net's own
// encoders) once the runtime's clock reaches their time, and keeps what the game sends. Alerts are
// recorded. Fixed 16 ms frames.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainData/core/MyZoziPutta.h"
#include "MainData/online/OnlineMatch.h"
#include "Zozi.h"
#include "net/Ending.h"
#include "net/Protocol.h"
#include "net/Snapshot.h"
#include "platform/common/InertServices.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/platform/TempDir.h"

namespace onlinetest {

using zozi::MyZoziPutta;
using zozi::Number;

// One connection as the server's side of it: what the game will receive, and what it sent.
struct FakeArena {
    explicit FakeArena(const platform::Clock& clock) : clock(clock) {}
    struct Due {
        double ms;
        platform::SocketEvent ev;
    };
    const platform::Clock& clock;
    std::string url;
    std::deque<Due> pending;  // in the order given; each waits for its time and for those before it
    std::vector<net::Bytes> sent;
    bool connected = false;  // the game has taken the Connected event
    bool closed = false;     // the game has taken the Closed event
    bool client_closed = false;

    void at(double ms, platform::SocketEvent ev) { pending.push_back({ms, std::move(ev)}); }
    void connect(double ms = 0) {
        platform::SocketEvent ev;
        ev.kind = platform::SocketEvent::Kind::Connected;
        at(ms, std::move(ev));
    }
    void message(net::Bytes b, double ms = 0) {
        platform::SocketEvent ev;
        ev.kind = platform::SocketEvent::Kind::Message;
        ev.data = std::move(b);
        at(ms, std::move(ev));
    }
    // The server's close frame, as a real socket reads it.
    void close(uint16_t code, std::string reason, double ms = 0) {
        platform::SocketEvent ev;
        ev.kind = platform::SocketEvent::Kind::Closed;
        ev.close = net::readClose(code, std::move(reason));
        at(ms, std::move(ev));
    }
    // The game's messages of one kind, decoded.
    template <typename T>
    std::vector<T> sentOf() const {
        std::vector<T> out;
        for (const auto& b : sent) {
            auto m = net::decodeClientMessage(b);
            if (m && std::holds_alternative<T>(*m.value)) out.push_back(std::get<T>(*m.value));
        }
        return out;
    }
};

class FakeArenaSocket final : public platform::ArenaSocket {
  public:
    explicit FakeArenaSocket(std::shared_ptr<FakeArena> a) : a_(std::move(a)) {}
    void send(std::span<const uint8_t> message) override {
        if (a_->connected && !a_->closed && !a_->client_closed)
            a_->sent.emplace_back(message.begin(), message.end());
    }
    bool poll(platform::SocketEvent& out) override {
        if (a_->closed || a_->pending.empty() || a_->pending.front().ms > a_->clock.nowMs()) return false;
        out = std::move(a_->pending.front().ev);
        a_->pending.pop_front();
        if (out.kind == platform::SocketEvent::Kind::Connected) a_->connected = true;
        if (out.kind == platform::SocketEvent::Kind::Closed) a_->closed = true;
        return true;
    }
    void close() override {
        if (a_->client_closed || a_->closed) return;
        a_->client_closed = true;
        a_->pending.clear();
        a_->close(1000, "");
    }

  private:
    std::shared_ptr<FakeArena> a_;
};

class FakeArenaSockets final : public platform::ArenaSockets {
  public:
    explicit FakeArenaSockets(const platform::Clock& clock) : clock_(clock) {}
    std::unique_ptr<platform::ArenaSocket> open(const std::string& url) override {
        auto a = std::make_shared<FakeArena>(clock_);
        a->url = url;
        if (script) script(*a);
        opened.push_back(a);
        return std::make_unique<FakeArenaSocket>(a);
    }
    std::vector<std::shared_ptr<FakeArena>> opened;
    std::function<void(FakeArena&)> script;  // fills each new connection's queue

  private:
    const platform::Clock& clock_;
};

// GET requests that a test answers: each request takes the next of `replies` once the runtime's clock
// reaches its time; with none left it stays unanswered. `asked` keeps every address requested.
class FakeHttp final : public platform::HttpRequests {
  public:
    explicit FakeHttp(const platform::Clock& clock) : clock_(clock) {}
    struct Due {
        double ms;
        platform::HttpReply reply;
    };
    void answer(int status, std::string body, double ms = 0) {
        replies.push_back({ms, platform::HttpReply{status, std::move(body), ""}});
    }
    void fail(std::string error, double ms = 0) {
        replies.push_back({ms, platform::HttpReply{0, "", std::move(error)}});
    }
    std::unique_ptr<platform::HttpRequest> get(const std::string& url, double) override {
        asked.push_back(url);
        std::optional<Due> due;
        if (!replies.empty()) {
            due = std::move(replies.front());
            replies.pop_front();
        }
        return std::make_unique<Request>(clock_, std::move(due));
    }
    std::deque<Due> replies;
    std::vector<std::string> asked;

  private:
    class Request final : public platform::HttpRequest {
      public:
        Request(const platform::Clock& clock, std::optional<Due> due) : clock_(clock), due_(std::move(due)) {}
        bool poll(platform::HttpReply& out) override {
            if (!due_ || due_->ms > clock_.nowMs()) return false;
            out = std::move(due_->reply);
            due_.reset();
            return true;
        }

      private:
        const platform::Clock& clock_;
        std::optional<Due> due_;
    };
    const platform::Clock& clock_;
};

// The headless runtime with the fake sockets (or none), fake GET requests and recorded alerts.
class OnlineRuntime final : public platform::Runtime {
  public:
    OnlineRuntime(platform::headless::HeadlessDesc desc, bool withSockets)
        : inner(desc), fakeSockets(inner.clock()), fakeHttp(inner.clock()), withSockets_(withSockets) {}
    platform::Stage& stage() override { return inner.stage(); }
    const platform::Clock& clock() const override { return inner.clock(); }
    platform::Device& device() override { return inner.device(); }
    platform::StoreProvider& stores() override { return inner.stores(); }
    platform::Alerts& alerts() override { return alerts_; }
    platform::UrlOpener& urls() override { return inner.urls(); }
    platform::NetworkStatus& network() override { return inner.network(); }
    platform::Profiler& profiler() override { return inner.profiler(); }
    display::Renderer& createRenderer(const display::RendererDesc& d) override {
        return inner.createRenderer(d);
    }
    display::Renderer* renderer() override { return inner.renderer(); }
    platform::RunResult run(const platform::RunOptions& o) override { return inner.run(o); }
    platform::ArenaSockets* sockets() override { return withSockets_ ? &fakeSockets : nullptr; }
    platform::HttpRequests* http() override { return &fakeHttp; }

    const std::vector<platform::InertAlerts::Shown>& shownAlerts() const { return alerts_.shown(); }

    platform::headless::HeadlessRuntime inner;
    FakeArenaSockets fakeSockets;
    FakeHttp fakeHttp;

  private:
    bool withSockets_;
    platform::InertAlerts alerts_;
};

// Messages of a small arena: the player's snake 7 and the others as the test places them.
inline constexpr uint32_t kMe = 7;

inline net::Welcome welcome(double grd = 12000) {
    net::Welcome w;
    w.snake_id = kMe;
    w.world.world_centre = grd;
    w.world.world_radius = 0.98 * grd;
    w.world.ticks_per_second = 60;
    w.world.snapshots_per_second = 30;
    return w;
}

// A straight snake of n points behind its head at (x, y), heading `ang`.
inline net::SnakeView snakeAt(uint32_t id, double x, double y, double ang, int n, uint8_t skin = 3,
                              std::string name = "") {
    net::SnakeView s;
    s.id = id;
    s.name = std::move(name);
    s.skin = skin;
    s.head = {net::quantisePosition(x), net::quantisePosition(y)};
    s.heading = net::quantiseHeading(ang);
    for (int k = n; k >= 1; --k)
        net::appendBodyPoint(s.body, x - std::cos(ang) * 42 * k, y - std::sin(ang) * 42 * k);
    return s;
}

// Encodes the snapshots of one connection in order, each a delta against the one before.
struct SnapshotWriter {
    net::SnapshotHistory history;
    net::Bytes next(net::View v) {
        net::sortView(v);
        if (history.lastSent() != 0) history.ack(history.lastSent());  // the fake's game always acks
        auto b = history.next(v);
        EXPECT_TRUE(b.has_value());
        return b ? *b : net::Bytes{};
    }
};

struct Game {
    explicit Game(bool withSockets = true, std::string server = "ws://127.0.0.1:9/", int w = 1280,
                  int h = 720, std::function<std::unique_ptr<display::GpuBackend>()> gpu = nullptr)
        : rt(
              platform::headless::HeadlessDesc{
                  .dataDir = dir.path(), .width = w, .height = h, .gpu = std::move(gpu)},
              withSockets),
          host(rt) {
        host.seed = 5;
        host.arena_server = std::move(server);
        host.start();
        frames(12);
        c().hint_given = true;
    }
    virtual ~Game() { rt.inner.quit(); }
    MyZoziPutta& c() { return *host.main; }
    double now() const { return rt.inner.clock().nowMs(); }
    void frames(int n) { rt.inner.runFrames(n, 16); }
    // Runs frames until `done` holds, at most `limit` of them; true when it came.
    template <typename F>
    bool until(F done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    void pressMultiPlayer() { c().pressStartButton(true); }
    FakeArena& arena(size_t i = 0) { return *rt.fakeSockets.opened.at(i); }
    zozi::OnlineMatch::Phase phase() { return c().online->phase(); }

    testing_support::TempDir dir;  // the stores
    OnlineRuntime rt;
    Zozi host;
};

}  // namespace onlinetest
