/*
 * Answers the lobby's HTTP requests: it hands out an arena, shows the leaderboard and reports
 * health, with the registry store behind all three. A request passes the per-address rate limit,
 * then the method check, then routing by path, and the cross-origin headers go on last whatever
 * the result. Arena allocations are timed into a histogram from which stats() derives its median
 * and p99. One mutex guards the rate table and another the counters and histogram; no code here
 * holds both at once.
 */
#include "server/lobby/Lobby.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lobby {

using net::transport::HttpRequest;
using net::transport::HttpResponse;

namespace {

constexpr double kBucketMs = 0.01;
constexpr size_t kBuckets = 100000;  // up to a second; longer ones land in the last

// Milliseconds on a monotonic clock, so setting the system time disturbs neither the rate limits
// nor the timings. Only differences between two readings mean anything.
double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HttpResponse json(unsigned status, std::string body) {
    return HttpResponse{status, "application/json", std::move(body), {}};
}

HttpResponse error(unsigned status, const std::string& why) {
    return json(status, "{\"error\":" + jsonString(why) + "}");
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative, pass
    // the < 0x20 test and be escaped. As it is, UTF-8 goes through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

// The first pair with this name wins, and its value is returned decoded. A missing name and an
// empty value both give an empty string, so callers cannot tell them apart. Names are compared as
// they arrive, without decoding.
std::string queryValue(const std::string& query, const std::string& name) {
    size_t start = 0;
    while (start <= query.size()) {
        // For the last pair find gives npos, which min turns into the end of the query; start then
        // moves past size() and the loop ends.
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            const std::string raw = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            std::string out;
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '+') {
                    // "%2F" becomes 2 * 16 + 15 = 47, a slash. An escape that is cut short or not
                    // hexadecimal, such as "%4" or "%zz", is kept as written.
                    out.push_back(' ');
                } else if (raw[i] == '%' && i + 2 < raw.size() && hexDigit(raw[i + 1]) >= 0 &&
                           hexDigit(raw[i + 2]) >= 0) {
                    out.push_back(static_cast<char>(hexDigit(raw[i + 1]) * 16 + hexDigit(raw[i + 2])));
                    i += 2;
                } else {
                    out.push_back(raw[i]);
                }
            }
            return out;
        }
        start = end + 1;
    }
    return {};
}

std::string statsJson(const LobbyStats& s) {
    using ull = unsigned long long;
    char buf[512];
    std::snprintf(
        buf, sizeof buf,
        "{\"requests\":%llu,\"arena_requests\":%llu,\"arenas_given\":%llu,\"no_room\":%llu,"
        "\"registry_down\":%llu,\"rate_limited\":%llu,\"arena_ms_median\":%.3f,\"arena_ms_p99\":%.3f}",
        static_cast<ull>(s.requests), static_cast<ull>(s.arena_requests), static_cast<ull>(s.arenas_given),
        static_cast<ull>(s.no_room), static_cast<ull>(s.registry_down), static_cast<ull>(s.rate_limited),
        s.arena_ms_median, s.arena_ms_p99);
    return buf;
}

// The histogram gets its full size here, because route() and stats() index it up to kBuckets - 1
// without checking.
Lobby::Lobby(registry::LobbyStore& store, LobbyOptions options)
    : store_(store), options_(std::move(options)), arenaBuckets_(kBuckets, 0) {}

// Takes one request from the address's bucket and tells whether it may go on. A rate of zero or
// less switches the limit off.
bool Lobby::allow(const std::string& address) {
    const double now = steadyMs();
    const double perSecond = options_.requests_per_second;
    if (perSecond <= 0) return true;
    // Two seconds' worth of requests, but at least one: 10 a second allows a burst of 20, while
    // 0.2 a second gives 1 rather than 0.4, which could not admit a whole request.
    const double burst = std::max(1.0, 2 * perSecond);
    std::lock_guard lock(ratesMutex_);
    // Addresses whose bucket is full again are forgotten now and then: the table holds the last
    // minute's callers, not every visitor's.
    const double refillMs = burst / perSecond * 1000;
    // At 10 a second a bucket refills in 20 / 10 * 1000 = 2000 ms, so the sweep runs at most once
    // a minute and drops addresses silent for over two seconds.
    if (now - sweptMs_ > std::max(60000.0, refillMs)) {
        sweptMs_ = now;
        std::erase_if(rates_, [&](const auto& e) { return now - e.second.lastMs > refillMs; });
    }
    // try_emplace leaves an existing bucket as it is; the new one is used only for an address not
    // in the table.
    Rate& r = rates_.try_emplace(address, Rate{net::RateLimiter(perSecond, burst)}).first->second;
    r.lastMs = now;
    return r.bucket.allow(now);
}

HttpResponse Lobby::handle(const HttpRequest& request) {
    const size_t q = request.target.find('?');
    const std::string path = request.target.substr(0, q);
    const std::string query = q == std::string::npos ? std::string() : request.target.substr(q + 1);

    // A request without an Origin header gets no cross-origin headers, even when "*" is allowed.
    const bool originAllowed =
        !request.origin.empty() &&
        std::any_of(options_.allowed_origins.begin(), options_.allowed_origins.end(),
                    [&](const std::string& o) { return o == "*" || o == request.origin; });
    HttpResponse out;
    // The limit comes before the method check, so preflights and refused methods use up the
    // allowance too. Limited requests are counted here because they do not reach route(), which
    // counts the rest of what it sees.
    if (!allow(request.address)) {
        {
            std::lock_guard lock(statsMutex_);
            ++counts_.requests;
            ++counts_.rate_limited;
        }
        out = error(429, "too many requests");
        out.headers.push_back({"Retry-After", "1"});
    } else if (request.method == "OPTIONS") {
        // A browser's preflight; our GETs are simple requests and need none, but a page may send one.
        out = HttpResponse{204, "text/plain", "", {}};
        if (originAllowed) {
            out.headers.push_back({"Access-Control-Allow-Methods", "GET, OPTIONS"});
            out.headers.push_back({"Access-Control-Max-Age", "600"});
        }
    } else if (request.method != "GET" && request.method != "HEAD") {
        out = error(405, "only GET");
        out.headers.push_back({"Allow", "GET, OPTIONS"});
    } else {
        out = route(request, path, query);
    }
    // Added after the answer is chosen, so that a page can read a 429 or 503 as well. The header
    // repeats the caller's own origin, hence Vary for caches.
    if (originAllowed) {
        out.headers.push_back({"Access-Control-Allow-Origin", request.origin});
        out.headers.push_back({"Vary", "Origin"});
    }
    return out;
}

HttpResponse Lobby::route(const HttpRequest&, const std::string& path, const std::string& query) {
    {
        std::lock_guard lock(statsMutex_);
        ++counts_.requests;
    }
    if (path == "/arena") {
        const std::string region = queryValue(query, "region");
        if (region.size() > 64) return error(400, "region too long");
        const double begin = steadyMs();
        // Runs outside the stats lock, so a slow store does not hold up other requests' counting.
        const registry::Allocation a = store_.allocate(region);
        const double ms = steadyMs() - begin;
        {
            std::lock_guard lock(statsMutex_);
            ++counts_.arena_requests;
            // 3.257 ms falls in bucket 325, and 2500 ms is clamped to the last, 99999.
            ++arenaBuckets_[std::min(kBuckets - 1, static_cast<size_t>(ms / kBucketMs))];
            switch (a.outcome) {
                case registry::Allocation::Outcome::Arena:
                    ++counts_.arenas_given;
                    break;
                case registry::Allocation::Outcome::NoRoom:
                    ++counts_.no_room;
                    break;
                case registry::Allocation::Outcome::RegistryDown:
                    ++counts_.registry_down;
                    break;
            }
        }
        switch (a.outcome) {
            case registry::Allocation::Outcome::Arena:
                return json(200, "{\"id\":" + jsonString(a.id) + ",\"url\":" + jsonString(a.url) + "}");
            case registry::Allocation::Outcome::NoRoom:
                return error(503, "no arena has room");
            case registry::Allocation::Outcome::RegistryDown:
                return error(503, "registry unreachable");
        }
    }
    if (path == "/leaderboard") {
        std::string period = queryValue(query, "period");
        if (period.empty()) period = "day";
        // Only these two values get past this check, which is why period can go into the body
        // below unescaped.
        if (period != "day" && period != "all") return error(400, "period is day or all");
        const long long now =
            options_.unix_seconds ? options_.unix_seconds() : static_cast<long long>(time(nullptr));
        // No value means the registry could not be read and gives 503; an empty board is a normal
        // 200 with an empty "top".
        auto rows = store_.board(period == "day", options_.board_rows, now);
        if (!rows) return error(503, "registry unreachable");
        std::string body = "{\"period\":\"" + period + "\",\"top\":[";
        for (size_t i = 0; i < rows->size(); ++i) {
            if (i) body += ",";
            body += "{\"name\":" + jsonString((*rows)[i].name) +
                    ",\"score\":" + std::to_string((*rows)[i].score) + "}";
        }
        return json(200, body + "]}");
    }
    if (path == "/healthz") {
        return store_.reachable() ? json(200, "{\"status\":\"ok\"}") : error(503, "registry unreachable");
    }
    return error(404, "not found");
}

LobbyStats Lobby::stats() const {
    // Held for the copy and both scans, so that the request count and the buckets belong to the
    // same moment.
    std::lock_guard lock(statsMutex_);
    LobbyStats s = counts_;
    auto quantile = [&](double q) {
        if (s.arena_requests == 0) return 0.0;
        // The rank of the wanted sample, rounded up: of 10 requests the median is the 5th and p99
        // the 10th.
        const auto want = static_cast<uint64_t>(std::ceil(q * static_cast<double>(s.arena_requests)));
        uint64_t seen = 0;
        for (size_t i = 0; i < kBuckets; ++i) {
            seen += arenaBuckets_[i];
            // Reports the middle of the bucket, so bucket 325 reads as 3.255 ms. Anything slower
            // than a second shows as 999.995.
            if (seen >= want && seen > 0) return (static_cast<double>(i) + 0.5) * kBucketMs;
        }
        return static_cast<double>(kBuckets) * kBucketMs;
    };
    s.arena_ms_median = quantile(0.5);
    s.arena_ms_p99 = quantile(0.99);
    return s;
}

}  // namespace lobby
