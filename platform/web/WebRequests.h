#pragma once
// GET requests to a lobby in the browser (HttpRequests.h) on the page's fetch: each request is one
// fetch, without the page's cookies or cache, following no redirect, aborted at its time-out. The
// browser answers between frames on the page's one thread; poll() hands the reply to the game.
//
// A lobby on another origin than the page's must allow the page's origin (CORS); the browser tells a
// page nothing about why a fetch failed, so the reply then says only that the request failed.
#include "platform/runtime/HttpRequests.h"

namespace platform::web {

class WebRequests final : public HttpRequests {
  public:
    std::unique_ptr<HttpRequest> get(const std::string& url, double timeoutMs) override;
};

}  // namespace platform::web
