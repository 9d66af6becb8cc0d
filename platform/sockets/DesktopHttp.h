#pragma once
// The desktop's GET requests to a lobby (HttpRequests.h) on the transport's HTTP client
// (net/transport/HttpGet.h): every request runs on a network thread of its own, and the game thread
// only takes its reply.
//
// A request the game lets go of before its reply is handed to a background thread that ends it:
// ending one can wait on the system (a name still being looked up), which never happens on the game
// thread. The factory's destruction ends whatever is left at once.
#include <memory>
#include <string>

#include "platform/runtime/HttpRequests.h"

namespace platform::sockets {

struct HttpDesc {
    std::string caFile{};  // https://: trust this PEM certificate (else the system's authorities)
};

class DesktopHttp final : public HttpRequests {
  public:
    explicit DesktopHttp(const HttpDesc& desc = {});
    ~DesktopHttp() override;
    DesktopHttp(const DesktopHttp&) = delete;
    DesktopHttp& operator=(const DesktopHttp&) = delete;

    std::unique_ptr<HttpRequest> get(const std::string& url, double timeoutMs) override;

    struct Ender;

  private:
    HttpDesc desc_;
    std::shared_ptr<Ender> ender_;  // shared with the requests, which may outlive the factory
};

}  // namespace platform::sockets
