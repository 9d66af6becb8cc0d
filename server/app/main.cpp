// wrenlow-server: one arena on a WebSocket endpoint. Prints where it listens as its first line, runs
// until SIGINT or SIGTERM (or --ticks), tells its clients, and with --stats prints its figures as the
// last line.
#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "server/app/ArenaServer.h"
#include "server/app/LogWriter.h"
#ifdef ZOZI_HAVE_REGISTRY
#include "server/app/Registration.h"
#include "server/registry/PasswordFile.h"
#include "server/registry/Registry.h"
#endif

#ifndef ZOZI_VERSION
#define ZOZI_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "usage: wrenlow-server [options]\n"
    "  --bind ADDR           address to listen on (default 127.0.0.1; 0.0.0.0 for a LAN)\n"
    "  --port N              port (default 8420; 0 picks a free one)\n"
    "  --population N        players and bots in the world: bots fill the places players\n"
    "                        leave, and the world's border follows it (default 20)\n"
    "  --bots N              instead: bots kept at N in a world of the match's full size\n"
    "  --max-players N       players at once; more are refused as server full (default 100)\n"
    "  --spawn-radius N      players join within N world units of the world's centre\n"
    "                        (0: at the centre; default: anywhere in the world)\n"
    "  --seed N              the world's random seed (default 1)\n"
    "  --ticks N             quit after N ticks of the world\n"
    "  --cert FILE --key FILE  serve wss:// with this PEM certificate and key\n"
    "  --allow-origin ORIGIN accept browsers from this page origin (repeatable; \"*\": any)\n"
    "  --max-connections N   connections at once, all addresses (default: max players and an\n"
    "                        eighth more, at least 32, for visitors); more are told server full\n"
    "  --io-threads N        network threads (default: half the cores, 1 to 4)\n"
    "  --encode-threads N    threads that make and encode the snapshots, the tick thread\n"
    "                        counted (default: half the cores, 1 to 8; 1: the tick thread\n"
    "                        alone)\n"
    "  --per-address-connections N  connections at once from one address (default 32)\n"
    "  --per-address-handshakes N   of those, still in their handshake (default 8)\n"
    "  --joins-per-minute N  joins from one address a minute, a quarter at once (default 60;\n"
    "                        0: no limit)\n"
    "  --hello-timeout MS    a connection that sends no Hello this long is closed (default 10000)\n"
    "  --client-bytes-per-second N  bytes a second to any one client at most (default 32768;\n"
    "                        0: no bound); a client over it skips snapshots\n"
    "  --compression on|off  permessage-deflate with clients that offer it (default off)\n"
    "  --registry URL        register in Redis: redis://HOST:PORT[/DB] or\n"
    "                        redis-sentinel://H1:P1,H2:P2,H3:P3/MASTER[/DB]\n"
    "  --registry-password-file FILE  Redis' password (AUTH), read from this file\n"
    "  --arena-id ID         the arena's name in the registry (default: HOST:PORT)\n"
    "  --public-url URL      the address the lobby hands to players (default ws://BIND:PORT)\n"
    "  --region NAME         the region the lobby can ask for (default: none)\n"
    "  --drain-seconds N     on SIGTERM, players play on this long at most while no one new\n"
    "                        joins; a second SIGTERM stops at once (default 60 with\n"
    "                        --registry, else 0: stop at once)\n"
    "  --stats               print the run's figures as one JSON line at exit\n"
    "  --help                this text\n"
    "  --version             the version\n";

struct Options {
    server::ServerConfig config;
    bool stats = false;
    bool maxConnectionsGiven = false;
    bool populationGiven = false;
    bool botsGiven = false;
    std::string registry, registryPasswordFile, arenaId, publicUrl, region;
    int drainSeconds = -1;  // -1: the default, which depends on --registry
};

int bad(const std::string& what) {
    std::fprintf(stderr, "wrenlow-server: %s\n%s", what.c_str(), kUsage);
    return 2;
}

template <typename T>
bool number(std::string_view text, T low, T high, T& out) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

bool ipAddress(const std::string& text) {
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// Fills `o` from the arguments; -1 to go on, else the exit status (0 after --help or --version).
int parse(int argc, char** argv, Options& o) {
    auto& t = o.config.transport;
    t.port = 8420;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        auto take = [&](std::string& out) {
            if (inlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto flag = [&] { return !inlineValue; };

        if (arg == "--help" && flag()) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version" && flag()) {
            std::printf("wrenlow-server %s (protocol %u)\n", ZOZI_VERSION, unsigned{net::kProtocolVersion});
            return 0;
        }
        if (arg == "--stats" && flag()) {
            o.stats = true;
            continue;
        }
        const bool known = arg == "--bind" || arg == "--port" || arg == "--bots" || arg == "--population" ||
                           arg == "--max-players" || arg == "--spawn-radius" || arg == "--seed" ||
                           arg == "--ticks" || arg == "--cert" || arg == "--key" || arg == "--allow-origin" ||
                           arg == "--per-address-connections" || arg == "--per-address-handshakes" ||
                           arg == "--joins-per-minute" || arg == "--hello-timeout" ||
                           arg == "--max-connections" || arg == "--io-threads" || arg == "--encode-threads" ||
                           arg == "--client-bytes-per-second" || arg == "--compression" ||
                           arg == "--registry" || arg == "--registry-password-file" || arg == "--arena-id" ||
                           arg == "--public-url" || arg == "--region" || arg == "--drain-seconds";
        if (!known) return bad("unknown option '" + arg + "'");
        std::string v;
        if (!take(v)) return bad(arg + " needs a value");
        bool ok = true;
        if (arg == "--bind") {
            ok = ipAddress(v);
            t.bind_address = v;
        } else if (arg == "--port") {
            ok = number<uint16_t>(v, 0, 65535, t.port);
        } else if (arg == "--bots") {
            ok = number<int>(v, 0, 5000, o.config.arena.bots);
            o.botsGiven = true;
        } else if (arg == "--population") {
            ok = number<int>(v, 1, 5000, o.config.arena.population);
            o.populationGiven = true;
        } else if (arg == "--max-players") {
            ok = number<int>(v, 1, 5000, o.config.arena.max_players);
        } else if (arg == "--spawn-radius") {
            int radius = 0;
            ok = number<int>(v, 0, 1000000, radius);
            if (ok) o.config.arena.spawn_radius = radius;
        } else if (arg == "--seed") {
            ok = number<uint64_t>(v, 0, std::numeric_limits<uint64_t>::max(), o.config.arena.seed);
        } else if (arg == "--ticks") {
            ok = number<uint64_t>(v, 1, std::numeric_limits<uint64_t>::max(), o.config.max_ticks);
        } else if (arg == "--cert" || arg == "--key") {
            ok = !v.empty() && access(v.c_str(), R_OK) == 0;
            if (!ok) return bad(arg + ": cannot read '" + v + "'");
            (arg == "--cert" ? t.cert_file : t.key_file) = v;
        } else if (arg == "--allow-origin") {
            ok = !v.empty();
            t.allowed_origins.push_back(v);
        } else if (arg == "--per-address-connections") {
            ok = number<size_t>(v, 1, 1000000, t.max_connections_per_address);
        } else if (arg == "--max-connections") {
            ok = number<size_t>(v, 1, 1000000, t.max_connections);
            o.maxConnectionsGiven = true;
        } else if (arg == "--io-threads") {
            ok = number<unsigned>(v, 1, 64, t.io_threads);
        } else if (arg == "--encode-threads") {
            ok = number<unsigned>(v, 1, 64, o.config.encode_threads);
        } else if (arg == "--per-address-handshakes") {
            ok = number<size_t>(v, 1, 1000000, t.max_handshakes_per_address);
        } else if (arg == "--joins-per-minute") {
            int joins = 0;
            ok = number<int>(v, 0, 1000000, joins);
            o.config.joins_per_minute = joins;
        } else if (arg == "--hello-timeout") {
            int ms = 0;
            ok = number<int>(v, 1, 3600000, ms);
            t.hello_timeout = std::chrono::milliseconds(ms);
        } else if (arg == "--client-bytes-per-second") {
            uint32_t rate = 0;
            ok = number<uint32_t>(v, 0, 100000000, rate);
            // The bucket holds half a second: a burst of boards and a whole view fit, a flood does not.
            o.config.pacing.bytes_per_second = rate;
            o.config.pacing.byte_burst = rate / 2.0;
        } else if (arg == "--registry") {
#ifdef ZOZI_HAVE_REGISTRY
            std::string why;
            if (!registry::parseRedisUrl(v, why)) return bad("bad value for --registry: " + why);
            o.registry = v;
#else
            return bad("--registry: this server was built without hiredis");
#endif
        } else if (arg == "--registry-password-file") {
            ok = !v.empty() && access(v.c_str(), R_OK) == 0;
            if (!ok) return bad(arg + ": cannot read '" + v + "'");
            o.registryPasswordFile = v;
        } else if (arg == "--arena-id") {
            ok = !v.empty() && v.size() <= 128 && v.find_first_of(" \t\r\n") == std::string::npos;
            o.arenaId = v;
        } else if (arg == "--public-url") {
            ok = (v.rfind("ws://", 0) == 0 || v.rfind("wss://", 0) == 0) && v.size() <= 512 &&
                 v.find_first_of(" \t\r\n\"\\") == std::string::npos;
            o.publicUrl = v;
        } else if (arg == "--region") {
            ok = !v.empty() && v.size() <= 64 && v.find_first_of(" \t\r\n\"\\") == std::string::npos;
            o.region = v;
        } else if (arg == "--drain-seconds") {
            ok = number<int>(v, 0, 3600, o.drainSeconds);
        } else if (arg == "--compression") {
            ok = v == "on" || v == "off";
            t.compression = v == "on";
        }
        if (!ok) return bad("bad value for " + arg + ": '" + v + "'");
    }
    if (o.botsGiven && o.populationGiven) return bad("--bots and --population: one or the other");
    if (o.botsGiven) o.config.arena.population = 0;  // a fixed number of bots in the full world
    if (o.registry.empty() &&
        (!o.arenaId.empty() || !o.publicUrl.empty() || !o.region.empty() || !o.registryPasswordFile.empty()))
        return bad("--arena-id, --public-url, --region and --registry-password-file need --registry");
    if (o.drainSeconds < 0) o.drainSeconds = o.registry.empty() ? 0 : 60;
    if (t.cert_file.empty() != t.key_file.empty())
        return bad(t.cert_file.empty() ? "--key needs --cert" : "--cert needs --key");
    // Players, and room beside them for those who have not joined yet or are being refused.
    if (!o.maxConnectionsGiven) {
        const auto players = static_cast<size_t>(o.config.arena.max_players);
        t.max_connections = players + std::max<size_t>(32, players / 8);
    }
    // A crowd past the cap is told "server full" by up to half as many again.
    t.full_answers = std::clamp<size_t>(t.max_connections / 2, 16, 1024);
    return -1;
}

// Half the cores: the tick thread and the machine's other work keep the rest.
unsigned defaultIoThreads() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
}

// The views and their encoding are the tick's largest part past a thousand players: as many threads
// as half the cores, up to 8 (the world waits for them; they sleep between ticks).
unsigned defaultEncodeThreads() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
}

// Each connection holds a file. The soft limit on open files (often 1,024) is raised to the hard
// one; the line says how many connections the result leaves room for, past the files the server
// keeps for itself. The server does not start if --max-connections and the health checks' reserve
// do not fit (`fits` false): the answers "server full" take what is left, as many as fit.
struct FileRoom {
    std::string line;
    bool fits = true;
};

FileRoom raiseOpenFileLimit(net::transport::ServerOptions& t) {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return {"wrenlow-server: open-file limit unknown"};
    if (lim.rlim_cur < lim.rlim_max) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    constexpr rlim_t kOwnFiles = 32;  // standard streams, the listener, the event loop's, a certificate
    const rlim_t room = lim.rlim_cur > kOwnFiles ? lim.rlim_cur - kOwnFiles : 0;
    const auto needed = static_cast<rlim_t>(t.max_connections + t.health_reserve);
    if (room < needed) {
        return {"wrenlow-server: --max-connections " + std::to_string(t.max_connections) + " needs " +
                    std::to_string(needed + kOwnFiles) + " open files (with " +
                    std::to_string(t.health_reserve) + " kept for health checks and " +
                    std::to_string(kOwnFiles) + " of the server's own), but the limit is " +
                    std::to_string(lim.rlim_cur) + " (hard limit " + std::to_string(lim.rlim_max) +
                    "): raise it (ulimit -n, LimitNOFILE=) or lower --max-connections",
                false};
    }
    t.full_answers = std::min<size_t>(t.full_answers, room - needed);
    return {"wrenlow-server: open-file limit " + std::to_string(lim.rlim_cur) + ": room for " +
            std::to_string(needed + t.full_answers) + " connections (" + std::to_string(t.max_connections) +
            " players and visitors, " + std::to_string(t.full_answers) + " told server full, " +
            std::to_string(t.health_reserve) + " health checks)"};
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    o.config.transport.io_threads = defaultIoThreads();
    o.config.encode_threads = defaultEncodeThreads();
    o.config.arena.population = 20;
    if (const int status = parse(argc, argv, o); status >= 0) return status;
    const FileRoom files = raiseOpenFileLimit(o.config.transport);
    if (!files.fits) {
        std::fprintf(stderr, "%s\n", files.line.c_str());
        return 2;
    }

    // The signals are taken by this thread alone, from sigtimedwait below: every thread started after
    // this inherits the mask, so none is interrupted in the middle of the network or the world.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // From here on the log goes through its own thread: a reader that stops reading standard error
    // costs log lines, never the world's ticks or the way out.
    server::LogWriter log(STDERR_FILENO);
    o.config.log = [&log](const std::string& line) { log.post(line); };
    log.post(files.line);
    log.post("wrenlow-server: " + std::to_string(o.config.transport.io_threads) + " network thread" +
             (o.config.transport.io_threads == 1 ? "" : "s") + ", " +
             std::to_string(o.config.encode_threads) + " encode thread" +
             (o.config.encode_threads == 1 ? "" : "s"));
#ifdef ZOZI_HAVE_REGISTRY
    // The registry's thread gets the world's figures after each tick and the scores of deaths; the
    // tick thread only copies them under its lock. It starts once the port is known.
    std::unique_ptr<registry::Registry> entry;
    if (!o.registry.empty()) {
        std::string why;
        registry::RegistryConfig rc;
        rc.redis = *registry::parseRedisUrl(o.registry, why);
        if (!o.registryPasswordFile.empty() &&
            !registry::readPasswordFile(o.registryPasswordFile, rc.redis.password)) {
            std::fprintf(stderr, "wrenlow-server: --registry-password-file: cannot read '%s'\n",
                         o.registryPasswordFile.c_str());
            return 2;
        }
        rc.region = o.region;
        rc.version = ZOZI_VERSION;
        rc.log = [&log](const std::string& line) { log.post(line); };
        entry = std::make_unique<registry::Registry>(std::move(rc));
        server::reportTo(*entry, o.config);
    }
#endif
    server::ArenaServer server(o.config);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "wrenlow-server: cannot listen on %s port %u: %s\n",
                     o.config.transport.bind_address.c_str(), unsigned{o.config.transport.port},
                     error.c_str());
        return 1;
    }
    const std::string& addr = o.config.transport.bind_address;
    const bool v6 = addr.find(':') != std::string::npos;
    const std::string host = (v6 ? "[" : "") + addr + (v6 ? "]" : "");
    const std::string hostPort = host + ":" + std::to_string(server.port());
    // On every address, the machine's name tells the arenas of two machines apart.
    std::string idHost = host;
    if (addr == "0.0.0.0" || addr == "::") {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) == 0 && name[0] != 0) idHost = name;
    }
    const std::string defaultId = idHost + ":" + std::to_string(server.port());
    std::printf("wrenlow-server listening on %s://%s\n", server.tls() ? "wss" : "ws", hostPort.c_str());
    std::fflush(stdout);
#ifdef ZOZI_HAVE_REGISTRY
    if (entry) {
        entry->setIdentity(
            o.arenaId.empty() ? defaultId : o.arenaId,
            o.publicUrl.empty() ? std::string(server.tls() ? "wss://" : "ws://") + hostPort : o.publicUrl);
        entry->start();
        log.post("wrenlow-server: registering as " + (o.arenaId.empty() ? defaultId : o.arenaId) +
                 (o.region.empty() ? "" : " in region " + o.region));
    }
#endif

    // SIGTERM drains first (no new players, the others play on) and stops at the second; SIGINT,
    // the terminal's Ctrl+C, stops at once.
    while (!server.finished()) {
        const timespec wait{0, 100 * 1000 * 1000};
        const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
        if (sig == SIGTERM && o.drainSeconds > 0 && !server.draining()) {
            log.post("wrenlow-server: SIGTERM, draining: no new players, the others play on for up to " +
                     std::to_string(o.drainSeconds) + " s (a second SIGTERM stops at once)");
            server.drain(std::chrono::seconds(o.drainSeconds));
            continue;
        }
        if (sig == SIGINT || sig == SIGTERM) {
            log.post(std::string("wrenlow-server: ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
            break;
        }
    }
    server.stop();
#ifdef ZOZI_HAVE_REGISTRY
    if (entry) entry->stop();
#endif
    if (o.stats) {
        std::printf("%s\n", server::statsJson(server.stats()).c_str());
        std::fflush(stdout);
    }
    return 0;
}
