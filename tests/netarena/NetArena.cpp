#include "tests/netarena/NetArena.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <thread>

#include "MainData/core/MyZoziPutta.h"
#include "Zozi.h"
#include "net/Protocol.h"
#include "net/Snapshot.h"
#include "net/transport/WsClient.h"
#include "platform/headless/HeadlessRuntime.h"
#include "tests/e2e/GameHarness.h"

namespace netarena {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string& linkScript() {
    static const std::string script = ZOZI_SOURCE_DIR "/tests/netarena/delayed-link";
    return script;
}

}  // namespace

const std::string& serverBinary() {
    static const std::string binary = ZOZI_SERVER_BINARY;
    return binary;
}

Child::Child(const std::string& binary, const std::vector<std::string>& args, fs::path log,
             const std::string& netns)
    : log_(std::move(log)) {
    // Everything the child needs is made before fork: after it, only system calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string nsPath = netns.empty() ? std::string() : "/run/netns/" + netns;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ != 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);
    const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    if (!nsPath.empty()) {
        const int ns = open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
            static const char msg[] = "cannot enter the network namespace\n";
            (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
            _exit(126);
        }
    }
    execv(binary.c_str(), argv.data());
    _exit(127);
}

Child::~Child() {
    if (pid_ > 0 && !done_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string Child::output(size_t tail) const {
    const std::string text = readFile(log_);
    return text.size() <= tail ? text : "..." + text.substr(text.size() - tail);
}

std::optional<int> Child::waitExit(int timeoutMs) {
    if (pid_ <= 0 || done_) return std::nullopt;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (r < 0 || Clock::now() > end) return std::nullopt;
        sleepMs(20);
    }
    done_ = true;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
}

std::optional<int> Child::terminate(int timeoutMs) {
    if (pid_ <= 0 || done_) return std::nullopt;
    kill(pid_, SIGTERM);
    return waitExit(timeoutMs);
}

bool Child::running() {
    if (pid_ <= 0 || done_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    done_ = true;
    return false;
}

std::vector<std::string> Server::withPort(std::vector<std::string> args) {
    bool port = false;
    for (const auto& a : args) port = port || a == "--port" || a.rfind("--port=", 0) == 0;
    if (!port) args.insert(args.end(), {"--port", "0"});
    return args;
}

Server::Server(const fs::path& dir, std::vector<std::string> args, const std::string& netns)
    : child_(serverBinary(), withPort(std::move(args)), dir / ("server-" + std::to_string(count()) + ".log"),
             netns) {}

int Server::count() {
    static std::atomic<int> made{0};
    return made++;
}

bool Server::listening(int timeoutMs) {
    static const std::regex line(R"(wrenlow-server listening on (wss?://[^\s:]+:([0-9]+)))");
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string text = child_.output(1 << 20);
        std::smatch m;
        if (std::regex_search(text, m, line)) {
            url_ = m[1];
            port_ = std::stoi(m[2]);
            return true;
        }
        if (!child_.running() || Clock::now() > end) break;
        sleepMs(20);
    }
    ADD_FAILURE() << "the server did not say where it listens; its output:\n" << child_.output();
    return false;
}

namespace {

std::vector<std::string> clientArgs(const fs::path& dir, const std::string& name, const ClientOptions& o) {
    std::vector<std::string> args = {"--size",       std::to_string(o.width) + "x" + std::to_string(o.height),
                                     "--seed",       std::to_string(o.seed),
                                     "--data-dir",   (dir / (name + "-data")).string(),
                                     "--state-file", (dir / (name + ".state")).string(),
                                     "--state-log",  (dir / (name + ".states")).string()};
    if (!o.server.empty()) args.insert(args.end(), {"--server", o.server});
    if (!o.script.empty()) {
        std::ofstream(dir / (name + ".input")) << o.script;
        args.insert(args.end(), {"--input", (dir / (name + ".input")).string()});
    }
    if (o.frames > 0) args.insert(args.end(), {"--frames", std::to_string(o.frames)});
    if (o.fixedStepMs > 0) args.insert(args.end(), {"--fixed-step", std::to_string(o.fixedStepMs)});
    if (o.stats) args.push_back("--stats");
    if (!o.windowed) args.push_back("--headless");
    return args;
}

}  // namespace

GameClient::GameClient(const fs::path& dir, const std::string& name, const ClientOptions& options)
    : stateFile_(dir / (name + ".state")),
      stateLogFile_(dir / (name + ".states")),
      child_(e2e::gameBinary(), clientArgs(dir, name, options), dir / (name + ".log"), options.netns) {}

nlohmann::json GameClient::state() const {
    std::ifstream in(stateFile_);
    auto doc = nlohmann::json::parse(in, nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

bool GameClient::waitFor(const std::string& what, const std::function<bool(const nlohmann::json&)>& pred,
                         int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        last_ = state();
        if (last_.contains("frame") && pred(last_)) return true;
        const bool running = child_.running();
        if (!running || Clock::now() > end) {
            ADD_FAILURE() << "waiting for " << what << (running ? ": timed out" : ": the client has ended")
                          << "; its last state: " << last_.dump() << "\nits output:\n"
                          << child_.output();
            return false;
        }
        sleepMs(10);
    }
}

std::vector<nlohmann::json> GameClient::stateLog(size_t last) const {
    std::vector<std::string> text;
    std::ifstream in(stateLogFile_);
    for (std::string line; std::getline(in, line);) text.push_back(std::move(line));
    std::vector<nlohmann::json> lines;
    for (size_t i = text.size() > last ? text.size() - last : 0; i < text.size(); ++i) {
        auto doc = nlohmann::json::parse(text[i], nullptr, false);
        if (doc.is_object()) lines.push_back(std::move(doc));
    }
    return lines;
}

std::vector<nlohmann::json> GameClient::newStates() {
    std::vector<nlohmann::json> lines;
    std::ifstream in(stateLogFile_, std::ios::binary);
    if (!in || !in.seekg(stateLogRead_)) return lines;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t whole = text.rfind('\n');
    if (whole == std::string::npos) return lines;
    for (size_t at = 0; at <= whole;) {
        const size_t nl = text.find('\n', at);
        auto doc = nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(at),
                                         text.begin() + static_cast<std::ptrdiff_t>(nl), nullptr, false);
        if (doc.is_object()) lines.push_back(std::move(doc));
        at = nl + 1;
    }
    stateLogRead_ += static_cast<std::streamoff>(whole + 1);
    return lines;
}

Point multiplayerButton(int width, int height) {
    platform::headless::HeadlessRuntime rt({.width = width, .height = height});
    Zozi game(rt);
    game.seed = 1;
    game.start();
    for (int i = 0; i < 600 && !(game.main && game.main->login_layer); ++i) rt.runFrame(16);
    if (!game.main || !game.main->login_layer) return {};
    rt.runFrames(60, 16);
    const zozi::MyZoziPutta& c = *game.main;
    const zozi::UiRect r = c.screenBounds(*c.playbtn.ii);
    const double k = c.force_game_scale;
    return {(r.x + r.w / 2) / k, (r.y + r.h / 2) / k};
}

std::string clickAt(int64_t frame, Point p) {
    const std::string at =
        std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y));
    return std::to_string(frame) + " button left down " + at + "\n" + std::to_string(frame + 2) +
           " button left up " + at + "\n";
}

std::string DelayedLink::unavailable() {
    // CAP_NET_ADMIN (bit 12) of the effective set: making namespaces and taps needs it.
    std::ifstream status("/proc/self/status");
    bool netAdmin = false;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0) netAdmin = (std::stoull(line.substr(7), nullptr, 16) >> 12) & 1;
    if (geteuid() != 0 || !netAdmin) return "making network namespaces needs root with CAP_NET_ADMIN";
    if (access("/dev/net/tun", R_OK | W_OK) != 0) return "no /dev/net/tun for the tap devices";
    if (!e2e::havePrograms({"ip", "vde_switch", "wirefilter", "ping"}))
        return "ip, vde_switch, wirefilter and ping are needed (Debian: iproute2 vde2 iputils-ping)";
    return "";
}

DelayedLink::DelayedLink(const std::string& oneWayDelay) {
    static std::atomic<int> made{0};
    name_ = "wrl-" + std::to_string(getpid()) + "-" + std::to_string(made++ % 100);
    dir_ = "/tmp/" + name_;
    std::error_code ec;
    fs::remove_all(dir_, ec);
    if (!fs::create_directory(dir_, ec)) {
        error_ = "cannot make " + dir_;
        return;
    }
    const e2e::CommandResult r =
        e2e::runCommand(e2e::quoted(linkScript()) + " up " + name_ + " " + e2e::quoted(dir_) + " " +
                        e2e::quoted(oneWayDelay) + " 2>&1");
    if (r.status != 0) error_ = "the link was not made: " + r.out;
}

DelayedLink::~DelayedLink() {
    e2e::runCommand(e2e::quoted(linkScript()) + " down " + name_ + " " + e2e::quoted(dir_) + " 2>&1");
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::vector<double> pingTimes(const DelayedLink& link, int count) {
    const e2e::CommandResult r =
        e2e::runCommand("ip netns exec " + link.clientSide() + " ping -n -c " + std::to_string(count) +
                        " -i 0.2 -W 2 " + DelayedLink::kServerAddress + " 2>&1");
    static const std::regex time(R"(time=([0-9.]+) ms)");
    std::vector<double> times;
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), time), e; i != e; ++i)
        times.push_back(std::stod((*i)[1]));
    return times;
}

namespace {

constexpr double kPi = std::numbers::pi;

double wrapAngle(double a) {
    a = std::remainder(a, 2 * kPi);
    return a <= -kPi ? a + 2 * kPi : a;
}

struct HeadAt {
    uint32_t tick = 0;
    double x = 0, y = 0;
};

HeadAt headOf(uint32_t tick, const net::SnakeView& s) {
    return {tick, net::worldUnits(s.head.x), net::worldUnits(s.head.y)};
}

// The circle a snake's head runs on, read from its heads over the last ticks: the circle through the
// oldest, a middle one and the newest, kept only when every head lies on it (the snake turns
// steadily) and it is a snake's ring, not a straight run.
struct Ring {
    double cx = 0, cy = 0, r = 0;
    double omega = 0;  // radians a tick, positive as the angle grows
};

constexpr uint32_t kRingTicks = 24;  // a third of a lap of the tightest ring
constexpr double kRingSlack = 3;     // world units a head may lie off the ring

std::optional<Ring> ringOf(const std::deque<HeadAt>& heads) {
    if (heads.size() < 5 || heads.back().tick - heads.front().tick < kRingTicks / 2) return std::nullopt;
    const HeadAt &a = heads.front(), &b = heads[heads.size() / 2], &c = heads.back();
    // The circumcentre, worked out from the oldest head so that the sums stay small.
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    const double d = 2 * (bx * cy - by * cx);
    if (std::abs(d) < 1e-6) return std::nullopt;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    Ring ring;
    ring.cx = a.x + (cy * b2 - by * c2) / d;
    ring.cy = a.y + (bx * c2 - cx * b2) / d;
    ring.r = std::hypot(a.x - ring.cx, a.y - ring.cy);
    if (ring.r < 10 || ring.r > 200) return std::nullopt;
    for (const HeadAt& h : heads)
        if (std::abs(std::hypot(h.x - ring.cx, h.y - ring.cy) - ring.r) > kRingSlack) return std::nullopt;
    const double swept =
        wrapAngle(std::atan2(c.y - ring.cy, c.x - ring.cx) - std::atan2(a.y - ring.cy, a.x - ring.cx));
    ring.omega = swept / (c.tick - a.tick);
    return ring;
}

// When the world applies an input sent at a snapshot, in ticks after that snapshot's: the first
// snapshot that names an input applied is at most a snapshot's ticks after it was. A chase sends a
// few hundred inputs, numbered from 1, so their numbers never wrap.
class InputLag {
  public:
    void sent(uint16_t seq, uint32_t tick) { pending_.push_back({seq, tick}); }
    void applied(uint16_t last, uint32_t tick) {
        while (!pending_.empty() && pending_.front().seq <= last) {
            samples_.push_back(static_cast<double>(tick - pending_.front().tick) - 1);
            if (samples_.size() > 9) samples_.pop_front();
            pending_.pop_front();
        }
    }
    double ticks() const {
        if (samples_.empty()) return 10;  // 170 ms, the slow link's round trip
        std::vector<double> v(samples_.begin(), samples_.end());
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return std::max(0.0, v[v.size() / 2]);
    }

  private:
    struct Sent {
        uint16_t seq;
        uint32_t tick;
    };
    std::deque<Sent> pending_;
    std::deque<double> samples_;
};

// How the chaser steers, one snapshot at a time. The crossing is worked out from the snapshot's own
// tick, where both heads are the server's: the chaser's run to a point Q of the ring (straight on
// from where its head will be when this input is applied, the turn toward Q, the straight run) and
// where the target's head is on its ring by then. It runs when the target's head will have passed Q
// by kLead: the body then lies across Q, and the head that made it is a lap from coming back. Until
// such a run exists it circles the ring well outside it. Once near it holds its course: an input
// then lands too late to change the meeting, and a turn away would lay its body across the ring.
class CrossingPlanner {
  public:
    // The input numbered `seq`, for `heading`, goes out after the snapshot of `tick`.
    void sent(uint16_t seq, uint32_t tick, double heading) {
        lag_.sent(seq, tick);
        wishes_.push_back({tick, heading});
        if (wishes_.size() > 32) wishes_.pop_front();
    }
    // The heading to send after this snapshot, and a line of what was decided and why.
    double next(uint32_t tick, uint16_t lastApplied, const net::SnakeView& me, const net::SnakeView& target,
                std::string& why) {
        lag_.applied(lastApplied, tick);
        push(targetHeads_, headOf(tick, target), kRingTicks);
        push(myHeads_, headOf(tick, me), 4);
        const HeadAt p = myHeads_.back();
        const double h = net::headingRadians(me.heading);
        const double speed = mySpeed();
        const double lag = lag_.ticks();
        const std::optional<Ring> ring = ringOf(targetHeads_);
        char line[256];
        std::snprintf(line, sizeof line, "tick %u head %.0f,%.0f heading %.2f speed %.3f lag %.0f: ", tick,
                      p.x, p.y, h, speed, lag);
        why = line;
        if (committed_ && close_) {
            why += "held";
            return heading_;
        }
        if (!ring || speed <= 0) {
            why += "no ring yet; circling";
            return heading_ = circle(p, h, targetHeads_.back().x, targetHeads_.back().y);
        }
        const Run run = bestRun(*ring, tick, p, h, speed, lag, targetHeads_.back());
        std::snprintf(line, sizeof line, "ring %.0f,%.0f r %.1f omega %.4f; ", ring->cx, ring->cy, ring->r,
                      ring->omega);
        why += line;
        if (!run.found) {
            if (committed_) {
                why += "no run left; held";
                return heading_;
            }
            why += "no run from here; circling";
            return heading_ = circle(p, h, ring->cx, ring->cy);
        }
        std::snprintf(line, sizeof line,
                      "run to %.0f,%.0f (%.0f away, %.0f ticks), the head past it by %.1f; ", run.qx, run.qy,
                      run.distance, run.ticks, run.lead);
        why += line;
        if (!committed_) {
            // A run is taken only where it can still be given up (far out), and held to only once the
            // chaser is on it (straight), where the meeting it foresees no longer hangs on a turn. On
            // the way in it is looked for anew at every snapshot, so it may be out at first.
            const double error = std::abs(run.lead - kLead);
            const bool near = run.distance - kReach < kCommitDistance;
            running_ = near ? error <= kLeadSlack && std::abs(run.turn) <= kStraight
                            : running_ || error <= kLeadSlack;
            if (!running_) {
                why += "circling";
                return heading_ = circle(p, h, ring->cx, ring->cy);
            }
            committed_ = near;
        }
        // Straight on from here to the ring: the inputs still to come land after the meeting.
        if (committed_ && run.distance - kReach < speed * (lag + 2)) close_ = true;
        why += committed_ ? (close_ ? "committed, last turn" : "committed") : "running";
        return heading_ = std::atan2(run.qy - run.py, run.qx - run.px);
    }

    // Before the target is in view: toward (x, y), where it was placed.
    double seek(uint32_t tick, const net::SnakeView& me, double x, double y, std::string& why) {
        push(myHeads_, headOf(tick, me), 4);
        char line[160];
        std::snprintf(line, sizeof line, "tick %u head %.0f,%.0f: no target in view; toward %.0f,%.0f", tick,
                      myHeads_.back().x, myHeads_.back().y, x, y);
        why = line;
        return heading_ = std::atan2(y - myHeads_.back().y, x - myHeads_.back().x);
    }

  private:
    // The chaser's head meets a body this far ahead of it: its tip, half its width, pushed on by half
    // the other's width (at the start size).
    static constexpr double kReach = 29;
    // Where the target's head is, along its ring past Q, when the chaser's head meets the ring there.
    // The body's live part reaches at least a body point spacing (42) behind its head, and its tip
    // 29 ahead, and that tip must be past the chaser's own before it gets there: 20 leaves 14 units
    // either side for what the snapshots cannot say.
    static constexpr double kLead = 20;
    static constexpr double kLeadSlack = 14;
    // From this far from the ring on, the chaser keeps to its run: a turn away from nearer in, after
    // the round trip straight on and a turning circle about the ring's, could reach the ring.
    static constexpr double kCommitDistance = 120;
    // On a run that far out the chaser's heading is the run's within this (radians).
    static constexpr double kStraight = 0.1;
    // While it waits it circles the ring this far from its centre, well clear of the body.
    static constexpr double kWaitRadius = 300;
    // A run enters the ring at most this far from straight in (cosine): a run that grazes the ring
    // would lie along it, where the target's head comes by.
    static constexpr double kEntryCos = 0.64;  // 50°

    struct Run {
        bool found = false;
        double px = 0, py = 0;  // where the chaser's head will be when this input is applied
        double qx = 0, qy = 0;  // where it meets the ring
        double distance = 0, ticks = 0, lead = 0;
        double turn = 0;   // from the chaser's heading to the run's then, radians
        double entry = 0;  // its heading where it meets the ring
    };
    struct Wish {
        uint32_t tick;  // the snapshot it was sent after
        double heading;
    };
    static constexpr int64_t kRunTicks = 240;  // the longest run looked at, 4 s

    static void push(std::deque<HeadAt>& heads, HeadAt at, uint32_t span) {
        if (!heads.empty() && heads.back().tick >= at.tick) return;
        heads.push_back(at);
        while (heads.size() > 2 && at.tick - heads[1].tick >= span) heads.pop_front();
    }

    double mySpeed() const {
        if (myHeads_.size() < 2) return 0;
        const HeadAt &a = myHeads_.front(), &b = myHeads_.back();
        return std::hypot(b.x - a.x, b.y - a.y) / (b.tick - a.tick);
    }

    // The chaser's head from the snapshot's tick on, tick by tick as the world steps it (a turn of
    // at most the turn rate toward the wish, then a step of `speed`): first under the inputs already
    // sent, each applied `lag` ticks after the snapshot it followed, then under one input after
    // another that aims it at Q, until its front is there.
    Run runTo(double qx, double qy, uint32_t tick, const HeadAt& p, double h, double speed, double lag,
              double turnRate) const {
        Run r;
        r.qx = qx;
        r.qy = qy;
        const int64_t lagTicks = std::lround(lag);
        double x = p.x, y = p.y, heading = h;
        r.px = x;
        r.py = y;
        r.turn = wrapAngle(std::atan2(qy - y, qx - x) - heading);
        for (int64_t k = 0; k < kRunTicks; ++k) {
            const double wish = k < lagTicks ? wishAt(static_cast<int64_t>(tick) + k - lagTicks, heading)
                                             : std::atan2(qy - y, qx - x);
            heading += std::clamp(wrapAngle(wish - heading), -turnRate, turnRate);
            x += std::cos(heading) * speed;
            y += std::sin(heading) * speed;
            if (k + 1 == lagTicks) {
                r.px = x;
                r.py = y;
                r.turn = wrapAngle(std::atan2(qy - y, qx - x) - heading);
            }
            if (k + 1 >= lagTicks && std::hypot(qx - x, qy - y) <= kReach) {
                r.found = true;
                r.ticks = static_cast<double>(k + 1);
                r.entry = heading;
                break;
            }
        }
        r.distance = std::hypot(qx - r.px, qy - r.py);
        return r;
    }

    // The wish the world holds for the chaser at `tick`: the last input sent after a snapshot at
    // least `lag` ticks before it.
    double wishAt(int64_t tick, double otherwise) const {
        double wish = otherwise;
        for (const Wish& w : wishes_)
            if (static_cast<int64_t>(w.tick) <= tick) wish = w.heading;
        return wish;
    }

    // Of the runs into the ring from the near side, the one that meets it when the target's head
    // is nearest kLead past the meeting point.
    Run bestRun(const Ring& ring, uint32_t tick, const HeadAt& p, double h, double speed, double lag,
                const HeadAt& target) const {
        Run best;
        double bestError = 0;
        const double turnRate = std::abs(ring.omega);  // the same rules turn both snakes
        const double sense = ring.omega > 0 ? 1 : -1;
        const double targetAngle = std::atan2(target.y - ring.cy, target.x - ring.cx);
        for (int i = 0; i < 180; ++i) {
            const double theta = i * kPi / 90;
            const double nx = std::cos(theta), ny = std::sin(theta);
            // Only where the chaser faces the ring: a run must come from outside it, fairly straight in.
            if ((p.x - ring.cx) * nx + (p.y - ring.cy) * ny < ring.r + kReach) continue;
            Run r = runTo(ring.cx + ring.r * nx, ring.cy + ring.r * ny, tick, p, h, speed, lag, turnRate);
            if (!r.found || -(std::cos(r.entry) * nx + std::sin(r.entry) * ny) < kEntryCos) continue;
            r.lead = wrapAngle(targetAngle + ring.omega * r.ticks - theta) * sense * ring.r;
            const double error = std::abs(r.lead - kLead);
            if (!best.found || error < bestError) {
                best = r;
                bestError = error;
            }
        }
        return best;
    }

    // Round the ring at kWaitRadius, on the side the chaser already turns to.
    double circle(const HeadAt& p, double h, double cx, double cy) {
        const double ox = p.x - cx, oy = p.y - cy;
        if (sense_ == 0) sense_ = ox * std::sin(h) - oy * std::cos(h) >= 0 ? 1 : -1;
        const double a = std::atan2(oy, ox) + sense_ * 0.4;
        return std::atan2(cy + kWaitRadius * std::sin(a) - p.y, cx + kWaitRadius * std::cos(a) - p.x);
    }

    std::deque<HeadAt> targetHeads_, myHeads_;
    std::deque<Wish> wishes_;  // the inputs sent, oldest first
    InputLag lag_;
    int sense_ = 0;
    bool running_ = false, committed_ = false, close_ = false;
    double heading_ = 0;
};

}  // namespace

Chase chaseBody(const std::string& url, uint32_t target, std::chrono::seconds limit,
                const std::string& netns) {
    using net::transport::ClientEvent;
    using Steady = std::chrono::steady_clock;
    Chase out;
    std::deque<std::string> story;  // the last snapshots' lines
    // The connection's sockets are made by its network thread, which this thread starts: both in the
    // namespace this thread enters.
    std::thread player([&] {
        if (!netns.empty()) {
            const int ns = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
            const bool in = ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
            if (ns >= 0) close(ns);
            if (!in) {
                ADD_FAILURE() << "the chaser cannot enter " << netns;
                return;
            }
        }
        net::transport::ClientOptions options;
        options.url = url;
        net::transport::WsClient ws(options);
        ws.start();
        net::SnapshotReceiver receiver;
        CrossingPlanner planner;
        uint16_t inputs = 0;
        double centre = 0;  // the world's, from the Welcome
        const auto end = Steady::now() + limit;
        std::optional<Steady::time_point> targetGone;
        // One input a snapshot, the boost off; its line goes into the story.
        const auto steer = [&](double heading, const std::string& why, uint32_t tick) {
            story.push_back(why);
            if (story.size() > 24) story.pop_front();
            planner.sent(++inputs, tick, heading);
            ws.send(net::encode(net::Input{net::quantiseHeading(heading), false, inputs}));
        };
        ClientEvent e;
        while (!out.killer && Steady::now() < end) {
            if (targetGone && Steady::now() - *targetGone > std::chrono::seconds(1)) {
                out.lostTarget = true;
                break;
            }
            if (!ws.wait(e, std::chrono::milliseconds(100))) continue;
            if (e.kind == ClientEvent::Kind::Closed) break;
            if (e.kind == ClientEvent::Kind::Connected) {
                ws.send(net::encode(net::Hello{net::kProtocolVersion, "chaser", 3}));
                continue;
            }
            switch (net::messageType(e.data).value_or(net::MessageType{})) {
                case net::MessageType::Welcome:
                    if (auto w = net::decodeWelcome(e.data).value) {
                        out.id = w->snake_id;
                        centre = w->world.world_centre;
                    }
                    break;
                case net::MessageType::Leaderboard:
                    if (auto b = net::decodeLeaderboard(e.data).value)
                        out.boardOfTwo = out.boardOfTwo || b->top.size() >= 2;
                    break;
                case net::MessageType::Death:
                    if (auto d = net::decodeDeath(e.data).value) {
                        out.killer = d->killer;
                        out.killerName = d->killer_name;
                    }
                    break;
                case net::MessageType::Snapshot: {
                    auto s = receiver.apply(e.data);
                    if (!s.value) {
                        ADD_FAILURE() << "the chaser's snapshot: " << s.error;
                        return;
                    }
                    ws.send(net::encode(net::Ack{s.value->seq}));
                    const net::View& v = *receiver.latest();
                    const net::SnakeView* me = net::findById(v.snakes, out.id);
                    const net::SnakeView* other = net::findById(v.snakes, target);
                    if (out.sawTarget && !other && !targetGone) targetGone = Steady::now();
                    if (!me) break;
                    std::string why;
                    if (!other || other->body.empty()) {
                        if (out.sawTarget) break;
                        steer(planner.seek(v.tick, *me, centre, centre, why), why, v.tick);
                        break;
                    }
                    out.sawTarget = true;
                    targetGone.reset();
                    double gap = -1;
                    for (const net::Point& p : other->body) {
                        const double d = std::hypot(net::worldUnits(p.x) - net::worldUnits(me->head.x),
                                                    net::worldUnits(p.y) - net::worldUnits(me->head.y));
                        if (gap < 0 || d < gap) gap = d;
                    }
                    out.gapAtDeath = gap;
                    steer(planner.next(v.tick, v.input, *me, *other, why), why, v.tick);
                    break;
                }
                default:
                    break;
            }
        }
    });
    player.join();
    for (const std::string& line : story) out.story += line + "\n";
    return out;
}

}  // namespace netarena
