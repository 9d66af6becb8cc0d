/*
 * Decides each connection's slot and keeps the totals and the per-address counts in step under one
 * mutex. A connection goes through admit(), then handshaken() if it is a player that got that far,
 * then release() with the slot it was given.
 */
#include "net/transport/Admission.h"

namespace net::transport {

Admission::Slot Admission::admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    // This creates an entry for a new address; if the connection is refused, the erase at the end
    // drops it again.
    Count& c = byAddress_[address];
    Slot slot = Slot::Refused;
    if (players_ < limits_.connections && c.players < limits_.per_address &&
        c.handshakes < limits_.handshakes_per_address) {
        slot = Slot::Player;
        ++players_;
        ++c.players;
        ++c.handshakes;
    } else if (reserve_ < limits_.reserve && c.reserve < limits_.reserve_per_address) {
        slot = Slot::Reserve;
        ++reserve_;
        ++c.reserve;
    }
    if (c.players == 0 && c.reserve == 0) byAddress_.erase(address);
    return slot;
}

void Admission::handshaken(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = byAddress_.find(address);
    if (it != byAddress_.end() && it->second.handshakes > 0) --it->second.handshakes;
}

void Admission::release(const std::string& address, Slot slot, bool handshaking) {
    if (slot == Slot::Refused) return;
    std::lock_guard lock(mutex_);
    auto it = byAddress_.find(address);
    if (it == byAddress_.end()) return;
    Count& c = it->second;
    if (slot == Slot::Player) {
        --players_;
        --c.players;
        // After handshaken() this count is already given back; taking it twice would free another
        // connection's place or wrap below zero.
        if (handshaking) --c.handshakes;
    } else {
        --reserve_;
        --c.reserve;
    }
    if (c.players == 0 && c.reserve == 0) byAddress_.erase(it);
}

size_t Admission::players() const {
    std::lock_guard lock(mutex_);
    return players_;
}

}  // namespace net::transport
