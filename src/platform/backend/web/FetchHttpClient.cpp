#include "platform/http/HttpClient.h"
#include "platform/log/Log.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

// HTTP in the page: the browser's fetch(). A request runs in the browser's own event loop; its
// outcome waits in the page until poll() collects it on the game's frame, so completions run where
// the desktop's do. The URL is parsed by the browser's URL parser, the one fetch() uses: the host
// that was checked is the host that is contacted.

// clang-format off
EM_JS(char*, sb_url_parts, (const char* text), {
    var out;
    try {
        var u = new URL(UTF8ToString(text));
        out = u.protocol.slice(0, -1) + String.fromCharCode(10) + u.hostname;
    } catch (e) {
        return 0;
    }
    var n = lengthBytesUTF8(out) + 1;
    var p = _malloc(n);
    stringToUTF8(out, p, n);
    return p;
});

EM_JS(void, sb_fetch_start, (int id, const char* url, const char* body, int bodyLength, int timeoutMs,
                             int keepBytes), {
    var state = Module.sbFetch || (Module.sbFetch = {done: {}, abort: {}});
    var controller = new AbortController();
    state.abort[id] = controller;
    var timedOut = false;
    var timer = setTimeout(function() { timedOut = true; controller.abort(); }, timeoutMs);
    var finish = function(status, error, text, retryAfter) {
        clearTimeout(timer);
        if (!(id in state.abort)) return; // cancelled
        delete state.abort[id];
        state.done[id] = {status: status, error: error, body: (text || "").substring(0, keepBytes),
                          retryAfter: retryAfter, timedOut: timedOut ? 1 : 0};
    };
    // Retry-After in either form (seconds, or an HTTP date), as seconds from now; -1 when none.
    var retryAfterOf = function(response) {
        var v = response.headers.get("Retry-After");
        if (v === null) return -1;
        v = v.trim();
        var n = Number(v);
        if (v !== "" && isFinite(n)) return n >= 0 ? Math.floor(Math.min(n, 2147483647)) : -1;
        var at = Date.parse(v);
        return isNaN(at) ? -1 : Math.max(0, Math.ceil((at - Date.now()) / 1000));
    };
    fetch(UTF8ToString(url), {
        method: "POST",
        headers: {"Content-Type": "application/x-www-form-urlencoded"},
        body: UTF8ToString(body, bodyLength),
        redirect: "manual",
        cache: "no-store",
        signal: controller.signal
    }).then(function(response) {
        var retryAfter = retryAfterOf(response);
        return response.text().then(function(text) { finish(response.status, "", text, retryAfter); },
                                    function() { finish(response.status, "", "", retryAfter); });
    }, function(e) {
        finish(0, e && e.name === "AbortError" ? "timed out" : "network error: " + (e && e.message ? e.message : e), "", -1);
    });
});

// "status\nerror\nretry-after seconds\ntimed out (0 or 1)\nbody start" of a finished request, or
// null while it runs.
EM_JS(char*, sb_fetch_take, (int id), {
    var state = Module.sbFetch;
    if (!state || !(id in state.done)) return 0;
    var r = state.done[id];
    delete state.done[id];
    var nl = String.fromCharCode(10);
    var out = r.status + nl + r.error.split(nl).join(" ") + nl + r.retryAfter + nl + r.timedOut + nl + r.body;
    var n = lengthBytesUTF8(out) + 1;
    var p = _malloc(n);
    stringToUTF8(out, p, n);
    return p;
});

EM_JS(void, sb_fetch_cancel, (int id), {
    var state = Module.sbFetch;
    if (!state) return;
    var c = state.abort[id];
    delete state.abort[id];
    delete state.done[id];
    if (c) c.abort();
});
// clang-format on

namespace sb {

namespace {

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using JsText = std::unique_ptr<char, FreeDeleter>;

// Percent-encodes all but the unreserved characters, as the desktop's form encoding does.
void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
}

} // namespace

UrlCheck checkUploadUrl(std::string_view url) {
    UrlCheck check;
    if (url.find('\0') != std::string_view::npos) {
        check.reason = "the URL holds a NUL byte";
        return check;
    }
    JsText parts(sb_url_parts(std::string(url).c_str()));
    const std::string_view text = parts ? std::string_view(parts.get()) : std::string_view();
    const auto newline = text.find('\n');
    if (!parts || newline == std::string_view::npos || newline + 1 >= text.size()) {
        check.reason = "not a valid absolute URL";
        return check;
    }
    return uploadUrlRule(text.substr(0, newline), text.substr(newline + 1));
}

struct HttpClient::Impl {
    struct Request {
        int id = 0;
        Completion done;
    };
    Log& log;
    Options options;
    std::vector<Request> requests;
    int nextId = 1;

    Impl(Log& l, Options o) : log(l), options(o) {}
    ~Impl() { dropAll(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void dropAll() {
        for (const Request& r : requests)
            sb_fetch_cancel(r.id);
        requests.clear();
    }
};

HttpClient::HttpClient(Log& log) : HttpClient(log, Options{}) {}
HttpClient::HttpClient(Log& log, Options options) : impl_(std::make_unique<Impl>(log, options)) {}
HttpClient::~HttpClient() = default;

HttpClient::Submitted HttpClient::postForm(std::string_view url, std::span<const FormField> fields,
                                           Completion done) {
    Impl& d = *impl_;
    const UrlCheck check = checkUploadUrl(url);
    if (!check.allowed) {
        d.log.error("HTTP: " + check.reason);
        return {false, 0, check.reason};
    }
    if (d.requests.size() >= d.options.maxInFlight)
        return {false, 0, "already " + std::to_string(d.requests.size()) + " request(s) in flight"};
    std::string body;
    for (const FormField& field : fields) {
        if (!body.empty()) body.push_back('&');
        appendEscaped(body, field.name);
        body.push_back('=');
        appendEscaped(body, field.value);
    }
    if (body.size() > 0x3FFFFFFF) return {false, 0, "form too large"};
    const int id = d.nextId++;
    const auto timeout = std::min<long long>(d.options.totalTimeout.count(), 0x7FFFFFFF);
    sb_fetch_start(id, std::string(url).c_str(), body.data(), static_cast<int>(body.size()),
                   static_cast<int>(timeout),
                   static_cast<int>(std::min<std::size_t>(d.options.keepBodyBytes, 0x7FFFFFFF)));
    d.requests.push_back({id, std::move(done)});
    return {true, static_cast<std::uint64_t>(id), {}};
}

void HttpClient::poll() {
    Impl& d = *impl_;
    struct Finished {
        Completion done;
        HttpResult result;
    };
    std::vector<Finished> finished;
    for (auto it = d.requests.begin(); it != d.requests.end();) {
        JsText outcome(sb_fetch_take(it->id));
        if (!outcome) {
            ++it;
            continue;
        }
        const std::string_view text(outcome.get());
        // Four lines (status, error, Retry-After, timed out), then the body's start.
        std::string_view field[4];
        std::string_view rest = text;
        for (auto& f : field) {
            const auto end = rest.find('\n');
            f = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
        HttpResult result;
        result.status = std::strtol(std::string(field[0]).c_str(), nullptr, 10);
        result.error = std::string(field[1]);
        result.retryAfterSeconds = std::strtol(std::string(field[2]).c_str(), nullptr, 10);
        if (field[2].empty()) result.retryAfterSeconds = -1;
        result.timedOut = field[3] == "1";
        result.bodyStart = std::string(rest);
        // A redirect is not followed (as on the desktop): fetch reports it as status 0.
        if (result.error.empty() && result.status == 0) result.error = "redirect refused";
        // Only 2xx means the request was done.
        if (result.error.empty() && (result.status < 200 || result.status > 299))
            result.error = "HTTP status " + std::to_string(result.status);
        result.ok = result.error.empty();
        finished.push_back({std::move(it->done), std::move(result)});
        it = d.requests.erase(it);
    }
    // Completions run after the bookkeeping, so that one that posts again sees a free slot.
    for (auto& f : finished)
        if (f.done) f.done(f.result);
}

// A page cannot wait for fetch() inside a frame: answers arrive only once control is back in the
// browser's event loop. What has arrived is taken; the rest stays in flight.
void HttpClient::pollFor(std::chrono::milliseconds) {
    poll();
}

std::size_t HttpClient::inFlight() const {
    return impl_->requests.size();
}

void HttpClient::cancelAll() {
    impl_->dropAll();
}

} // namespace sb
