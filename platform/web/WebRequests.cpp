/*
 * Runs each GET as one fetch of the page and lets the game ask for the outcome without waiting.
 * Making a request starts the fetch and keeps only its number; the answer, the failure or the
 * time-out is written to the page's entry under that number, and whichever comes first stands. A
 * later poll() copies the outcome into C++ memory and drops the entry. Destroying the request
 * before that aborts the fetch.
 */
#include "platform/web/WebRequests.h"

#include <emscripten.h>

#include <vector>

namespace platform::web {
namespace {

// The page's side: Module.zoziFetches holds each fetch under its number until the game lets go of it.
// clang-format off
EM_JS(int, zozi_fetch_start, (const char* url, double timeoutMs, int maxBytes), {
    const fetches = Module.zoziFetches || (Module.zoziFetches = {next: 1, all: {}});
    const id = fetches.next++;
    const entry = {done: false, status: 0, body: '', error: ''};
    fetches.all[id] = entry;
    const control = typeof AbortController !== 'undefined' ? new AbortController() : null;
    const end = (status, body, error) => {
        if (entry.done) return;
        clearTimeout(entry.timer);
        entry.done = true;
        entry.status = status;
        entry.body = body;
        entry.error = error;
    };
    entry.timer = setTimeout(() => {
        end(0, '', 'timed out after ' + timeoutMs + ' ms');
        if (control) control.abort();
    }, timeoutMs);
    entry.abort = () => {
        clearTimeout(entry.timer);
        entry.done = true;
        if (control) control.abort();
    };
    try {
        // An HTTP error such as 404 still resolves, so it ends with its own status and body. The
        // catch takes network failures and also the rejection that follows an abort, which end()
        // ignores because the entry is done by then.
        fetch(UTF8ToString(url), {
            method: 'GET', credentials: 'omit', cache: 'no-store', redirect: 'error',
            signal: control ? control.signal : undefined
        }).then(r => r.text().then(text => {
            if (lengthBytesUTF8(text) > maxBytes) end(0, '', 'the answer is longer than the limit');
            else end(r.status, text, '');
        })).catch(e => end(0, '', 'the request failed: ' + String(e && e.message ? e.message : e)));
    } catch (e) {
        end(0, '', 'the request failed: ' + String(e && e.message ? e.message : e));
    }
    return id;
});

// -1 while the fetch is out; then its status (0: no answer, see the error).
EM_JS(int, zozi_fetch_status, (int id), {
    const entry = Module.zoziFetches && Module.zoziFetches.all[id];
    if (!entry) return 0;
    return entry.done ? entry.status : -1;
});

// The bytes of the answer's body (which 0) or of the error (which 1), without the closing NUL.
EM_JS(int, zozi_fetch_length, (int id, int which), {
    const entry = Module.zoziFetches && Module.zoziFetches.all[id];
    return entry ? lengthBytesUTF8(which ? entry.error : entry.body) : 0;
});

// `size` counts the closing NUL, so it must be the length plus one or the text is cut.
EM_JS(void, zozi_fetch_copy, (int id, int which, char* out, int size), {
    const entry = Module.zoziFetches && Module.zoziFetches.all[id];
    stringToUTF8(entry ? (which ? entry.error : entry.body) : '', out, size);
});

// Lets go of the fetch, aborting it if it is still out.
EM_JS(void, zozi_fetch_forget, (int id), {
    const entry = Module.zoziFetches && Module.zoziFetches.all[id];
    if (!entry) return;
    if (!entry.done) entry.abort();
    delete Module.zoziFetches.all[id];
});
// clang-format on

std::string fetched(int id, int which) {
    // Measured first, then copied: for 5 bytes the buffer holds 6 and the string takes 5. Giving
    // the length keeps any NUL inside the text.
    const int n = zozi_fetch_length(id, which);
    std::vector<char> text(static_cast<size_t>(n) + 1);
    zozi_fetch_copy(id, which, text.data(), n + 1);
    return std::string(text.data(), static_cast<size_t>(n));
}

class WebRequest final : public HttpRequest {
  public:
    WebRequest(const std::string& url, double timeoutMs)
        : id_(zozi_fetch_start(url.c_str(), timeoutMs, static_cast<int>(HttpRequests::kMaxBodyBytes))) {}
    // Harmless after a delivered reply: the entry is gone and numbers are not reused.
    ~WebRequest() override { zozi_fetch_forget(id_); }

    bool poll(HttpReply& out) override {
        // A forgotten entry reads as status 0, so without this check a second poll would report a
        // failure.
        if (replied_) return false;
        const int status = zozi_fetch_status(id_);
        if (status < 0) return false;
        replied_ = true;
        out = HttpReply{};
        out.status = status;
        if (status > 0)
            out.body = fetched(id_, 0);
        else
            out.error = fetched(id_, 1);
        zozi_fetch_forget(id_);
        return true;
    }

  private:
    int id_;
    bool replied_ = false;
};

}  // namespace

// The URL is copied into a JS string before this returns, so it need not outlive the call.
std::unique_ptr<HttpRequest> WebRequests::get(const std::string& url, double timeoutMs) {
    return std::make_unique<WebRequest>(url, timeoutMs);
}

}  // namespace platform::web
