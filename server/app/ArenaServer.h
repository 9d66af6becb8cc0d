#pragma once
// ArenaServer: the arena behind the WebSocket endpoint. The network threads (WsServer's, one or
// more) only stamp what arrives and put it in a bounded inbox; the one tick thread owns the arena and
// every client's session, steps the world at its fixed rate, answers the clients and sends their
// snapshots. The program (main.cpp) and the tests run it the same way.
//
// Each tick's snapshots are encoded by the tick thread and its encode workers, not the network
// threads: every client's is a delta against the snapshot that client last acknowledged, which its
// session holds, from a view of the world that is only valid until the next step. Handing each
// client's view and base to the network threads would copy more than the delta itself. Instead,
// once the world has stepped, the tick thread shares the clients out among the encode workers (itself
// one of them) and waits for them: each client is made and encoded by one worker, from the world
// that nobody changes meanwhile, into that worker's own view; only the finished bytes cross, once,
// into the connection's queue. The network threads frame, write and read.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/ClientSession.h"
#include "net/RateLimiter.h"
#include "net/SnapshotPacer.h"
#include "net/transport/WsServer.h"
#include "server/app/Metrics.h"
#include "server/app/WorkerPool.h"
#include "server/arena/Arena.h"

namespace server {

struct ServerConfig {
    net::transport::ServerOptions transport;  // address, port, certificate, origins, per-client limits
    ArenaOptions arena;                       // seed, bots, max_players
    net::SessionLimits session;               // inputs per second and their burst
    net::PacingLimits pacing;                 // snapshots to a late client, bytes to any one client
    uint64_t max_ticks = 0;                   // the world stops after this many ticks (0: never)
    double clock_rate = 1;  // world seconds per wall-clock second: tests run a long way in a short time
    size_t inbox_messages = 16384;                // messages waiting for the tick thread, all clients
    size_t inbox_per_client = 256;                // of one client: more closes it as too fast
    std::chrono::milliseconds stale_after{1000};  // /healthz answers 503 when no tick for this long
    // Joins of one remote address: this many a minute, a quarter of them at once. A player who
    // joins and leaves over and over costs the world a snake each time.
    double joins_per_minute = 60;
    // A player who died keeps its connection this long, watching the world go on around its killer
    // (or where it died) while the game shows its card; then the server closes it normally. The
    // client leaves sooner as a rule.
    double watch_seconds = 20;
    // Threads that make and encode the clients' snapshots, the tick thread counted (1: the tick
    // thread alone).
    unsigned encode_threads = 1;
    // One line per connection event; stderr when unset. Called on the tick thread and the encode
    // workers, at once: it must be safe from several threads and must not wait for the log's reader
    // (the program passes a LogWriter).
    std::function<void(const std::string&)> log;
    // After every tick, on the tick thread: the players in the world and whether it drains. For the
    // registry's heartbeat; it must copy and return, never wait.
    std::function<void(size_t players, bool draining)> on_load;
    // A player's snake died with this score, on the tick thread; the same rule.
    std::function<void(const std::string& nickname, uint32_t score)> on_score;
};

// The figures of a run, for --stats.
struct ServerStats {
    uint64_t ticks = 0;
    size_t players_peak = 0;
    size_t snakes_peak = 0;
    double tick_ms_median = 0;
    double tick_ms_p99 = 0;
    double sent_bytes_per_client_per_s_median = 0;
    uint64_t clients_dropped = 0;
    uint64_t snapshots_sent = 0;
    uint64_t snapshots_whole = 0;    // of those, sent without a base
    uint64_t snapshots_skipped = 0;  // a client's acknowledgements were late or its bytes spent
};
std::string statsJson(const ServerStats& s);

class ArenaServer {
  public:
    explicit ArenaServer(ServerConfig config);
    ~ArenaServer();  // stop()
    ArenaServer(const ArenaServer&) = delete;
    ArenaServer& operator=(const ArenaServer&) = delete;

    // Listens and starts the world's clock. False with the reason if the endpoint cannot start.
    bool start(std::string& error);
    // Stops the world, tells every client (close with the shutting-down reason) and stops the
    // endpoint. Idempotent; not from the tick thread.
    void stop();
    // From any thread: no more joins (a Hello is refused as shutting down), the players play on, and
    // the world stops when the last of them has left or `limit` has passed, whichever is first.
    // Every player is told the seconds left (net::Draining) at once and as they go down.
    // A second call does not lengthen the time.
    void drain(std::chrono::milliseconds limit);
    bool draining() const { return draining_.load(); }
    // True once the world stopped by itself (max_ticks reached) or was stopped.
    bool finished() const { return finished_.load(); }
    // Waits up to `limit` for finished(); true if it is.
    bool waitFinished(std::chrono::milliseconds limit);

    uint16_t port() const;
    bool tls() const;
    uint64_t ticks() const { return ticks_.load(); }
    size_t clients() const;  // connections open at the endpoint
    bool healthy() const;
    ServerStats stats() const;
    // What GET /metrics on the game's port answers.
    std::string metricsText() const { return metrics_.render(); }

  private:
    struct Event {
        // Overflow: more than the inbox takes; OriginRefused: the first browser from a page not allowed
        enum class Kind { Open, Message, Close, Overflow, OriginRefused };
        Event(Kind k, net::transport::ClientId client) : kind(k), id(client) {}
        Kind kind;
        net::transport::ClientId id = 0;
        double atMs = 0;  // arrival on the network thread, for the session's rate rules
        net::Bytes data;
        net::transport::ConnectionInfo info;
        net::transport::CloseInfo close;
    };
    struct Client;
    struct Figures;
    struct Instruments;
    enum class CloseCause : uint8_t;

    // Network threads (any of them, at once).
    void arrive(Event e);
    void originRefused(const net::transport::ConnectionInfo& info);
    // Tick thread.
    void run();
    void handle(Event& e);
    void handleMessage(Client& c, const Event& e);
    void refuseJoin(Client& c, net::Reason why, const std::string& detail);
    void afterTick();
    void tellDrain();
    void sendGroup(bool leaderboards);
    void sendSnapshot(unsigned worker, Client& c);  // an encode worker, the world held still
    void send(Client& c, net::Bytes bytes);
    void closeClient(Client& c, const net::transport::CloseInfo& why, bool fault, CloseCause cause);
    void recordRate(Client& c);
    bool mayJoin(const std::string& address, double nowMs);
    void log(const std::string& line);

    ServerConfig config_;
    std::unique_ptr<Arena> arena_;
    std::unique_ptr<Figures> figures_;
    Metrics metrics_;
    std::unique_ptr<Instruments> instruments_;  // the series of metrics_ the threads feed

    // Origins refused so far, each logged once (network threads; bounded, a flood of made-up origins
    // costs one line at the cap).
    std::mutex originsMutex_;
    std::unordered_set<std::string> refusedOrigins_;

    // The inbox: filled by the network threads, emptied by the tick thread.
    std::mutex inboxMutex_;
    std::condition_variable inboxCv_;
    std::deque<Event> inbox_;
    size_t inboxMessages_ = 0;
    std::unordered_map<net::transport::ClientId, size_t> pending_;  // messages per client in the inbox
    bool stopRequested_ = false;

    // Tick thread only.
    std::unordered_map<net::transport::ClientId, std::unique_ptr<Client>> clients_;
    std::unordered_map<uint32_t, net::transport::ClientId> bySnake_;
    struct JoinRate {
        net::RateLimiter bucket;
        double lastMs = 0;  // the last join asked for
    };
    std::unordered_map<std::string, JoinRate> joinRates_;  // by remote address
    double joinRatesSweptMs_ = 0;
    net::View view_;  // reused for the views of the dying
    // The snapshots' share-out: the clients of this group, and what each worker keeps for itself.
    struct alignas(64) Share {  // a cache line of its own: the workers write theirs at once
        net::View view;         // reused for every view this worker makes
        uint64_t sent = 0, whole = 0, skipped = 0;
    };
    std::unique_ptr<WorkerPool> encoders_;
    WorkerPool::Job encodeJob_;
    WorkerPool::Job gatherJob_;  // the pellets for the views, a chunk at a time
    std::vector<Client*> group_;
    bool groupBoards_ = false;
    std::vector<Share> shares_;  // by worker
    int64_t drainTold_ = -1;     // the seconds left the players were last told of; -1 none

    std::atomic<uint64_t> ticks_{0};
    std::atomic<int64_t> lastTickNs_{0};  // steady clock
    std::atomic<bool> ticking_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> draining_{false};
    std::atomic<int64_t> drainUntilNs_{0};  // steady clock
    std::mutex finishedMutex_;
    std::condition_variable finishedCv_;
    std::mutex stopMutex_;
    bool stopped_ = false;
    bool started_ = false;
    std::thread tickThread_;
    // Last: destroyed first, so nothing the handler touches is gone while the network threads run.
    std::unique_ptr<net::transport::WsServer> ws_;
};

}  // namespace server
