// The player's own snake over a slow link (about 150 ms round trip, 20 ms of jitter, as the latency
// test's): it answers a steering input in the next frame, as offline; its drawn head never moves more
// in a frame than twice its speed allows, however the snapshots correct it; an online frame allocates
// nothing once warm. The figures (the answers, the largest step, the corrections) are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/GameHarness.h"
#include "tests/netarena/NetArena.h"
#include "tests/platform/TempDir.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using netarena::DelayedLink;
using nlohmann::json;

// A step that moves nothing stands for half a world unit of rounding.
constexpr double kRoundingSlack = 0.5;
// The drawn heading changed between two frames (the log keeps five decimals).
constexpr double kTurned = 2e-5;
// A frame this long past the press's is one that has had the time to show its turn.
constexpr double kFairFrameMs = 4;

struct Line {
    int64_t frame = 0;
    bool playing = false;  // an online match with the player's snake alive
    uint64_t snake = 0;
    double online_ms = 0, x = 0, y = 0, heading = 0, speed = 0;
};

Line lineOf(const json& s) {
    Line l;
    l.frame = s.value("frame", int64_t{0});
    l.playing =
        s.value("online", "") == "playing" && s.value("alive", false) && s.value("own_speed", 0.0) > 0;
    l.snake = s.value("snake_id", uint64_t{0});
    l.online_ms = s.value("online_ms", 0.0);
    l.x = s.value("own_x", 0.0);
    l.y = s.value("own_y", 0.0);
    l.heading = s.value("own_heading", 0.0);
    l.speed = s.value("own_speed", 0.0);
    return l;
}

double turnBetween(double a, double b) {
    double d = std::fmod(a - b, 2 * M_PI);
    if (d > M_PI) d -= 2 * M_PI;
    if (d < -M_PI) d += 2 * M_PI;
    return std::abs(d);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(std::min<double>(v.size() - 1, p / 100 * (v.size() - 1)))];
}

// The client's environment for one run: a window on a virtual display, or none.
class ClientDisplay {
  public:
    explicit ClientDisplay(bool windowed) {
        if (!windowed) return;
        display_ = std::make_unique<testing_support::VirtualDisplay>("1280x720x24");
        for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        }
        setenv("DISPLAY", display_->name().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
    }
    ~ClientDisplay() {
        for (const auto& [name, v] : saved_) {
            if (v) {
                setenv(name, v->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }
    bool ok() const { return !display_ || !display_->name().empty(); }

  private:
    std::unique_ptr<testing_support::VirtualDisplay> display_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class OwnSnakeLatency : public ::testing::TestWithParam<bool> {};

TEST_P(OwnSnakeLatency, AnswersInTheNextFrameAndNeverJumpsBehindASlowLink) {
    const bool windowed = GetParam();
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    if (const std::string why = DelayedLink::unavailable(); !why.empty()) GTEST_SKIP() << why;
    if (windowed && !e2e::havePrograms({"Xvfb"})) GTEST_SKIP() << "needs Xvfb";
    ClientDisplay x(windowed);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    testing_support::TempDir dir;
    DelayedLink link("75+10");
    ASSERT_TRUE(link.ok()) << link.error();
    // No bots: the player circles the minute out alone (bots make for players and would end it).
    netarena::Server server(dir.path(), {"--bind", DelayedLink::kServerAddress, "--seed", "5", "--bots", "0"},
                            link.serverSide());
    ASSERT_TRUE(server.listening());

    // Steering as a player does: a short press of Left, a straight run, a short press of Right, a
    // straight run, now and then with the boost held. A press comes only after a straight run, so
    // the frame that answers it is the first whose heading moved. After a death "MultiPlayer Game"
    // is pressed again.
    const netarena::Point button = netarena::multiplayerButton(640, 360);
    std::string script = netarena::clickAt(90, button);
    std::vector<int64_t> presses;
    for (int64_t f = 400; f < 60000; f += 160) {
        const char* key = (f / 160) % 2 ? "Left" : "Right";
        script +=
            std::to_string(f) + " key " + key + " down\n" + std::to_string(f + 12) + " key " + key + " up\n";
        presses.push_back(f);
        if ((f / 160) % 5 == 0)
            script +=
                std::to_string(f + 40) + " key Space down\n" + std::to_string(f + 100) + " key Space up\n";
    }
    for (int64_t f = 1590; f < 60000; f += 1500) script += netarena::clickAt(f, button);
    netarena::GameClient client(dir.path(), "client",
                                {.server = server.url(),
                                 .script = script,
                                 .netns = link.clientSide(),
                                 .stats = true,
                                 .windowed = windowed});
    ASSERT_TRUE(client.waitFor("the match to be played",
                               [](const json& s) { return s.value("online", "") == "playing"; }));

    // 60 s of the client's clock with its snake alive, read as the log grows.
    std::vector<Line> lines;
    double playedMs = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    const auto watch = [&] {
        for (const json& s : client.newStates()) {
            lines.push_back(lineOf(s));
            const size_t n = lines.size();
            if (n >= 2 && lines[n - 1].playing && lines[n - 2].playing)
                playedMs += lines[n - 1].online_ms - lines[n - 2].online_ms;
        }
    };
    while (playedMs < 60000 && std::chrono::steady_clock::now() < end && client.process().running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        watch();
    }
    ASSERT_TRUE(client.process().running()) << client.process().output();
    const json last = client.state();
    client.process().terminate(20000);
    watch();
    if (const char* keep = std::getenv("ZOZI_NETARENA_LOGS"))
        std::filesystem::copy(
            dir.path(), keep,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ASSERT_GE(playedMs, 60000) << "the snake did not stay alive long enough; last state " << last.dump();

    // Each frame's step of the drawn head against twice the speed over the frame's time.
    int steps = 0, jumps = 0;
    double worst = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const Line &a = lines[i - 1], &b = lines[i];
        const double dt = b.online_ms - a.online_ms;
        if (!a.playing || !b.playing || a.snake != b.snake || dt <= 0) continue;
        const double d = std::hypot(b.x - a.x, b.y - a.y);
        const double allowed = std::max(a.speed, b.speed) * dt;
        ++steps;
        worst = std::max(worst, d / allowed);
        if (d > 2 * allowed + kRoundingSlack) {
            if (jumps++ < 5)
                ADD_FAILURE() << "frame " << b.frame << ": the head moved " << d << " in " << dt << " ms, "
                              << d / allowed << " times its speed";
        }
    }

    // The log line that first shows a press's turn, counted from the press's: the line of the frame
    // that takes the key is the next one, as offline. A frame turns the snake by its own time, so on a
    // busy machine a frame that comes at once after the last may show no turn yet: the frame that
    // answers is the next one whose clock has moved on by kFairFrameMs since the press's.
    std::vector<double> answers;
    std::string lateContext;
    size_t at = 0;
    for (int64_t press : presses) {
        while (at < lines.size() && lines[at].frame < press) ++at;
        if (at == 0 || at + 6 >= lines.size()) continue;
        const Line& before = lines[at - 1];
        if (!before.playing || lines[at].frame != press ||
            turnBetween(lines[at].heading, before.heading) > kTurned)
            continue;  // not in a match, or still turning from the last press
        size_t fair = at + 1;
        while (fair < at + 5 && lines[fair].online_ms - lines[at].online_ms < kFairFrameMs) ++fair;
        for (size_t k = at + 1; k < at + 6; ++k) {
            if (!lines[k].playing || lines[k].snake != before.snake) break;
            if (turnBetween(lines[k].heading, lines[k - 1].heading) > kTurned) {
                answers.push_back(
                    static_cast<double>(std::max<int64_t>(1, lines[k].frame - lines[fair].frame + 1)));
                if (k > fair && lateContext.size() < 2000) {
                    std::ostringstream o;
                    o << "press at frame " << press << ":";
                    for (size_t j = at - 1; j <= k; ++j)
                        o << " [frame " << lines[j].frame << " " << lines[j].online_ms << " ms heading "
                          << lines[j].heading << "]";
                    lateContext += o.str() + "\n";
                }
                break;
            }
        }
    }
    int late = 0;
    for (double a : answers) late += a > 1;

    const json stats = [&] {
        std::ifstream in(client.process().log());
        std::string line, lastJson;
        while (std::getline(in, line))
            if (!line.empty() && line.front() == '{') lastJson = line;
        return json::parse(lastJson, nullptr, false);
    }();
    std::printf(
        "own snake over the slow link (%s): %d frame steps, the largest %.2f times its speed; %zu presses "
        "answered, at the median %.0f and at most %.0f frames on (1: the next frame); corrections %s, "
        "mean %.2f, largest %.2f world units; allocations a frame at the median %s, p99 %s\n",
        windowed ? "windowed" : "headless", steps, worst, answers.size(), percentile(answers, 50),
        percentile(answers, 100), last.value("corrections", json(0)).dump().c_str(),
        last.value("correction_mean", 0.0), last.value("correction_max", 0.0),
        stats.is_object() ? stats.value("allocs_per_frame_median", json(-1)).dump().c_str() : "?",
        stats.is_object() ? stats.value("allocs_per_frame_p99", json(-1)).dump().c_str() : "?");
    EXPECT_GE(steps, 1000);
    EXPECT_EQ(jumps, 0);
    EXPECT_GE(answers.size(), 10u);
    EXPECT_EQ(late, 0) << "presses answered later than the next frame\n" << lateContext;
    ASSERT_TRUE(stats.is_object()) << client.process().output();
    // Windowed, at 60 frames a second, half the frames take a snapshot and send its ack: those too
    // allocate nothing once warm.
    EXPECT_EQ(stats.value("allocs_per_frame_median", -1.0), 0) << stats.dump();
}

bool alivePlaying(const json& s) {
    return s.value("online", "") == "playing" && s.value("alive", false);
}

// The player's life is over: it watches its killer after the death, or the line has ended.
bool lifeOver(const json& s) {
    const std::string online = s.value("online", "");
    return online == "watching" || online == "ended";
}

// The least of `field` over the lines in the last `spanMs` of the client's clock before line `end`
// (exclusive) that meet `pred`; -1 when none has it.
double leastBefore(const std::vector<json>& log, size_t end, double spanMs, const char* field,
                   const std::function<bool(const json&)>& pred) {
    if (end == 0) return -1;
    const double to = log[end - 1].value("clock_ms", 0.0);
    double least = -1;
    for (size_t i = end; i-- > 0;) {
        if (log[i].value("clock_ms", 0.0) < to - spanMs) break;
        const double v = log[i].value(field, -1.0);
        if (pred(log[i]) && v >= 0 && (least < 0 || v < least)) least = v;
    }
    return least;
}

// Keeps a test's folder in $ZOZI_NETARENA_LOGS, when it is set, however the test ends.
struct KeepLogs {
    const std::filesystem::path& dir;
    ~KeepLogs() {
        const char* keep = std::getenv("ZOZI_NETARENA_LOGS");
        if (!keep) return;
        std::error_code ec;
        std::filesystem::copy(
            dir, keep,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
    }
};

// Behind the slow link, a game client holds Left and circles its tightest ring; a bare player
// arrives off its body, reads the ring from its snapshots and runs straight into the body just
// behind the circling head. At that death the chaser's last snapshot had its head at the body, and
// the game client had drawn the chaser's head at its own (predicted) body, within the reach of a
// collision, the prediction's largest correction and the way the two drawn clocks are apart: a
// player's own snake runs a round trip ahead of the server, the others 100 ms behind it, so a body's
// newest part that a head runs into is drawn where it was that long before.
TEST(Latency, ACrossingDeathHappensWhereBothPlayersSawTheBodiesMeet) {
    if (netarena::serverBinary().empty()) GTEST_SKIP() << "this build has no wrenlow-server";
    if (const std::string why = DelayedLink::unavailable(); !why.empty()) GTEST_SKIP() << why;
    testing_support::TempDir dir;
    const KeepLogs keep{dir.path()};
    DelayedLink link("75+10");
    ASSERT_TRUE(link.ok()) << link.error();
    netarena::Server server(
        dir.path(),
        {"--bind", DelayedLink::kServerAddress, "--bots", "0", "--seed", "5", "--spawn-radius", "400"},
        link.serverSide());
    ASSERT_TRUE(server.listening());
    const std::string join = netarena::clickAt(90, netarena::multiplayerButton(640, 360));
    netarena::GameClient a(dir.path(), "a",
                           {.server = server.url(),
                            .script = join + "93 key Left down\n",
                            .seed = 1,
                            .netns = link.clientSide()});
    ASSERT_TRUE(a.waitFor("a to play", alivePlaying));
    const uint64_t idA = a.last()["snake_id"];
    ASSERT_NE(idA, 0u);
    const netarena::Chase b = netarena::chaseBody(server.url(), static_cast<uint32_t>(idA),
                                                  std::chrono::seconds(20), link.clientSide());
    ASSERT_NE(b.id, 0u);
    ASSERT_TRUE(b.sawTarget) << "the chaser never saw a";
    ASSERT_FALSE(b.lostTarget) << "a left the chaser's view: it died, by the chaser's body? a's last state "
                               << a.state().dump() << "\nthe chaser's last moves:\n"
                               << b.story;
    ASSERT_TRUE(b.killer.has_value()) << "the chaser never died; its last moves:\n" << b.story;
    ASSERT_EQ(*b.killer, idA) << "the chaser died by " << (*b.killer == 0 ? "the border" : b.killerName)
                              << ", not by a's body; its last moves:\n"
                              << b.story;
    const uint64_t victimId = b.id;
    ASSERT_TRUE(a.waitFor(
        "the chaser gone from a's view",
        [&](const json& s) { return alivePlaying(s) && s.value("remote_id", uint64_t{0}) != victimId; },
        15000));

    const std::vector<json> slog = a.stateLog();
    size_t gone = 0;
    auto remote = [](const json& s) { return s.value("remote_id", uint64_t{0}); };
    for (size_t i = 1; i < slog.size() && gone == 0; ++i)
        if (remote(slog[i - 1]) == victimId && remote(slog[i]) != victimId) gone = i;
    ASSERT_GT(gone, 0u) << "the survivor never saw the chaser go";
    const double survivorGap =
        leastBefore(slog, gone, 500, "remote_gap", [&](const json& s) { return remote(s) == victimId; });
    const double survivorCorrection = slog[gone - 1].value("correction_max", 0.0);

    // A head touches a body point within its own and the body's half widths (29 units a side at the
    // start size). The link's longest round trip and the interpolation's 100 ms, at the snakes' speed.
    constexpr double kContact = 29;
    constexpr double kClocksApartMs = 170 + 100;
    const double speed = slog[gone - 1].value("own_speed", 0.0);
    const double bound = kContact + survivorCorrection + speed * kClocksApartMs;
    std::printf(
        "crossing death behind the slow link: the chaser's last snapshot had its head %.1f from the "
        "other's body, the survivor drew the chaser's head %.1f from its own (correction at most %.1f, "
        "the drawn clocks %.1f apart; bound %.1f)\n",
        b.gapAtDeath, survivorGap, survivorCorrection, speed * kClocksApartMs, bound);
    EXPECT_GE(b.gapAtDeath, 0);
    EXPECT_LE(b.gapAtDeath, bound) << b.story;
    EXPECT_GE(survivorGap, 0);
    EXPECT_LE(survivorGap, bound);
}

INSTANTIATE_TEST_SUITE_P(Latency, OwnSnakeLatency, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Windowed" : "Headless"; });

}  // namespace
