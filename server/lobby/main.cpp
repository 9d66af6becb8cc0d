// wrenlow-lobby: hands out arenas and serves the board, over HTTP, from the registry in Redis.
// Prints where it listens as its first line, runs until SIGINT or SIGTERM, and with --stats prints
// its figures as the last line. Keeps nothing of its own: run as many side by side as you like.
#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "net/transport/HttpServer.h"
#include "server/lobby/Lobby.h"
#include "server/registry/LobbyStore.h"
#include "server/registry/PasswordFile.h"

#ifndef ZOZI_VERSION
// A build that passes in no version of its own prints "wrenlow-lobby 0" for --version.
#define ZOZI_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "usage: wrenlow-lobby --registry URL [options]\n"
    "  --registry URL        the arenas' registry: redis://HOST:PORT[/DB] or\n"
    "                        redis-sentinel://H1:P1,H2:P2,H3:P3/MASTER[/DB]\n"
    "  --registry-password-file FILE  Redis' password (AUTH), read from this file\n"
    "  --bind ADDR           address to listen on (default 127.0.0.1; 0.0.0.0 for every address)\n"
    "  --port N              port (default 8480; 0 picks a free one)\n"
    "  --allow-origin ORIGIN pages from this origin may read the answers (repeatable; \"*\": any)\n"
    "  --threads N           requests answered at once (default 4)\n"
    "  --requests-per-second N  per address, twice as many at once (default 10; 0: no limit)\n"
    "  --stats               print the run's figures as one JSON line at exit\n"
    "  --help                this text\n"
    "  --version             the version\n";

// Usage errors end the program with status 2, while a failure to listen ends it with 1, so a
// supervisor can tell a bad command line from a busy port.
int bad(const std::string& what) {
    std::fprintf(stderr, "wrenlow-lobby: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// The whole text has to be the number: "80x" stops the parse at the x and is refused, and 70000
// does not fit a uint16_t and is refused too. `out` is written only on success, so a refused value
// leaves the default in place.
template <typename T>
bool number(std::string_view text, T low, T high, T& out) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    net::transport::HttpServerOptions http;
    http.port = 8480;
    lobby::LobbyOptions options;
    std::string registryUrl, passwordFile;
    bool stats = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        // Split at the first '=' only, so a value may hold further ones. An argument that does not
        // start with "--" is left whole and ends up as an unknown option.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // The three switches match only without an inline value; "--stats=1" falls through to the
        // unknown option answer below.
        if (!inlineValue && arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!inlineValue && arg == "--version") {
            std::printf("wrenlow-lobby %s\n", ZOZI_VERSION);
            return 0;
        }
        if (!inlineValue && arg == "--stats") {
            stats = true;
            continue;
        }
        const bool known = arg == "--registry" || arg == "--registry-password-file" || arg == "--bind" ||
                           arg == "--port" || arg == "--allow-origin" || arg == "--threads" ||
                           arg == "--requests-per-second";
        // Checked before a value is taken, so a mistyped last option is called unknown rather than
        // told it needs a value.
        if (!known) return bad("unknown option '" + arg + "'");
        if (!inlineValue) {
            if (i + 1 >= argc) return bad(arg + " needs a value");
            // The next argument is consumed whatever it looks like, even when it starts with "--";
            // the increment keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        bool ok = true;
        if (arg == "--registry") {
            std::string why;
            // Parsed here only to refuse a bad URL with its reason; the text is kept and parsed
            // again after the loop.
            if (!registry::parseRedisUrl(value, why)) return bad("bad value for --registry: " + why);
            registryUrl = value;
        } else if (arg == "--registry-password-file") {
            // Only readability is tested at this point. The password itself is read after the
            // loop, where an empty first line is refused as well.
            ok = access(value.c_str(), R_OK) == 0;
            passwordFile = value;
        } else if (arg == "--bind") {
            unsigned char buf[16];
            // Sixteen bytes hold an IPv6 address, the larger of the two forms. Only numeric
            // addresses pass, so a name such as localhost is refused.
            ok = inet_pton(AF_INET, value.c_str(), buf) == 1 || inet_pton(AF_INET6, value.c_str(), buf) == 1;
            http.bind_address = value;
        } else if (arg == "--port") {
            ok = number<uint16_t>(value, 0, 65535, http.port);
        } else if (arg == "--allow-origin") {
            ok = !value.empty();
            options.allowed_origins.push_back(value);
        } else if (arg == "--threads") {
            ok = number<unsigned>(value, 1, 256, http.threads);
        } else if (arg == "--requests-per-second") {
            int rate = 0;
            ok = number<int>(value, 0, 1000000, rate);
            options.requests_per_second = rate;
        }
        if (!ok) return bad("bad value for " + arg + ": '" + value + "'");
    }
    if (registryUrl.empty()) return bad("--registry is needed");
    std::string why;
    // The optional holds a value here: registryUrl is set only to text that this same parser
    // accepted in the loop.
    registry::RedisAddress redis = *registry::parseRedisUrl(registryUrl, why);
    if (!passwordFile.empty() && !registry::readPasswordFile(passwordFile, redis.password))
        return bad("--registry-password-file: cannot read '" + passwordFile + "'");

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before the server starts, because new threads inherit the mask. A thread without it
    // could take the signal and end the process by the default action, instead of leaving it for
    // sigwaitinfo below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a peer that has hung up then fails with EPIPE instead of killing the process.
    signal(SIGPIPE, SIG_IGN);

    // One link to Redis per thread that answers requests: none waits for another's.
    registry::LobbyStore store(redis, std::chrono::milliseconds(500), http.threads);
    if (!store.prepare(why))
        std::fprintf(stderr, "wrenlow-lobby: Redis not reachable yet (%s); /arena answers 503 until it is\n",
                     why.c_str());
    // The handler below holds the lobby by reference and the lobby holds the store, so they are
    // declared in this order: destruction runs backwards, server first.
    lobby::Lobby lobby(store, options);
    net::transport::HttpServer server(
        http, [&lobby](const net::transport::HttpRequest& r) { return lobby.handle(r); });
    if (!server.start(why)) {
        std::fprintf(stderr, "wrenlow-lobby: cannot listen on %s port %u: %s\n", http.bind_address.c_str(),
                     unsigned{http.port}, why.c_str());
        return 1;
    }
    const bool v6 = http.bind_address.find(':') != std::string::npos;
    std::printf("wrenlow-lobby listening on http://%s%s%s:%u\n", v6 ? "[" : "", http.bind_address.c_str(),
                v6 ? "]" : "", unsigned{server.port()});
    // Stdout is fully buffered when it is a pipe, so without the flush a parent process waiting
    // for this line would not see it.
    std::fflush(stdout);

    // sigwaitinfo returns -1 when something else interrupts it; the loop then waits again.
    int sig = 0;
    while (sig != SIGINT && sig != SIGTERM) sig = sigwaitinfo(&stopSignals, nullptr);
    std::fprintf(stderr, "wrenlow-lobby: %s, stopping\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
    server.stop();
    if (stats) {
        std::printf("%s\n", lobby::statsJson(lobby.stats()).c_str());
        std::fflush(stdout);
    }
    return 0;
}
