#pragma once
// One connection to Redis, found directly (redis://HOST:PORT[/DB]) or through Sentinel
// (redis-sentinel://H1:P1,H2:P2,H3:P3/MASTER[/DB]: the Sentinels are asked for the primary, and
// asked again whenever the link breaks, so a fail-over is followed). Every call has a timeout;
// a call that fails closes the link, and the next call connects again. Not thread-safe: each
// thread that talks to Redis holds its own link.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

struct HostPort {
    std::string host;
    uint16_t port = 6379;
};

struct RedisAddress {
    bool sentinel = false;
    std::vector<HostPort> hosts;  // the server, or the Sentinels
    std::string master;           // with Sentinel: the name of the primary they watch
    int db = 0;
    std::string password;  // for AUTH when not empty (the operator's, from a file; never logged)
};

// Empty with the reason in `error` when `url` is not one of the two forms.
std::optional<RedisAddress> parseRedisUrl(std::string_view url, std::string& error);

// A reply, copied out of the client library.
struct Reply {
    enum class Type { Nil, Status, Error, Integer, String, Array };
    Type type = Type::Nil;
    long long integer = 0;
    std::string text;  // status, error or string
    std::vector<Reply> items;
    bool isError() const { return type == Type::Error; }
};

using Command = std::vector<std::string>;

class RedisLink {
  public:
    RedisLink(RedisAddress address, std::chrono::milliseconds timeout);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // Sends the commands in one write and reads their replies. Empty, with the reason, when the
    // link could not be made or broke (it is closed then); an error reply of one command is one
    // of the replies, except those that say this is no longer the primary, which break the link.
    std::optional<std::vector<Reply>> pipeline(const std::vector<Command>& commands, std::string& error);
    std::optional<Reply> call(const Command& command, std::string& error);

    bool connected() const;
    void close();
    // Where the link goes now, "host:port" ("" when closed).
    std::string peer() const;

  private:
    struct Context;
    bool connect(std::string& error);
    bool open(const HostPort& at, std::string& error);
    bool askSentinels(HostPort& primary, std::string& error);

    RedisAddress address_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<Context> context_;
    HostPort peer_;
    size_t sentinel_ = 0;  // the Sentinel that answered last, asked first next time
};

}  // namespace registry
