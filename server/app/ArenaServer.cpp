#include "server/app/ArenaServer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <utility>

namespace server {

using net::transport::ClientId;
using net::transport::CloseInfo;
using Clock = std::chrono::steady_clock;

namespace {

// Ticks run late by at most this many before the clock lets the backlog go: a slow tick is caught up,
// a slow machine does not spiral into ever longer catch-ups.
constexpr int kMaxCatchUp = 5;

// Tick times in 10 µs buckets up to one second; longer ticks land in the last bucket.
constexpr double kBucketMs = 0.01;
constexpr size_t kBuckets = 100000;

double steadyMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A peer's text (origin, path, close reason, nickname) for one log line: quoted, with quotes,
// backslashes and every byte outside the printable range escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text.substr(0, 200)) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 32 || c > 126) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (text.size() > 200) out += "...";
    return out + "\"";
}

// Origins logged one by one; past this many, one more line says the rest are not.
constexpr size_t kOriginsLogged = 256;

// CPU time of the calling thread, in seconds.
double threadCpuSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The transport cut the connection off for what its client did: stopped reading, or sent more, larger
// or other messages than it takes.
bool transportDrop(const CloseInfo& info) {
    switch (info.cause) {
        case net::Cause::QueueFull:
        case net::Cause::TooFast:
        case net::Cause::TooBig:
        case net::Cause::TextFrame:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Why a connection ended, as the metrics count it.
enum class ArenaServer::CloseCause : uint8_t {
    ClientLeft,     // the client closed
    Lost,           // the connection broke or went quiet
    Died,           // the player's snake died
    Refused,        // turned away at its Hello
    Misbehaved,     // bad or out-of-order messages, or too many
    SendQueueFull,  // stopped reading
    ShuttingDown,
};

namespace {
// The causes' label values, in the order of CloseCause.
constexpr const char* kCloseCauses[] = {"client_left",     "lost",         "died", "refused", "misbehaved",
                                        "send_queue_full", "shutting_down"};
}  // namespace

struct ArenaServer::Client {
    ClientId id = 0;
    net::transport::ConnectionInfo info;
    net::ClientSession session;
    uint32_t snake = 0;    // the living snake in the arena, 0 for none (not joined, dead or gone)
    bool died = false;     // its snake died: it watches until watchEnd, then the server closes it
    uint32_t watched = 0;  // the snake whose view it gets meanwhile (its killer), 0 for none
    double watchX = 0, watchY = 0, watchZoom = 1;  // where it watches when the watched one is gone
    uint64_t watchEnd = 0;                         // the tick it is closed at
    bool closing = false;                          // the server closed it: nothing more is read or sent
    bool recorded = false;                         // its byte rate is in the figures
    bool joined = false;                           // it was welcomed
    CloseCause cause{};                            // why the server closed it, once closing
    Clock::time_point joinedAt;
    uint64_t sentBytes = 0;  // since it was welcomed
    net::SnapshotPacer pacer;
};

struct ArenaServer::Figures {
    mutable std::mutex mutex;
    std::vector<uint32_t> tickBuckets = std::vector<uint32_t>(kBuckets, 0);
    uint64_t tickCount = 0;
    size_t playersPeak = 0, snakesPeak = 0;
    std::vector<double> sentRates;  // bytes per second, one per client that joined
    uint64_t dropped = 0;
    uint64_t snapshotsSent = 0, snapshotsWhole = 0, snapshotsSkipped = 0;

    double tickQuantile(double q) const {
        if (tickCount == 0) return 0;
        const auto want = static_cast<uint64_t>(std::ceil(q * static_cast<double>(tickCount)));
        uint64_t seen = 0;
        for (size_t i = 0; i < kBuckets; ++i) {
            seen += tickBuckets[i];
            if (seen >= want && seen > 0) return (static_cast<double>(i) + 0.5) * kBucketMs;
        }
        return static_cast<double>(kBuckets) * kBucketMs;
    }
};

// The series the threads feed; all registered before the server starts.
struct ArenaServer::Instruments {
    Gauge& players;
    Gauge& snakes;
    Gauge& inboxDepth;
    Gauge& tickCpu;
    Counter& ticks;
    Histogram& tickSeconds;
    Counter& snapshotBytes;
    Counter& sentBytes;
    Counter& queueDrops;
    std::vector<Counter*> refusals;  // by net::Reason, 1..kLastReason
    Counter& originRefusals;
    std::vector<Counter*> closes;  // by CloseCause
    void refused(net::Reason r) {
        const auto i = static_cast<size_t>(r);
        if (i >= 1 && i <= refusals.size()) refusals[i - 1]->add();
    }
};

std::string statsJson(const ServerStats& s) {
    using ull = unsigned long long;
    char buf[640];
    std::snprintf(buf, sizeof buf,
                  "{\"ticks\":%llu,\"players_peak\":%zu,\"snakes_peak\":%zu,\"tick_ms_median\":%.3f,"
                  "\"tick_ms_p99\":%.3f,\"sent_bytes_per_client_per_s_median\":%.1f,\"clients_dropped\":%llu,"
                  "\"snapshots_sent\":%llu,\"snapshots_whole\":%llu,\"snapshots_skipped\":%llu}",
                  static_cast<ull>(s.ticks), s.players_peak, s.snakes_peak, s.tick_ms_median, s.tick_ms_p99,
                  s.sent_bytes_per_client_per_s_median, static_cast<ull>(s.clients_dropped),
                  static_cast<ull>(s.snapshots_sent), static_cast<ull>(s.snapshots_whole),
                  static_cast<ull>(s.snapshots_skipped));
    return buf;
}

ArenaServer::ArenaServer(ServerConfig config)
    : config_(std::move(config)),
      arena_(std::make_unique<Arena>(config_.arena)),
      figures_(std::make_unique<Figures>()) {
    // The tick's budget is one period of the world's clock; the buckets are finer below it.
    const double tps = std::max<double>(1, arena_->constants().ticks_per_second);
    std::vector<double> tickBounds = {0.0005, 0.001, 0.002, 0.004, 0.008, 1 / tps, 0.025, 0.05, 0.1, 0.25};
    std::sort(tickBounds.begin(), tickBounds.end());
    tickBounds.erase(std::unique(tickBounds.begin(), tickBounds.end()), tickBounds.end());
    Metrics& m = metrics_;
    instruments_.reset(new Instruments{
        .players = m.gauge("wrenlow_players", "Players with a snake in the arena."),
        .snakes = m.gauge("wrenlow_snakes", "Snakes in the arena, players' and bots'."),
        .inboxDepth =
            m.gauge("wrenlow_inbox_depth", "Messages the tick thread took from the inbox at its last turn."),
        .tickCpu = m.gauge("wrenlow_tick_thread_cpu_seconds", "CPU time of the tick thread so far."),
        .ticks = m.counter("wrenlow_ticks_total", "Ticks of the world."),
        .tickSeconds = m.histogram("wrenlow_tick_duration_seconds",
                                   "Time of one tick: the world's step and the sends.", tickBounds),
        .snapshotBytes =
            m.counter("wrenlow_snapshot_bytes_total", "Bytes of snapshots given to the clients' queues."),
        .sentBytes =
            m.counter("wrenlow_sent_bytes_total", "Bytes of every message given to the clients' queues."),
        .queueDrops =
            m.counter("wrenlow_send_queue_drops_total",
                      "Clients dropped because their send queue overflowed (they stopped reading)."),
        .refusals = {},
        .originRefusals = m.counter("wrenlow_refusals_total", "Connections turned away, by reason.",
                                    {{"reason", net::kReasonOriginRefused}}),
        .closes = {},
    });
    for (uint8_t r = 1; r <= net::kLastReason; ++r)
        instruments_->refusals.push_back(
            &m.counter("wrenlow_refusals_total", "Connections turned away, by reason.",
                       {{"reason", net::reasonText(static_cast<net::Reason>(r))}}));
    for (const char* cause : kCloseCauses)
        instruments_->closes.push_back(
            &m.counter("wrenlow_closes_total", "Connections ended, by cause.", {{"cause", cause}}));
    m.gaugeFunction("wrenlow_connections", "Connections open at the endpoint.",
                    [this] { return static_cast<double>(ws_->clients()); });
    m.gaugeFunction("wrenlow_tick_budget_seconds",
                    "The period of the world's clock: a longer tick runs late.",
                    [tps, this] { return 1 / (tps * std::max(1e-3, config_.clock_rate)); });
    m.gaugeFunction("wrenlow_network_thread_cpu_seconds", "CPU time of the network threads so far, summed.",
                    [this] { return ws_->networkCpuSeconds(); });

    net::transport::ServerHandler h;
    h.on_open = [this](ClientId id, const net::transport::ConnectionInfo& info) {
        Event e{Event::Kind::Open, id};
        e.info = info;
        arrive(std::move(e));
    };
    h.on_message = [this](ClientId id, net::Bytes bytes) {
        Event e{Event::Kind::Message, id};
        e.atMs = steadyMs();
        e.data = std::move(bytes);
        arrive(std::move(e));
    };
    h.on_close = [this](ClientId id, const CloseInfo& info) {
        Event e{Event::Kind::Close, id};
        e.close = info;
        arrive(std::move(e));
    };
    h.healthy = [this] { return healthy(); };
    h.page = [this](std::string_view path) -> std::optional<net::transport::HttpPage> {
        if (path != "/metrics") return std::nullopt;
        return net::transport::HttpPage{Metrics::kContentType, metrics_.render()};
    };
    h.on_origin_refused = [this](const net::transport::ConnectionInfo& info) { originRefused(info); };
    // Past the endpoint's connections: told "server full" there, counted with the arena's own.
    h.on_server_full = [this](const net::transport::ConnectionInfo&) {
        instruments_->refused(net::Reason::ServerFull);
    };
    h.on_log = [this](const std::string& line) { log(line); };
    ws_ = std::make_unique<net::transport::WsServer>(config_.transport, std::move(h));
}

ArenaServer::~ArenaServer() {
    stop();
}

bool ArenaServer::start(std::string& error) {
    if (started_) return true;
    if (!ws_->start(error)) return false;
    started_ = true;
    lastTickNs_ = steadyNs();
    ticking_ = true;
    encoders_ = std::make_unique<WorkerPool>(std::max(1u, config_.encode_threads));
    shares_.resize(encoders_->size());
    encodeJob_ = [this](unsigned worker, size_t i) { sendSnapshot(worker, *group_[i]); };
    gatherJob_ = [this](unsigned, size_t chunk) { arena_->gatherPellets(chunk); };
    tickThread_ = std::thread([this] { run(); });
    return true;
}

void ArenaServer::stop() {
    std::lock_guard stopLock(stopMutex_);
    if (stopped_ || !started_) return;
    stopped_ = true;
    {
        std::lock_guard lock(inboxMutex_);
        stopRequested_ = true;
    }
    inboxCv_.notify_all();
    tickThread_.join();
    // The tick thread closed its clients with the reason; the endpoint waits a moment for their
    // close handshakes and turns away whoever arrived since.
    ws_->stop(net::protocolClose(net::Reason::ShuttingDown));
}

void ArenaServer::drain(std::chrono::milliseconds limit) {
    // The time first: the tick thread reads it once it sees the flag.
    if (draining_.load()) return;
    drainUntilNs_ = steadyNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
    draining_ = true;
}

bool ArenaServer::waitFinished(std::chrono::milliseconds limit) {
    std::unique_lock lock(finishedMutex_);
    return finishedCv_.wait_for(lock, limit, [this] { return finished_.load(); });
}

uint16_t ArenaServer::port() const {
    return ws_->port();
}
bool ArenaServer::tls() const {
    return ws_->tls();
}
size_t ArenaServer::clients() const {
    return ws_->clients();
}

bool ArenaServer::healthy() const {
    if (!ticking_) return false;
    const auto sinceNs = steadyNs() - lastTickNs_.load();
    return sinceNs < std::chrono::duration_cast<std::chrono::nanoseconds>(config_.stale_after).count();
}

ServerStats ArenaServer::stats() const {
    const Figures& f = *figures_;
    std::lock_guard lock(f.mutex);
    ServerStats s;
    s.ticks = ticks_;
    s.players_peak = f.playersPeak;
    s.snakes_peak = f.snakesPeak;
    s.tick_ms_median = f.tickQuantile(0.5);
    s.tick_ms_p99 = f.tickQuantile(0.99);
    if (!f.sentRates.empty()) {
        std::vector<double> r = f.sentRates;
        std::nth_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2), r.end());
        s.sent_bytes_per_client_per_s_median = r[r.size() / 2];
    }
    s.clients_dropped = f.dropped;
    s.snapshots_sent = f.snapshotsSent;
    s.snapshots_whole = f.snapshotsWhole;
    s.snapshots_skipped = f.snapshotsSkipped;
    return s;
}

// ---- network thread ----

void ArenaServer::originRefused(const net::transport::ConnectionInfo& info) {
    instruments_->originRefusals.add();
    {
        std::lock_guard lock(originsMutex_);
        if (refusedOrigins_.size() > kOriginsLogged || refusedOrigins_.count(info.origin)) return;
        refusedOrigins_.insert(refusedOrigins_.size() == kOriginsLogged ? std::string() : info.origin);
    }
    Event e{Event::Kind::OriginRefused, 0};
    e.info = info;
    arrive(std::move(e));
}

void ArenaServer::arrive(Event e) {
    std::lock_guard lock(inboxMutex_);
    if (e.kind == Event::Kind::Message) {
        if (stopRequested_) return;
        size_t& mine = pending_[e.id];
        if (mine >= config_.inbox_per_client || inboxMessages_ >= config_.inbox_messages) {
            // More than the world takes in a tick: the client is closed as too fast, once; what it
            // sends meanwhile is dropped here, and the network thread never waits for the world.
            if (mine != SIZE_MAX) {
                mine = SIZE_MAX;
                inbox_.push_back(Event{Event::Kind::Overflow, e.id});
            }
            return;
        }
        ++mine;
        ++inboxMessages_;
    }
    // Opens and closes always go in: there is one of each per connection, and the endpoint caps those.
    inbox_.push_back(std::move(e));
}

// ---- either thread ----

void ArenaServer::log(const std::string& line) {
    if (config_.log) {
        config_.log(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// ---- tick thread ----

void ArenaServer::run() {
    const net::WorldConstants& k = arena_->constants();
    const double tps = std::max<double>(1, k.ticks_per_second) * std::max(1e-3, config_.clock_rate);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / tps));
    auto next = Clock::now() + period;
    std::deque<Event> batch;
    bool done = false;
    while (!done) {
        {
            std::unique_lock lock(inboxMutex_);
            inboxCv_.wait_until(lock, next, [this] { return stopRequested_; });
            if (stopRequested_) break;
            batch.swap(inbox_);
            instruments_->inboxDepth.set(static_cast<double>(inboxMessages_));
            inboxMessages_ = 0;
            pending_.clear();
        }
        for (Event& e : batch) handle(e);
        batch.clear();

        const auto now = Clock::now();
        for (int step = 0; step < kMaxCatchUp && now >= next && !done; ++step) {
            const auto begin = Clock::now();
            arena_->tick();
            ++ticks_;
            afterTick();
            lastTickNs_ = steadyNs();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            instruments_->ticks.add();
            instruments_->tickSeconds.observe(ms / 1000);
            instruments_->players.set(static_cast<double>(arena_->players()));
            instruments_->snakes.set(static_cast<double>(arena_->snakes()));
            {
                std::lock_guard lock(figures_->mutex);
                const auto bucket = std::min(kBuckets - 1, static_cast<size_t>(ms / kBucketMs));
                ++figures_->tickBuckets[bucket];
                ++figures_->tickCount;
                figures_->playersPeak = std::max(figures_->playersPeak, arena_->players());
                figures_->snakesPeak = std::max(figures_->snakesPeak, arena_->snakes());
            }
            next += period;
            done = config_.max_ticks != 0 && ticks_ >= config_.max_ticks;
            if (config_.on_load) config_.on_load(arena_->players(), draining_.load());
        }
        if (draining_) tellDrain();
        // A draining arena ends when its last player has gone or its time is up.
        if (draining_ && (arena_->players() == 0 || steadyNs() >= drainUntilNs_.load())) {
            log(arena_->players() == 0 ? "drained: the last player has left"
                                       : "drained: time is up, " + std::to_string(arena_->players()) +
                                             " players still in the world");
            done = true;
        }
        if (Clock::now() - next > period * kMaxCatchUp) next = Clock::now() + period;
        instruments_->tickCpu.set(threadCpuSeconds());
    }

    // The world stops: every client is told, and the figures get the rest of the byte rates.
    ticking_ = false;
    for (auto& [id, c] : clients_) {
        closeClient(*c, net::protocolClose(net::Reason::ShuttingDown), false, CloseCause::ShuttingDown);
        recordRate(*c);
    }
    {
        std::lock_guard lock(finishedMutex_);
        finished_ = true;
    }
    finishedCv_.notify_all();
}

void ArenaServer::handle(Event& e) {
    switch (e.kind) {
        case Event::Kind::OriginRefused:
            if (e.info.origin.empty()) {
                log("more browsers refused for their origins; no more origins are logged");
            } else {
                log("browser from " + e.info.remote + " refused: origin " + quoted(e.info.origin) +
                    " is not allowed (start the server with --allow-origin " + quoted(e.info.origin) +
                    " to let its players in); further refusals of this origin are not logged");
            }
            return;
        case Event::Kind::Open: {
            auto c = std::make_unique<Client>();
            c->id = e.id;
            c->info = e.info;
            c->session = net::ClientSession(config_.session);
            c->pacer = net::SnapshotPacer(config_.pacing, arena_->constants().ticks_per_second);
            log("client " + std::to_string(e.id) + " connected from " + e.info.remote +
                (e.info.origin.empty() ? "" : " origin " + quoted(e.info.origin)) + " path " +
                quoted(e.info.target));
            clients_.emplace(e.id, std::move(c));
            return;
        }
        case Event::Kind::Message:
        case Event::Kind::Overflow: {
            auto it = clients_.find(e.id);
            if (it == clients_.end() || it->second->closing) return;
            Client& c = *it->second;
            if (e.kind == Event::Kind::Overflow) {
                log("client " + std::to_string(c.id) + " disconnected: " +
                    net::reasonText(net::Reason::TooFast) + " (more messages waiting than the world takes)");
                closeClient(c, net::protocolClose(net::Reason::TooFast), true, CloseCause::Misbehaved);
                return;
            }
            handleMessage(c, e);
            return;
        }
        case Event::Kind::Close: {
            auto it = clients_.find(e.id);
            if (it == clients_.end()) return;
            Client& c = *it->second;
            if (!c.closing && transportDrop(e.close)) {
                std::lock_guard lock(figures_->mutex);
                ++figures_->dropped;
            }
            CloseCause cause = c.cause;
            if (!c.closing) {
                if (e.close.cause == net::Cause::QueueFull) {
                    cause = CloseCause::SendQueueFull;
                    instruments_->queueDrops.add();
                } else if (transportDrop(e.close)) {
                    cause = CloseCause::Misbehaved;
                } else if (c.died) {
                    cause = CloseCause::Died;  // it left from its game-over card
                } else if (e.close.cause == net::Cause::Closed &&
                           (e.close.code == net::kCloseNormal || e.close.code == net::kCloseGoingAway)) {
                    cause = CloseCause::ClientLeft;
                } else {
                    cause = CloseCause::Lost;
                }
            }
            instruments_->closes[static_cast<size_t>(cause)]->add();
            if (c.snake != 0) {
                arena_->leave(c.snake);
                bySnake_.erase(c.snake);
                c.snake = 0;
            }
            recordRate(c);
            log("client " + std::to_string(c.id) + " closed: " + std::to_string(e.close.code) + " " +
                quoted(e.close.reason));
            clients_.erase(it);
            return;
        }
    }
}

// A Hello the arena cannot take now: said in the log, counted, answered with the refusal and closed
// "try again later".
void ArenaServer::refuseJoin(Client& c, net::Reason why, const std::string& detail) {
    log("client " + std::to_string(c.id) + " refused: " + net::reasonText(why) + detail);
    instruments_->refused(why);
    send(c, net::refusal(why));
    closeClient(c, net::protocolClose(why), false, CloseCause::Refused);
}

void ArenaServer::handleMessage(Client& c, const Event& e) {
    using V = net::ClientSession::Verdict;
    const auto o = c.session.receive(e.data, e.atMs);
    const std::string who = "client " + std::to_string(c.id);
    switch (o.verdict) {
        case V::Joined: {
            const auto& hello = c.session.hello();
            // A draining arena takes nobody new: the client is told the server is restarting and
            // asks for another arena.
            if (draining_) return refuseJoin(c, net::Reason::ShuttingDown, " (draining)");
            if (!mayJoin(c.info.address, e.atMs)) {
                return refuseJoin(c, net::Reason::TooFast,
                                  " (joins from " + c.info.address + " above " +
                                      std::to_string(static_cast<int>(config_.joins_per_minute)) +
                                      " a minute)");
            }
            std::optional<uint32_t> snake;
            if (arena_->players() < static_cast<size_t>(std::max(0, config_.arena.max_players)))
                snake = arena_->join(hello.nickname, hello.skin);
            if (!snake) {
                return refuseJoin(c, net::Reason::ServerFull, "");
            }
            c.snake = *snake;
            c.joined = true;
            c.joinedAt = Clock::now();
            bySnake_[*snake] = c.id;
            log(who + " joined as " + quoted(hello.nickname) + ", snake " + std::to_string(*snake));
            send(c, net::encode(net::Welcome{net::kProtocolVersion, *snake, arena_->constants()}));
            return;
        }
        case V::Input:
            if (c.snake != 0) arena_->steer(c.snake, c.session.input().heading, c.session.input().boost);
            return;
        case V::Acked:
            return;
        case V::Pinged:
            send(c, net::encode(c.session.pong()));
            return;
        case V::Refuse:
            log(who + " refused: " + net::reasonText(o.reason) + " (" + o.detail + ")");
            instruments_->refused(o.reason);
            send(c, net::refusal(o.reason));
            closeClient(c, net::protocolClose(o.reason), false, CloseCause::Refused);
            return;
        case V::Disconnect:
            log(who + " disconnected: " + net::reasonText(o.reason) + " (" + quoted(o.detail) + ")");
            closeClient(c, net::protocolClose(o.reason), true, CloseCause::Misbehaved);
            return;
    }
}

bool ArenaServer::mayJoin(const std::string& address, double nowMs) {
    if (config_.joins_per_minute <= 0) return true;  // no limit
    const double perSecond = config_.joins_per_minute / 60;
    const double burst = std::max(1.0, config_.joins_per_minute / 4);
    // Addresses whose bucket has filled again are forgotten now and then, so the table holds the
    // addresses of the last few minutes, not of every visitor.
    const double refillMs = perSecond > 0 ? burst / perSecond * 1000 : 0;
    if (nowMs - joinRatesSweptMs_ > std::max(60000.0, refillMs)) {
        joinRatesSweptMs_ = nowMs;
        std::erase_if(joinRates_, [&](const auto& entry) { return nowMs - entry.second.lastMs > refillMs; });
    }
    JoinRate& r = joinRates_.try_emplace(address, JoinRate{net::RateLimiter(perSecond, burst)}).first->second;
    r.lastMs = nowMs;
    return r.bucket.allow(nowMs);
}

void ArenaServer::afterTick() {
    // Deaths first: a player who died gets a last snapshot of where it died (its remains laid, itself
    // gone) and its Death; from then on its snapshots follow its killer (or stay where it died) until
    // it leaves or its watch is over.
    for (const ArenaDeath& d : arena_->deaths()) {
        if (!d.player) continue;
        auto it = bySnake_.find(d.snake);
        if (it == bySnake_.end()) continue;
        auto ci = clients_.find(it->second);
        bySnake_.erase(it);
        if (ci == clients_.end()) continue;
        Client& c = *ci->second;
        c.snake = 0;
        log("client " + std::to_string(c.id) + " died, score " + std::to_string(d.score) +
            (d.killer ? ", killed by snake " + std::to_string(d.killer) : ", at the border"));
        if (config_.on_score) config_.on_score(c.session.hello().nickname, d.score);
        arena_->deathView(d, view_);
        view_.input = c.session.input().seq;
        if (auto bytes = c.session.snapshot(view_, arena_->eaten())) {
            instruments_->snapshotBytes.add(bytes->size());
            send(c, std::move(*bytes));
        }
        send(c, net::encode(net::Death{.killer = d.killer,
                                       .score = d.score,
                                       .kills = d.kills,
                                       .length = d.length,
                                       .ticks = d.ticks,
                                       .killer_name = d.killer_name}));
        c.died = true;
        c.watched = d.killer;
        c.watchX = d.x;
        c.watchY = d.y;
        c.watchZoom = d.zoom;
        c.watchEnd = ticks_ + static_cast<uint64_t>(std::max(0.0, config_.watch_seconds) *
                                                    arena_->constants().ticks_per_second);
    }
    for (auto& [id, cp] : clients_) {
        Client& c = *cp;
        if (c.died && !c.closing && ticks_ >= c.watchEnd)
            closeClient(c, net::plainClose(net::kCloseNormal, "died"), false, CloseCause::Died);
    }

    const net::WorldConstants& k = arena_->constants();
    const uint64_t tps = std::max<uint64_t>(1, k.ticks_per_second);
    const uint64_t sps = std::clamp<uint64_t>(k.snapshots_per_second, 1, tps);
    const uint64_t perGroup = std::max<uint64_t>(1, (tps + sps / 2) / sps);
    const uint64_t groupsPerBoard = std::max<uint64_t>(1, sps / 2);  // about twice a second
    const uint64_t t = ticks_;
    if (t % perGroup != 0) return;
    sendGroup((t / perGroup) % groupsPerBoard == 0);
    arena_->clearEaten();
}

// The players of a draining arena are told how long they have: when the drain begins, then at every
// whole second less (those still in the world and those watching after a death alike).
void ArenaServer::tellDrain() {
    const int64_t leftNs = std::max<int64_t>(0, drainUntilNs_.load() - steadyNs());
    const int64_t seconds = std::min<int64_t>((leftNs + 999999999) / 1000000000, UINT16_MAX);
    if (seconds == drainTold_ || seconds == 0) return;  // at 0 the close says it
    drainTold_ = seconds;
    const net::Bytes notice = net::encode(net::Draining{static_cast<uint16_t>(seconds)});
    for (auto& [id, c] : clients_)
        if (c->joined && !c->closing) send(*c, notice);
}

void ArenaServer::sendGroup(bool leaderboards) {
    group_.clear();
    for (auto& [id, cp] : clients_)
        if (!cp->closing && (cp->snake != 0 || cp->died)) group_.push_back(cp.get());
    groupBoards_ = leaderboards;
    // From here until the workers are done the world only reads: first the pellets for the views,
    // gathered on the workers, then the rest of what the views read.
    if (const size_t chunks = arena_->pelletChunks()) encoders_->run(chunks, gatherJob_);
    arena_->readyReaders(leaderboards);
    encoders_->run(group_.size(), encodeJob_);
    uint64_t sent = 0, whole = 0, skipped = 0;
    for (Share& s : shares_) {
        sent += std::exchange(s.sent, 0);
        whole += std::exchange(s.whole, 0);
        skipped += std::exchange(s.skipped, 0);
    }
    std::lock_guard lock(figures_->mutex);
    figures_->snapshotsSent += sent;
    figures_->snapshotsWhole += whole;
    figures_->snapshotsSkipped += skipped;
}

void ArenaServer::sendSnapshot(unsigned worker, Client& c) {
    Share& share = shares_[worker];
    // A client behind with its acknowledgements, or over its bytes, skips this one: the view is not
    // even made.
    const net::SnapshotHistory& h = c.session.history();
    if (c.pacer.due(ticks_, h.unacked(), h.wholeUnacked())) {
        if (c.died)
            arena_->watchView(c.watched, c.watchX, c.watchY, c.watchZoom, share.view);
        else
            arena_->view(c.snake, share.view);
        // Every input the session took went to the world at once, so this tick stepped them all.
        share.view.input = c.session.input().seq;
        if (auto bytes = c.session.snapshot(share.view, arena_->eaten())) {
            ++share.sent;
            instruments_->snapshotBytes.add(bytes->size());
            if (c.session.history().lastWasWhole()) ++share.whole;
            send(c, std::move(*bytes));
        } else {
            log("client " + std::to_string(c.id) + ": the view of snake " +
                std::to_string(c.died ? c.watched : c.snake) + " could not be encoded");
        }
    } else {
        ++share.skipped;
    }
    if (groupBoards_ && !c.died) send(c, net::encode(arena_->leaderboard(c.snake)));
}

void ArenaServer::send(Client& c, net::Bytes bytes) {
    if (c.joined) c.sentBytes += bytes.size();
    instruments_->sentBytes.add(bytes.size());
    c.pacer.sent(ticks_, bytes.size());
    ws_->send(c.id, std::move(bytes));
}

void ArenaServer::closeClient(Client& c, const CloseInfo& why, bool fault, CloseCause cause) {
    if (c.closing) return;
    c.closing = true;
    c.cause = cause;
    if (c.snake != 0) {
        arena_->leave(c.snake);
        bySnake_.erase(c.snake);
        c.snake = 0;
    }
    if (fault) {
        std::lock_guard lock(figures_->mutex);
        ++figures_->dropped;
    }
    ws_->close(c.id, why);
}

void ArenaServer::recordRate(Client& c) {
    if (c.recorded || !c.joined) return;
    c.recorded = true;
    // A client that stayed less than a second counts as a second's worth, so a short visit does not
    // read as a fast one.
    const double seconds = std::max(1.0, std::chrono::duration<double>(Clock::now() - c.joinedAt).count());
    std::lock_guard lock(figures_->mutex);
    figures_->sentRates.push_back(static_cast<double>(c.sentBytes) / seconds);
}

}  // namespace server
