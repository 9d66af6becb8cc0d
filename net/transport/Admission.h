#pragma once
// Who gets a connection of the server: the one place that counts connections, all of them and per
// remote address. A connection takes a player slot while the caps allow (all addresses together, its
// address, its address's handshakes in progress); past them it may take one of the few reserve
// slots, which serve plain HTTP only (/healthz) and never a WebSocket; past those it is closed as it
// arrives. So one host that opens connections without end neither locks the others out nor keeps an
// orchestrator's health check from its answer.
//
// Thread-safe: admit() runs where connections are accepted, release() wherever a connection ends.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net::transport {

struct AdmissionLimits {
    size_t connections = 1024;          // player slots, all addresses
    size_t per_address = 32;            // player slots of one address
    size_t handshakes_per_address = 8;  // of those, not yet through the WebSocket handshake
    size_t reserve = 16;                // reserve slots (plain HTTP), all addresses
    size_t reserve_per_address = 2;
};

class Admission {
  public:
    enum class Slot { Refused, Player, Reserve };

    explicit Admission(AdmissionLimits limits) : limits_(limits) {}

    // A new connection from `address`: the slot it takes (counted until release()).
    Slot admit(const std::string& address);
    // A player slot's connection finished its WebSocket handshake.
    void handshaken(const std::string& address);
    // The connection ended; `handshaking`: it had not finished its handshake.
    void release(const std::string& address, Slot slot, bool handshaking);

    size_t players() const;  // player slots taken, all addresses

  private:
    struct Count {
        size_t players = 0, handshakes = 0, reserve = 0;
    };
    AdmissionLimits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Count> byAddress_;  // only addresses with a connection
    size_t players_ = 0, reserve_ = 0;
};

}  // namespace net::transport
