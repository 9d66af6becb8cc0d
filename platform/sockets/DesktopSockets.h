#pragma once
// The desktop's WebSockets to arena servers (ArenaSocket.h) on the arena's native client
// (net/transport/WsClient.h): every socket connects, sends and receives on a network thread of its
// own, and the game thread only moves messages in and out of queues.
//
// A socket the game lets go of before its Closed is closed normally (1000) and handed to a background
// thread, which waits a moment for the close handshake so the server hears a proper goodbye, then
// ends the connection. Ending a connection can wait on the system (a name still being looked up), so
// that never happens on the game thread. The factory's destruction ends whatever is still closing
// at once.
#include <chrono>
#include <memory>
#include <string>

#include "net/Limits.h"
#include "platform/runtime/ArenaSocket.h"

namespace platform::sockets {

struct SocketsDesc {
    std::string caFile{};  // wss://: trust this PEM certificate (else the system's authorities)
    std::chrono::milliseconds connectTimeout = net::kHandshakeTimeout;  // name, TCP, TLS, WebSocket
    std::chrono::milliseconds linger{2000};  // a dropped socket's close handshake, at most
};

class DesktopSockets final : public ArenaSockets {
  public:
    explicit DesktopSockets(const SocketsDesc& desc = {});
    ~DesktopSockets() override;
    DesktopSockets(const DesktopSockets&) = delete;
    DesktopSockets& operator=(const DesktopSockets&) = delete;

    std::unique_ptr<ArenaSocket> open(const std::string& url) override;

    // Dropped sockets whose connection is not ended yet (for tests).
    size_t closing() const;

    struct Reaper;

  private:
    SocketsDesc desc_;
    std::shared_ptr<Reaper> reaper_;  // shared with the sockets, which may outlive the factory
};

}  // namespace platform::sockets
