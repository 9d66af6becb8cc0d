// wrenlow-loadtest: many real clients against an arena server, for its figures. Each client joins,
// steers at random about ten times a second, acknowledges every snapshot it applies and, when its
// snake dies, joins again as the game would. One JSON line at the end; exit 0 when every client
// joined, none was refused or cut off, and every message was understood.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "net/Protocol.h"
#include "net/Snapshot.h"
#include "net/transport/WsClient.h"
#include "server/loadtest/LobbyLoad.h"

#ifndef ZOZI_VERSION
#define ZOZI_VERSION "0"
#endif

namespace {

// A visitor of several lambdas, one for each message type.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

using Clock = std::chrono::steady_clock;
using net::transport::ClientEvent;
using Kind = ClientEvent::Kind;

constexpr const char* kUsage =
    "usage: wrenlow-loadtest --server URL --clients N --seconds S [--ca FILE] [--compression on|off]\n"
    "                        [--threads N]\n"
    "  --server URL   ws://HOST:PORT or wss://HOST:PORT of the arena server\n"
    "  --clients N    clients at once (1 to 5000)\n"
    "  --seconds S    how long they play (1 to 3600)\n"
    "  --ca FILE      wss://: trust this PEM certificate\n"
    "  --full-ok      a client told \"server full\" (at the door or at its Hello) is expected:\n"
    "                 exit 0 if every other joined and none was reset\n"
    "  --compression on|off  offer permessage-deflate (default off); the figures count the\n"
    "                 bytes of the messages, not of the wire\n"
    "  --threads N    threads that read and answer the clients, each a share of them (default:\n"
    "                 one for every 250 clients, at most a quarter of the cores; 1 to 64)\n"
    "  --help         this text\n"
    "       wrenlow-loadtest --lobby http://HOST:PORT[/PATH] --clients N --requests R\n"
    "  --lobby URL    instead: N connections ask the lobby (GET /arena by default) until R\n"
    "                 requests are answered; requests a second and the answers' p50 and p99\n";
constexpr double kInputsPerSecond = 10;
constexpr auto kCloseWait = std::chrono::seconds(5);

int bad(const std::string& what) {
    std::fprintf(stderr, "wrenlow-loadtest: %s\n%s", what.c_str(), kUsage);
    return 2;
}

bool number(std::string_view text, int low, int high, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

double msSince(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    const auto i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
    return v[i];
}

struct Totals {
    int joins = 0, refusals = 0, deaths = 0, disconnects = 0, badMessages = 0;
    // Of the refusals and disconnects: told "server full" (a Refusal, or a close with the reason
    // before any Welcome), and ended without a close frame before any Welcome (a reset).
    int serverFull = 0, resets = 0;
    uint64_t snapshots = 0;
    std::vector<double> intervalsMs;

    void add(const Totals& o) {
        joins += o.joins, refusals += o.refusals, deaths += o.deaths, disconnects += o.disconnects;
        badMessages += o.badMessages, serverFull += o.serverFull, resets += o.resets;
        snapshots += o.snapshots;
        intervalsMs.insert(intervalsMs.end(), o.intervalsMs.begin(), o.intervalsMs.end());
    }
};

// One simulated player: a connection at a time, a new one after each death.
struct Player {
    int index = 0;
    std::unique_ptr<net::transport::WsClient> client;
    net::SnapshotReceiver receiver;
    bool playing = false;   // welcomed, not yet ended
    bool died = false;      // a Death came: it leaves at once (as from the card's Play Again)
    bool refused = false;   // a Refusal came: so is the close after it
    bool over = false;      // refused or cut off: no new connection
    bool welcomed = false;  // on this connection
    Clock::time_point welcomedAt, lastSnapshot, nextInput;
    bool hasSnapshot = false;
    double heading = 0;
    uint64_t bytes = 0;   // received while playing, over all its connections
    double playedMs = 0;  // time between Welcome and the end, over all its connections
};

void connect(Player& p, const net::transport::ClientOptions& base) {
    p.client = std::make_unique<net::transport::WsClient>(base);
    p.receiver = net::SnapshotReceiver{};
    p.playing = p.died = p.hasSnapshot = p.welcomed = false;
    p.client->start();
}

void endPlay(Player& p, Clock::time_point now) {
    if (p.playing) p.playedMs += msSince(p.welcomedAt, now);
    p.playing = false;
}

// Everything that arrived for one player; false if nothing did.
bool pump(Player& p, Totals& t, std::mt19937& rng, bool closing) {
    ClientEvent e;
    bool any = false;
    while (p.client && p.client->poll(e)) {
        any = true;
        const auto now = Clock::now();
        if (e.kind == Kind::Connected) {
            const std::string nick = "load-" + std::to_string(p.index);
            p.client->send(
                net::encode(net::Hello{net::kProtocolVersion, nick, static_cast<uint8_t>(p.index % 8)}));
            continue;
        }
        if (e.kind == Kind::Closed) {
            endPlay(p, now);
            p.client.reset();
            if (closing) break;
            const bool full =
                e.close.cause == net::Cause::Protocol && e.close.protocol == net::Reason::ServerFull;
            if (!p.died && !p.refused && full && !p.welcomed) {
                ++t.refusals;  // at the door: no Refusal came, only the close
                ++t.serverFull;
                p.over = true;
            } else if (!p.died && !p.refused) {
                ++t.disconnects;
                if (e.close.code == net::transport::kCloseAbnormal && !p.welcomed) ++t.resets;
                p.over = true;
                std::fprintf(stderr, "wrenlow-loadtest: client %d closed: %u %s\n", p.index,
                             unsigned{e.close.code}, e.close.reason.c_str());
            }
            break;
        }
        if (p.playing) p.bytes += e.data.size();
        auto m = net::decodeServerMessage(e.data);
        bool understood = m.value.has_value();
        if (understood) {
            std::visit(Overloaded{
                           [&](const net::Welcome&) {
                               ++t.joins;
                               p.playing = p.welcomed = true;
                               p.welcomedAt = now;
                               p.nextInput = now;
                               p.bytes += e.data.size();
                           },
                           [&](const net::Refusal& r) {
                               ++t.refusals;
                               if (r.reason == net::Reason::ServerFull) ++t.serverFull;
                               p.refused = p.over = true;
                           },
                           [&](const net::SnapshotBytes& b) {
                               auto s = p.receiver.apply(b.bytes);
                               understood = s.value.has_value();
                               if (!understood) {
                                   std::fprintf(stderr, "wrenlow-loadtest: client %d: bad snapshot: %s\n",
                                                p.index, s.error.c_str());
                                   return;
                               }
                               ++t.snapshots;
                               if (p.hasSnapshot) t.intervalsMs.push_back(msSince(p.lastSnapshot, now));
                               p.hasSnapshot = true;
                               p.lastSnapshot = now;
                               p.client->send(net::encode(net::Ack{s.value->seq}));
                           },
                           [&](const net::Leaderboard&) {},
                           [&](const net::Death&) {
                               ++t.deaths;
                               p.died = true;
                               endPlay(p, now);
                               p.client->close();  // the server would let it watch on; it joins again
                           },
                           [&](const net::Pong&) {},
                           [&](const net::Draining&) {},
                       },
                       *m.value);
        }
        if (!understood) ++t.badMessages;
    }
    // Steering: a random walk of the heading, a short boost now and then.
    if (p.client && p.playing && !closing && Clock::now() >= p.nextInput) {
        p.heading += std::uniform_real_distribution<double>(-0.6, 0.6)(rng);
        const bool boost = std::uniform_int_distribution<int>(0, 9)(rng) == 0;
        p.client->send(net::encode(net::Input{net::quantiseHeading(p.heading), boost}));
        p.nextInput += std::chrono::microseconds(static_cast<int64_t>(1e6 / kInputsPerSecond));
        if (p.nextInput < Clock::now()) p.nextInput = Clock::now();
    }
    return any;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url, ca;
    int clients = 0, seconds = 0, threads = 0;
    bool fullOk = false;
    bool compression = false;
    // The lobby mode: its own three options.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "--lobby") continue;
        int requests = 0, lobbyClients = 0;
        for (int j = 1; j + 1 < argc; j += 2) {
            const std::string_view a = argv[j];
            if (a == "--lobby") continue;
            if ((a != "--clients" && a != "--requests") ||
                !number(argv[j + 1], 1, a == "--clients" ? 1000 : 10000000,
                        a == "--clients" ? lobbyClients : requests))
                return bad("--lobby takes --clients N and --requests R");
        }
        if (requests == 0 || lobbyClients == 0) return bad("--lobby takes --clients N and --requests R");
        return loadtest::lobbyLoad(argv[i + 1], lobbyClients, requests);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--full-ok") {
            fullOk = true;
            continue;
        }
        if (arg != "--server" && arg != "--clients" && arg != "--seconds" && arg != "--ca" &&
            arg != "--compression" && arg != "--threads")
            return bad("unknown option '" + arg + "'");
        if (i + 1 >= argc) return bad(arg + " needs a value");
        const std::string v = argv[++i];
        if (arg == "--server") {
            if (!net::transport::parseUrl(v)) return bad("bad value for --server: '" + v + "'");
            url = v;
        } else if (arg == "--ca") {
            ca = v;
        } else if (arg == "--compression") {
            if (v != "on" && v != "off") return bad("bad value for --compression: '" + v + "'");
            compression = v == "on";
        } else if (arg == "--threads") {
            if (!number(v, 1, 64, threads)) return bad("bad value for --threads: '" + v + "'");
        } else if (!number(v, 1, arg == "--clients" ? 5000 : 3600, arg == "--clients" ? clients : seconds)) {
            return bad("bad value for " + arg + ": '" + v + "'");
        }
    }
    if (url.empty()) return bad("--server is required");
    if (clients == 0) return bad("--clients is required");
    if (seconds == 0) return bad("--seconds is required");

    net::transport::ClientOptions options;
    options.url = url;
    options.ca_file = ca;
    options.compression = compression;
    options.wake_pipe = false;  // thousands of clients: two files each saved
    std::vector<Player> players(static_cast<size_t>(clients));
    for (int i = 0; i < clients; ++i) players[i].index = i + 1;
    // One reader cannot keep up with a few thousand clients' snapshots (it would measure itself, not
    // the server): each thread plays a slice of them, with a generator and totals of its own.
    if (threads == 0) {
        const int quarter = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 4);
        threads = std::clamp((clients + 249) / 250, 1, quarter);
    }
    threads = std::min(threads, clients);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<Totals> totals(static_cast<size_t>(threads));
    auto play = [&](int k) {
        std::mt19937 rng(12345 + k);
        Totals& t = totals[static_cast<size_t>(k)];
        const size_t from = players.size() * k / threads, to = players.size() * (k + 1) / threads;
        for (size_t i = from; i < to; ++i) {
            players[i].heading = std::uniform_real_distribution<double>(0, 6.283)(rng);
            connect(players[i], options);
        }
        while (Clock::now() < end) {
            bool any = false;
            for (size_t i = from; i < to; ++i) {
                Player& p = players[i];
                any |= pump(p, t, rng, false);
                if (!p.client && !p.over) connect(p, options);  // died: join again
            }
            if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        // The end: every client says goodbye; what arrives now counts for nothing but the bytes.
        const auto now = Clock::now();
        for (size_t i = from; i < to; ++i) {
            endPlay(players[i], now);
            if (players[i].client) players[i].client->close(net::transport::kCloseNormal, "done");
        }
        const auto closeEnd = Clock::now() + kCloseWait;
        for (bool open = true; open && Clock::now() < closeEnd;) {
            open = false;
            for (size_t i = from; i < to; ++i) {
                pump(players[i], t, rng, true);
                open |= players[i].client != nullptr;
            }
            if (open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    std::vector<std::thread> workers;
    for (int k = 1; k < threads; ++k) workers.emplace_back(play, k);
    play(0);
    for (auto& w : workers) w.join();
    Totals t;
    for (const Totals& part : totals) t.add(part);

    std::vector<double> rates;
    for (const Player& p : players)
        if (p.playedMs > 0) rates.push_back(static_cast<double>(p.bytes) / (p.playedMs / 1000));
    const double p50 = quantile(t.intervalsMs, 0.5), p99 = quantile(t.intervalsMs, 0.99);
    const double rate = quantile(rates, 0.5);
    std::printf(
        "{\"clients\":%d,\"seconds\":%d,\"joins\":%d,\"refusals\":%d,\"deaths\":%d,\"disconnects\":%d,"
        "\"bad_messages\":%d,\"server_full\":%d,\"resets\":%d,\"snapshots\":%llu,\"snapshot_interval_ms_"
        "p50\":%.2f,\"snapshot_interval_ms_"
        "p99\":%.2f,"
        "\"received_bytes_per_client_per_s_median\":%.1f}\n",
        clients, seconds, t.joins, t.refusals, t.deaths, t.disconnects, t.badMessages, t.serverFull, t.resets,
        static_cast<unsigned long long>(t.snapshots), p50, p99, rate);
    std::fflush(stdout);
    // With --full-ok the ones told "server full" count as answered; every other must have played.
    const int full = fullOk ? t.serverFull : 0;
    const bool ok = t.joins + full >= clients && t.refusals == full && t.disconnects == 0 &&
                    t.badMessages == 0 && t.snapshots > 0;
    return ok ? 0 : 1;
}
