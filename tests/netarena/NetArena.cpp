/*
 * Runs the server and the game client as child processes for network tests and watches them
 * through the files they write: a log of their output, and JSON states for a client. A server or
 * client object holds one child, which forks, joins a network namespace when one is named, and
 * execs. Waits poll those files against a deadline; when a server or client wait fails it records
 * a test failure and returns false, so the caller still has to stop. The rest builds a delayed
 * link by script, measures it with ping, and plays a chasing snake inside the test process over
 * the real protocol.
 */
#include "tests/netarena/NetArena.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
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

// A file that does not exist yet reads as an empty string, so a child's log can be polled before
// the child has opened it.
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

// The parent returns straight after fork, so a failure to start shows only later, as exit code 125
// (the parent had already gone), 126 (no namespace) or 127 (no exec). If fork itself fails, pid_
// is negative and the other methods treat the child as not running.
Child::Child(const std::string& binary, const std::vector<std::string>& args, fs::path log,
             const std::string& netns)
    : log_(std::move(log)) {
    // Everything the child needs is made before fork: after it, only system calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string nsPath = netns.empty() ? std::string() : "/run/netns/" + netns;
    // Taken before fork so that the child can tell whether its parent died before the prctl below
    // took effect; the death signal would then never come.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ != 0) return;
    // The kernel sends this signal when the thread that forked ends, not only the whole process,
    // so create a Child from a thread that outlives it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);
    // The log is opened before the namespace is entered, so that a failure there is written to it.
    // O_TRUNC discards what an earlier child left under the same name.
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
    // Reached only when execv fails. _exit, unlike exit, does not run the exit handlers or flush
    // the stdio buffers copied from the test process.
    _exit(127);
}

Child::~Child() {
    // Once done_ is set the pid has been reaped and the system may give it to another process, so
    // it must not be signalled. Otherwise the wait after SIGKILL keeps a zombie from staying
    // behind.
    if (pid_ > 0 && !done_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// The limit is in bytes and does not count the mark for a cut: with a tail of 4, "abcdefgh" comes
// back as "...efgh".
std::string Child::output(size_t tail) const {
    const std::string text = readFile(log_);
    return text.size() <= tail ? text : "..." + text.substr(text.size() - tail);
}

// Gives a code only for a normal exit seen by this call. A timeout, a death by signal and a child
// already reaped all give nullopt. After a timeout the child is left running and can be waited for
// again.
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

// Finding the child ended also reaps it and drops its status, so a later waitExit gives nullopt.
// Where the exit code matters, call waitExit first.
bool Child::running() {
    if (pid_ <= 0 || done_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    done_ = true;
    return false;
}

// Port 0 lets the system pick a free port, so servers can run side by side; listening() then reads
// the real one from the output. Both "--port N" and "--port=N" count as the caller's own choice.
std::vector<std::string> Server::withPort(std::vector<std::string> args) {
    bool port = false;
    for (const auto& a : args) port = port || a == "--port" || a.rfind("--port=", 0) == 0;
    if (!port) args.insert(args.end(), {"--port", "0"});
    return args;
}

// The running count keeps logs apart within a process: server-0.log, then server-1.log, even when
// they share a directory.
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

// Also writes the input script to disk, and closes it, before the child is forked. Each path is
// built from name, so two clients in one directory need different names.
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

// The two state paths must match those that clientArgs passes as --state-file and --state-log, or
// the waits would read files that nobody writes.
GameClient::GameClient(const fs::path& dir, const std::string& name, const ClientOptions& options)
    : stateFile_(dir / (name + ".state")),
      stateLogFile_(dir / (name + ".states")),
      child_(e2e::gameBinary(), clientArgs(dir, name, options), dir / (name + ".log"), options.netns) {}

// A missing, empty or half-written file parses to a discarded value instead of throwing, and
// becomes an empty object, so callers can use value() with a default.
nlohmann::json GameClient::state() const {
    std::ifstream in(stateFile_);
    auto doc = nlohmann::json::parse(in, nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

// The predicate sees only states that have a "frame", so it is not run on the empty object that
// state() gives for an unreadable file. The state is checked before the deadline, so even a
// timeout of 0 tries once.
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

// Returns the states added since the previous call, with stateLogRead_ as the byte offset reached
// so far.
std::vector<nlohmann::json> GameClient::newStates() {
    std::vector<nlohmann::json> lines;
    std::ifstream in(stateLogFile_, std::ios::binary);
    if (!in || !in.seekg(stateLogRead_)) return lines;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only lines ended by a newline are consumed. From "{}\n{}\n{" the offset moves on by 6, and
    // the unfinished "{" is read again, completed, next time.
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

// Finds the button by running a game in this process until its login layer exists, for at most 600
// frames, then 60 frames more. Pass the size the real client will have, since the position is
// measured at that size. Without a login layer the result is a default Point.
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
    // Screen bounds are divided by the game's scale: a button at x 200, 100 wide, at scale 2 gives
    // 125 for its centre.
    const double k = c.force_game_scale;
    return {(r.x + r.w / 2) / k, (r.y + r.h / 2) / k};
}

// Coordinates are cut to whole numbers and the release comes two frames after the press: frame 90
// at (320.7, 200.2) gives "90 button left down 320 200" and "92 button left up 320 200". Each line
// ends in a newline, so further script lines can be appended.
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

// Does not throw: a failure is left in error_, with the script's own output. The pid keeps the
// names of test processes apart; the counter wraps, so the 101st link of a process takes the first
// one's name again.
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

// Runs even after a failed set-up, to take down whatever part was made. The directory goes last
// because the script is still given its path.
DelayedLink::~DelayedLink() {
    e2e::runCommand(e2e::quoted(linkScript()) + " down " + name_ + " " + e2e::quoted(dir_) + " 2>&1");
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// A lost reply prints no time, so the result can be shorter than count, and is empty if ping could
// not run. "time=52.3 ms" gives 52.3.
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

Chase chaseBody(const std::string& url, uint32_t target, std::chrono::seconds limit,
                const std::string& netns) {
    using net::transport::ClientEvent;
    Chase out;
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
        uint16_t inputs = 0;
        const auto end = std::chrono::steady_clock::now() + limit;
        ClientEvent e;
        // Ends at a recorded killer, a closed connection or the time limit. The short wait below
        // lets the limit be noticed while no messages arrive.
        while (!out.killer && std::chrono::steady_clock::now() < end) {
            if (!ws.wait(e, std::chrono::milliseconds(100))) continue;
            if (e.kind == ClientEvent::Kind::Closed) break;
            if (e.kind == ClientEvent::Kind::Connected) {
                ws.send(net::encode(net::Hello{net::kProtocolVersion, "chaser", 3}));
                continue;
            }
            switch (net::messageType(e.data).value_or(net::MessageType{})) {
                case net::MessageType::Welcome:
                    if (auto w = net::decodeWelcome(e.data).value) out.id = w->snake_id;
                    break;
                case net::MessageType::Leaderboard:
                    if (auto b = net::decodeLeaderboard(e.data).value)
                        out.boardOfTwo = out.boardOfTwo || b->top.size() >= 2;
                    break;
                case net::MessageType::Death:
                    if (auto d = net::decodeDeath(e.data).value) out.killer = d->killer;
                    break;
                case net::MessageType::Snapshot: {
                    auto s = receiver.apply(e.data);
                    if (!s.value) {
                        ADD_FAILURE() << "the chaser's snapshot: " << s.error;
                        return;
                    }
                    // Sent before the checks for the two snakes, so each snapshot applied is
                    // acknowledged even when the target is out of view.
                    ws.send(net::encode(net::Ack{s.value->seq}));
                    const net::View& v = *receiver.latest();
                    const net::SnakeView* me = net::findById(v.snakes, out.id);
                    const net::SnakeView* other = net::findById(v.snakes, target);
                    if (!me || !other || other->body.empty()) break;
                    out.sawTarget = true;
                    // -1 means no distance yet, which no real distance can be. The body is not
                    // empty here, so the loop leaves the nearest point's distance: 90, 40 and 70
                    // give 40.
                    double gap = -1;
                    for (const net::Point& p : other->body) {
                        const double d = std::hypot(net::worldUnits(p.x) - net::worldUnits(me->head.x),
                                                    net::worldUnits(p.y) - net::worldUnits(me->head.y));
                        if (gap < 0 || d < gap) gap = d;
                    }
                    // Overwritten at each snapshot that shows both snakes, so after a death it
                    // holds the gap from the last such snapshot before it.
                    out.gapAtDeath = gap;
                    // Steers for the middle of the body, not the head: of 9 points, the one at
                    // index 4. The aim is renewed with each snapshot as the target moves.
                    const net::Point at = other->body[other->body.size() / 2];
                    const double heading = std::atan2(at.y - me->head.y, at.x - me->head.x);
                    ws.send(net::encode(net::Input{net::quantiseHeading(heading), false, ++inputs}));
                    break;
                }
                default:
                    break;
            }
        }
    });
    player.join();
    return out;
}

}  // namespace netarena
