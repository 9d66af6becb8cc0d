/*
 * Parses Redis addresses and keeps one hiredis connection that is opened on demand and dropped on
 * trouble. pipeline() is the way in for commands: it connects if needed, sends the batch, reads
 * the replies in order and copies them out of hiredis' memory; call() is a batch of one. connect()
 * finds the primary through the Sentinels when there are any, and its own AUTH, ROLE and SELECT go
 * back through call() on the half-prepared link. An empty context_ means not connected, and
 * failures reset it so that the next command starts afresh. Nothing here locks, so a link serves
 * one caller at a time.
 */
#include "server/registry/RedisLink.h"

#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

namespace registry {

namespace {

// Accepts only a complete decimal number in range: empty text, a leading '+' and trailing
// characters all fail, and `out` then keeps its value.
bool number(std::string_view text, long low, long high, long& out) {
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

// "host:port", "[v6]:port"; the port is required.
bool hostPort(std::string_view text, HostPort& out) {
    std::string_view host, port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // In "[::1]:6379" the bracket closes at index 4 and the colon must be at 5, which leaves
        // "::1" as the host and "6379" as the port.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon separates the port, so an IPv6 address without brackets still splits,
        // with its final group read as the port.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return false;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    long p = 0;
    if (host.empty() || !number(port, 1, 65535, p)) return false;
    // The allowed set has no '@', so a URL with credentials in it is refused; the password comes
    // separately.
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_'))
            return false;
    out = {std::string(host), static_cast<uint16_t>(p)};
    return true;
}

// A deep copy, so the caller can free the hiredis reply right after. Text is taken by length,
// which keeps zero bytes inside a value.
Reply copy(const redisReply* r) {
    Reply out;
    if (!r) return out;
    switch (r->type) {
        case REDIS_REPLY_STATUS:
            out.type = Reply::Type::Status;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = Reply::Type::Error;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.type = Reply::Type::Integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_STRING:
            out.type = Reply::Type::String;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ARRAY:
            out.type = Reply::Type::Array;
            for (size_t i = 0; i < r->elements; ++i) out.items.push_back(copy(r->element[i]));
            break;
        // Nil and the types not listed keep the type a new Reply starts with, and carry no text or
        // items.
        default:
            break;
    }
    return out;
}

// Errors that mean the link reached a server that cannot take our writes now: a primary demoted
// by a fail-over, one still loading, one cut off from its replicas. The link is made again (through
// the Sentinels, to whoever is primary now).
bool notPrimary(const Reply& r) {
    if (!r.isError()) return false;
    // Redis starts an error with its code, so the match is on the prefix and the wording after it
    // does not matter.
    for (const char* code : {"READONLY", "LOADING", "MASTERDOWN", "NOREPLICAS"})
        if (r.text.rfind(code, 0) == 0) return true;
    return false;
}

// Looks inside arrays too, since a transaction's EXEC returns the errors of its commands as items
// of one array.
bool anyNotPrimary(const Reply& r) {
    if (notPrimary(r)) return true;
    for (const Reply& item : r.items)
        if (anyNotPrimary(item)) return true;
    return false;
}

}  // namespace

std::optional<RedisAddress> parseRedisUrl(std::string_view url, std::string& error) {
    RedisAddress a;
    std::string_view rest;
    if (url.rfind("redis://", 0) == 0) {
        rest = url.substr(8);
    } else if (url.rfind("redis-sentinel://", 0) == 0) {
        a.sentinel = true;
        rest = url.substr(17);
    } else {
        error = "not redis://HOST:PORT[/DB] or redis-sentinel://H1:P1,H2:P2,.../MASTER[/DB]";
        return std::nullopt;
    }
    const auto slash = rest.find('/');
    const std::string_view hosts = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // The bound is <= so that an empty piece is still checked: in "h1:1," the second round starts
    // at 5, the size, and the empty host is refused. The same holds for a URL with no host. After
    // the last piece, start is one past the size and the loop ends.
    for (size_t start = 0; start <= hosts.size();) {
        const auto comma = std::min(hosts.find(',', start), hosts.size());
        HostPort hp;
        if (!hostPort(hosts.substr(start, comma - start), hp)) {
            error = "bad host:port '" + std::string(hosts.substr(start, comma - start)) + "'";
            return std::nullopt;
        }
        a.hosts.push_back(hp);
        start = comma + 1;
    }
    if (!a.sentinel && a.hosts.size() != 1) {
        error = "redis:// takes one host:port (redis-sentinel:// takes several)";
        return std::nullopt;
    }
    if (a.sentinel) {
        // With Sentinels the path is MASTER or MASTER/DB: "main/2" gives the name "main" and
        // leaves "2" for the database check below. Without them the whole path is the database.
        const auto s = path.find('/');
        a.master = std::string(path.substr(0, s));
        path = s == std::string_view::npos ? std::string_view() : path.substr(s + 1);
        if (a.master.empty()) {
            error = "redis-sentinel:// needs the primary's name: redis-sentinel://H1:P1,H2:P2/MASTER";
            return std::nullopt;
        }
    }
    if (!path.empty()) {
        long db = 0;
        if (!number(path, 0, 1000, db)) {
            error = "bad database number '" + std::string(path) + "'";
            return std::nullopt;
        }
        a.db = static_cast<int>(db);
    }
    return a;
}

// Owns the hiredis context, so each early return and each reset() closes the socket.
struct RedisLink::Context {
    redisContext* c = nullptr;
    ~Context() {
        if (c) redisFree(c);
    }
};

// Does not touch the network; the first command connects, so a link can be made while Redis is
// away.
RedisLink::RedisLink(RedisAddress address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), timeout_(timeout) {}

RedisLink::~RedisLink() = default;

bool RedisLink::connected() const {
    return context_ != nullptr;
}

void RedisLink::close() {
    context_.reset();
}

// Empty once the link is closed, which is why the error messages below are built before context_
// is reset.
std::string RedisLink::peer() const {
    return context_ ? peer_.host + ":" + std::to_string(peer_.port) : std::string();
}

// Connects to one server and authenticates, replacing whatever link there was. It also serves for
// the Sentinels, so it neither checks the role nor selects a database.
bool RedisLink::open(const HostPort& at, std::string& error) {
    context_.reset();
    // Whole seconds and the remainder in microseconds: 1500 ms becomes 1 s and 500000 µs.
    const timeval tv{static_cast<time_t>(timeout_.count() / 1000),
                     static_cast<suseconds_t>(timeout_.count() % 1000 * 1000)};
    auto ctx = std::make_unique<Context>();
    ctx->c = redisConnectWithTimeout(at.host.c_str(), at.port, tv);
    if (!ctx->c || ctx->c->err) {
        error = at.host + ":" + std::to_string(at.port) + ": " + (ctx->c ? ctx->c->errstr : "out of memory");
        return false;
    }
    // Every reply within the timeout, or the call fails; small commands go out at once.
    redisSetTimeout(ctx->c, tv);
    const int one = 1;
    setsockopt(ctx->c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Set before AUTH is sent: call() goes through connect(), which returns at once when a context
    // exists and would otherwise start connecting all over again.
    context_ = std::move(ctx);
    peer_ = at;
    if (!address_.password.empty()) {
        // A server with no password of its own (a Sentinel set up without one) says so; that is no
        // refusal.
        auto r = call({"AUTH", address_.password}, error);
        if (!r || (r->isError() && r->text.find("without any password configured") == std::string::npos)) {
            error = at.host + ":" + std::to_string(at.port) + ": AUTH refused";
            context_.reset();
            return false;
        }
    }
    return true;
}

bool RedisLink::askSentinels(HostPort& primary, std::string& error) {
    const size_t n = address_.hosts.size();
    std::string why;
    for (size_t k = 0; k < n; ++k) {
        // Starts with the Sentinel that answered last and wraps round: with three hosts and
        // sentinel_ at 2, the order is 2, 0, 1.
        const size_t i = (sentinel_ + k) % n;
        if (!open(address_.hosts[i], why)) continue;
        auto r = call({"SENTINEL", "get-master-addr-by-name", address_.master}, why);
        // The Sentinel's connection is finished with whatever it said; the reply is a copy and
        // outlives it.
        context_.reset();
        if (!r || r->type != Reply::Type::Array || r->items.size() != 2) {
            if (r)
                why = "Sentinel " + address_.hosts[i].host + ":" + std::to_string(address_.hosts[i].port) +
                      " does not know '" + address_.master + "'";
            continue;
        }
        long port = 0;
        if (!number(r->items[1].text, 1, 65535, port)) continue;
        primary = {r->items[0].text, static_cast<uint16_t>(port)};
        sentinel_ = i;
        return true;
    }
    error = "no Sentinel named a primary" + (why.empty() ? std::string() : " (" + why + ")");
    return false;
}

// Cheap when already connected. Otherwise the order matters: find the primary, open and
// authenticate, check the role, then select the database. A failure at any step leaves no context,
// so a half-prepared link is never used for a caller's commands.
bool RedisLink::connect(std::string& error) {
    if (context_) return true;
    if (address_.hosts.empty()) {
        error = "no Redis address";
        return false;
    }
    HostPort at = address_.hosts.front();
    if (address_.sentinel && !askSentinels(at, error)) return false;
    if (!open(at, error)) return false;
    if (address_.sentinel) {
        // The Sentinels may still name a primary that a fail-over has just demoted.
        auto role = call({"ROLE"}, error);
        // ROLE's first item is "master" on a primary and "slave" on a replica. An error reply has
        // no items and is turned away here too.
        if (!role || role->items.empty() || role->items[0].text != "master") {
            if (role) error = peer() + " is not the primary yet";
            context_.reset();
            return false;
        }
    }
    // A new connection starts in database 0, so the choice has to be repeated each time the link
    // is made again.
    if (address_.db != 0) {
        auto r = call({"SELECT", std::to_string(address_.db)}, error);
        if (!r || r->isError()) {
            if (r) error = "SELECT " + std::to_string(address_.db) + ": " + r->text;
            context_.reset();
            return false;
        }
    }
    return true;
}

// Returns one reply per command, in order, or nothing at all. Nothing means the outcome is
// unknown, not that no command ran: the server may have carried some out before the link failed,
// and they are not sent again here.
std::optional<std::vector<Reply>> RedisLink::pipeline(const std::vector<Command>& commands,
                                                      std::string& error) {
    if (!connect(error)) return std::nullopt;
    redisContext* c = context_->c;
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const Command& cmd : commands) {
        argv.clear();
        lens.clear();
        for (const std::string& s : cmd) {
            argv.push_back(s.data());
            lens.push_back(s.size());
        }
        // This only formats the command into hiredis' output buffer, so argv and lens can be
        // reused for the next one. The first redisGetReply below sends the whole batch.
        if (redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()) != REDIS_OK) {
            error = c->errstr;
            context_.reset();
            return std::nullopt;
        }
    }
    std::vector<Reply> replies;
    replies.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (redisGetReply(c, &raw) != REDIS_OK || !raw) {
            error = peer() + ": " + (c->err ? std::string(c->errstr) : std::string("no reply"));
            // After a timeout a late reply could still arrive and be taken for the answer to the
            // next command, so the connection is given up.
            context_.reset();
            return std::nullopt;
        }
        replies.push_back(copy(static_cast<redisReply*>(raw)));
        freeReplyObject(raw);
    }
    for (const Reply& r : replies) {
        // Other error replies, such as NOSCRIPT, are returned for the caller to judge; only these
        // discard the batch and the link.
        if (anyNotPrimary(r)) {
            error = peer() + ": " + r.text;
            context_.reset();
            return std::nullopt;
        }
    }
    return replies;
}

std::optional<Reply> RedisLink::call(const Command& command, std::string& error) {
    auto r = pipeline({command}, error);
    if (!r) return std::nullopt;
    // One command gives exactly one reply, so front() exists.
    return std::move(r->front());
}

}  // namespace registry
