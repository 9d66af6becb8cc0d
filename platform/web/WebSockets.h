#pragma once
// WebSockets to arena servers in the browser (ArenaSocket.h), on Emscripten's WebSocket API: each
// socket is one of the page's WebSocket objects, receiving binary messages as ArrayBuffers. The
// browser delivers its events between frames on the page's one thread; poll() hands them to the game
// in the contract's order: Connected, Messages, and exactly one Closed, also when the connection
// could not be made (1006 and a reason of our own: the browser tells a page nothing about why).
//
// The page's WebSocket buffers whatever it is given and whatever arrives, and a hidden page runs no
// frames while messages keep coming, so both ways are bounded as on the desktop: a send queue past
// its limit or a pile of unpolled messages ends the connection with a reason.
#include "platform/runtime/ArenaSocket.h"

namespace platform::web {

class WebSockets final : public ArenaSockets {
  public:
    std::unique_ptr<ArenaSocket> open(const std::string& url) override;
};

}  // namespace platform::web
