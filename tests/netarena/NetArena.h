#pragma once
// What the online-match tests need: the arena server and headless game clients as child processes
// (optionally inside a network namespace), waits on what they print and report, and a slow link
// between two network namespaces made for one test (tests/netarena/delayed-link).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace netarena {

// The server program of this build tree; empty when the build has none.
const std::string& serverBinary();

// A program run for a test, its standard output and error going to `log`, inside the network
// namespace `netns` (a name of `ip netns`) when one is given. It dies with the test process
// (PR_SET_PDEATHSIG), and is killed at the end if it still runs.
class Child {
  public:
    Child(const std::string& binary, const std::vector<std::string>& args, std::filesystem::path log,
          const std::string& netns = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    const std::filesystem::path& log() const { return log_; }
    // The log's text so far (the end of it when it is long), for failure messages.
    std::string output(size_t tail = 4000) const;
    // The exit status once the process ends within `timeoutMs`; nullopt when it still runs or was
    // ended by a signal.
    std::optional<int> waitExit(int timeoutMs);
    // SIGTERM, then the exit status as waitExit gives it.
    std::optional<int> terminate(int timeoutMs);
    bool running();

  private:
    pid_t pid_ = -1;
    bool done_ = false;
    std::filesystem::path log_;
};

// The arena server started with `args` (e.g. --bots 0 --seed 3) and --port 0 unless `args` name a
// port; `listening()` waits for its first line, `wrenlow-server listening on ws://ADDR:PORT`.
class Server {
  public:
    Server(const std::filesystem::path& dir, std::vector<std::string> args, const std::string& netns = {});
    // False (with a test failure naming the server's output) when the line did not come in time.
    bool listening(int timeoutMs = 60000);
    const std::string& url() const { return url_; }
    int port() const { return port_; }
    Child& process() { return child_; }

  private:
    static std::vector<std::string> withPort(std::vector<std::string> args);
    static int count();  // servers started, for their logs' names
    Child child_;
    std::string url_;
    int port_ = 0;
};

// A headless game client: --headless at a small stage size, wall-clock frames (or --fixed-step), its own data
// dir,
// --server URL, --input with `script`, --state-file (state()) and --state-log (stateLog()).
struct ClientOptions {
    std::string server;
    std::string script;  // the input script's text
    int width = 640, height = 360;
    uint64_t seed = 1;
    int64_t frames = 0;      // 0: until stopped
    double fixedStepMs = 0;  // > 0: --fixed-step, frames as fast as the machine runs them
    std::string netns{};     // run inside this network namespace (empty: this one)
    bool stats = false;      // --stats: the run's figures on the last line of its output
    bool windowed = false;   // a window on the display of $DISPLAY instead of --headless
};
class GameClient {
  public:
    GameClient(const std::filesystem::path& dir, const std::string& name, const ClientOptions& options);
    // The last state written to --state-file; an empty object before the first.
    nlohmann::json state() const;
    // Waits until `pred` holds for the state file, bounded by `timeoutMs` of wall clock and by the
    // client running; on a miss adds a failure naming `what`, the last state and the client's output.
    bool waitFor(const std::string& what, const std::function<bool(const nlohmann::json&)>& pred,
                 int timeoutMs = 90000);
    const nlohmann::json& last() const { return last_; }
    // Every line of --state-log so far, parsed (a torn last line is left out); only the last `last`
    // lines when given (a client running free writes hundreds a second).
    std::vector<nlohmann::json> stateLog(size_t last = SIZE_MAX) const;
    // The lines of --state-log written since the last call, parsed; a torn last line waits for the
    // next call. For watching a long run without reading its whole log again and again.
    std::vector<nlohmann::json> newStates();
    Child& process() { return child_; }

  private:
    std::filesystem::path stateFile_, stateLogFile_;
    std::streamoff stateLogRead_ = 0;  // bytes of the log newStates() has returned
    Child child_;
    nlohmann::json last_ = nlohmann::json::object();
};

// A player without a game, on its own connection (from inside the network namespace `netns` when one
// is given): it applies and acknowledges every snapshot and, at each one, aims its head at the middle
// of the body of snake `target` as that snapshot shows it, until its Death or `limit` of wall clock.
struct Chase {
    uint32_t id = 0;                 // its own snake, from the Welcome
    std::optional<uint32_t> killer;  // from its Death; nullopt when none came
    bool sawTarget = false;          // a snapshot showed the target
    bool boardOfTwo = false;         // a board listed two snakes
    double gapAtDeath = -1;          // its head to the target's body in the last snapshot, world units
};
Chase chaseBody(const std::string& url, uint32_t target, std::chrono::seconds limit,
                const std::string& netns = {});

// Where "MultiPlayer Game" is on a stage of width x height, in stage pixels (the centre of the
// button), as the game lays its menu out.
struct Point {
    double x = 0, y = 0;
};
Point multiplayerButton(int width, int height);
// An input script line pair that clicks the left mouse button at `p` on frame `frame`.
std::string clickAt(int64_t frame, Point p);

// A link between two fresh network namespaces, `serverSide()` (address kServerAddress) and
// `clientSide()` (kClientAddress), through two vde hub switches and a wirefilter that delays every
// packet by `oneWayDelay` (wirefilter's syntax: "75+10" is 65 to 85 ms each way). Removed with
// everything it made (namespaces, taps, switches, filter, sockets) when the object goes.
class DelayedLink {
  public:
    static constexpr const char* kServerAddress = "10.213.0.1";
    static constexpr const char* kClientAddress = "10.213.0.2";

    // Why this machine cannot make the link (not root, no CAP_NET_ADMIN, no /dev/net/tun, a missing
    // program), or empty when it can.
    static std::string unavailable();

    explicit DelayedLink(const std::string& oneWayDelay);
    ~DelayedLink();
    DelayedLink(const DelayedLink&) = delete;
    DelayedLink& operator=(const DelayedLink&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::string serverSide() const { return name_ + "-s"; }
    std::string clientSide() const { return name_ + "-c"; }
    const std::string& name() const { return name_; }
    const std::string& dir() const { return dir_; }  // the switches' sockets and the pid files

  private:
    std::string name_, dir_, error_;
};

// Round trips of `count` pings from the client side to the server side, in ms.
std::vector<double> pingTimes(const DelayedLink& link, int count);

}  // namespace netarena
