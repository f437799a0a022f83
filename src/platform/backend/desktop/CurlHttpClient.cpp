/*
 * Posts URL-encoded forms over HTTP without blocking, using one curl multi handle for the
 * transfers in flight. postForm() checks the URL, builds a Request that owns everything curl
 * points into, and queues it. Nothing moves after that until poll() or pollFor() is called; they
 * drive the transfers, turn finished ones into results and run their completions on the calling
 * thread. The list of requests is the shared state: its size is the in-flight count, and an entry
 * leaves it when its transfer ends or is cancelled.
 */
#include "platform/http/HttpClient.h"

#include <algorithm>
#include <vector>

#include <curl/curl.h>

#include "platform/log/Log.h"

namespace sb {

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlEasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlTextDeleter {
    void operator()(char* t) const { curl_free(t); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Null stands for a part the URL lacks as well as for a failure. The text is allocated by curl, so
// it has to go back through curl_free.
CurlText urlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return nullptr;
    return CurlText(text);
}

struct ParsedUrl {
    UrlCheck check;
    CurlUrl url;
    bool loopback = false;
};

// The URL is parsed once, by curl's own parser, and that parse is what the transfer uses: the
// host that was checked is the host that is contacted.
ParsedUrl parseUploadUrl(std::string_view text) {
    ParsedUrl parsed;
    auto refuse = [&](std::string reason) {
        parsed.check.reason = std::move(reason);
        parsed.url.reset();
        return std::move(parsed);
    };
    // curl_url_set reads a C string, so text after a NUL would be cut off and never checked.
    if (text.find('\0') != std::string_view::npos) return refuse("the URL holds a NUL byte");
    parsed.url.reset(curl_url());
    if (!parsed.url) return refuse("out of memory");
    const std::string copy(text);
    // With no flags curl supplies no default scheme, so text such as "host/path" is refused here.
    if (curl_url_set(parsed.url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) {
        return refuse("not a valid absolute URL");
    }
    const CurlText scheme = urlPart(parsed.url.get(), CURLUPART_SCHEME);
    const CurlText host = urlPart(parsed.url.get(), CURLUPART_HOST);
    if (!scheme || !host) return refuse("not a valid absolute URL");
    parsed.check = uploadUrlRule(scheme.get(), host.get());
    if (!parsed.check.allowed) parsed.url.reset();
    parsed.loopback = isLoopbackHost(host.get());
    return parsed;
}

} // namespace

// Uses the same parse as postForm(), so both give the same verdict on a URL; the parsed handle is
// dropped.
UrlCheck checkUploadUrl(std::string_view url) {
    return parseUploadUrl(url).check;
}

struct HttpClient::Impl {
    // Curl keeps raw pointers to the body, headers, error buffer and the Request itself. Each
    // Request therefore lives on the heap behind a unique_ptr, and its address holds when the
    // vector grows or erases.
    struct Request {
        std::uint64_t id = 0;
        CurlUrl url; // must outlive the easy handle that uses it
        std::unique_ptr<curl_slist, CurlListDeleter> headers;
        std::string body;
        std::string bodyStart;
        std::size_t keepBodyBytes = 0;
        char errorText[CURL_ERROR_SIZE] = {};
        Completion done;
        // Declared last so that it is destroyed first, while the URL, headers and buffers it
        // points to still exist.
        std::unique_ptr<CURL, CurlEasyDeleter> easy;
    };

    Log& log;
    Options options;
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Request>> requests;
    std::uint64_t nextId = 1;

    bool started = false; // libcurl is loaded and set up at the first request, not before
    Impl(Log& l, Options o) : log(l), options(o) {}
    // Sets curl up once. The flag is raised before the outcome is known, so a failed set-up is not
    // tried again: multi stays null and later calls return false.
    bool start() {
        if (!started) {
            started = true;
            curl_global_init(CURL_GLOBAL_DEFAULT);
            multi = curl_multi_init();
        }
        return multi != nullptr;
    }
    // The order matters: transfers leave the multi handle and are freed, then the multi handle
    // goes, and the global clean-up comes last.
    ~Impl() {
        dropAll();
        if (multi) curl_multi_cleanup(multi);
        if (started) curl_global_cleanup();
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Each easy handle must be detached from the multi handle before clear() frees it. Completions
    // are destroyed without being called.
    void dropAll() {
        for (auto& r : requests)
            curl_multi_remove_handle(multi, r->easy.get());
        requests.clear();
    }

    // Curl's write callback, which may run many times per response. With keepBodyBytes 100 and 90
    // already kept, a 30-byte piece adds 10 and still returns 30; returning less would make curl
    // abort the transfer as a write error.
    static std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
        auto* request = static_cast<Request*>(user);
        const std::size_t bytes = size * count;
        const std::size_t room =
            request->keepBodyBytes - std::min(request->keepBodyBytes, request->bodyStart.size());
        request->bodyStart.append(data, std::min(bytes, room));
        return bytes; // the rest is read and dropped
    }

    // Appends the fields as name=value pairs with both sides percent-encoded: a=1 and b="x y"
    // become a=1&b=x%20y. False means an escape failed, and out may then hold a partial form.
    static bool encodeForm(CURL* easy, std::span<const FormField> fields, std::string& out) {
        for (const FormField& field : fields) {
            const CurlText name(
                curl_easy_escape(easy, field.name.data(), static_cast<int>(field.name.size())));
            const CurlText value(
                curl_easy_escape(easy, field.value.data(), static_cast<int>(field.value.size())));
            if (!name || !value) return false;
            if (!out.empty()) out.push_back('&');
            out.append(name.get());
            out.push_back('=');
            out.append(value.get());
        }
        return true;
    }
};

HttpClient::HttpClient(Log& log) : HttpClient(log, Options{}) {}
HttpClient::HttpClient(Log& log, Options options) : impl_(std::make_unique<Impl>(log, options)) {}
HttpClient::~HttpClient() = default;

// Returns accepted with an id, or refused with a reason. A refusal never calls the completion, so
// the caller must handle it from the return value. The URL, in-flight limit and field sizes are
// checked before start(), so these refusals do not initialise the transfer machinery.
HttpClient::Submitted HttpClient::postForm(std::string_view url, std::span<const FormField> fields,
                                           Completion done) {
    Impl& d = *impl_;
    ParsedUrl parsed = parseUploadUrl(url);
    if (!parsed.check.allowed) {
        d.log.error("HTTP: " + parsed.check.reason);
        return {false, 0, parsed.check.reason};
    }
    if (d.requests.size() >= d.options.maxInFlight) {
        return {false, 0, "already " + std::to_string(d.requests.size()) + " request(s) in flight"};
    }
    for (const FormField& field : fields) {
        // curl_easy_escape takes an int length.
        if (field.name.size() > 0x3FFFFFFF || field.value.size() > 0x3FFFFFFF)
            return {false, 0, "form field too large"};
    }
    if (!d.start()) return {false, 0, "the HTTP client could not be initialised (is libcurl installed?)"};

    auto request = std::make_unique<Impl::Request>();
    request->easy.reset(curl_easy_init());
    CURL* easy = request->easy.get();
    if (!easy) return {false, 0, "cannot create a transfer"};
    if (!Impl::encodeForm(easy, fields, request->body)) return {false, 0, "cannot encode the form"};
    // Ids start at 1, which leaves 0 for refused submissions.
    request->id = d.nextId++;
    request->url = std::move(parsed.url);
    request->keepBodyBytes = d.options.keepBodyBytes;
    request->done = std::move(done);
    // Without this, curl sends "Expect: 100-continue" for large bodies and waits for a reply
    // that some servers never give.
    request->headers.reset(curl_slist_append(nullptr, "Expect:"));

    curl_easy_setopt(easy, CURLOPT_CURLU, request->url.get());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body.size()));
    // Curl does not copy this buffer, so the body must stay unchanged until the transfer is over.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->body.data());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::receive);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorText);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(d.options.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(d.options.totalTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Following a redirect could send the form to a host that uploadUrlRule never saw.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy from the environment must not see, or break, traffic that never leaves the machine.
    if (parsed.loopback) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");

    // Until this succeeds the local unique_ptr is the only owner, so an early return frees the
    // whole request.
    if (curl_multi_add_handle(d.multi, easy) != CURLM_OK) return {false, 0, "cannot start the transfer"};
    const std::uint64_t id = request->id;
    d.requests.push_back(std::move(request));
    return {true, id, {}};
}

// Advances the transfers without waiting, then collects those that ended. With no requests it
// returns at once, which also covers a multi handle that was never created. Results gather in a
// local list, so a completion may post or cancel without disturbing the loop over the requests.
void HttpClient::poll() {
    Impl& d = *impl_;
    if (d.requests.empty()) return;
    int running = 0;
    curl_multi_perform(d.multi, &running);

    struct Finished {
        Completion done;
        HttpResult result;
    };
    std::vector<Finished> finished;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(d.multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        // Read now because the message is no longer valid once its handle is removed from the
        // multi handle.
        const CURLcode code = message->data.result;
        const auto it = std::find_if(d.requests.begin(), d.requests.end(),
                                     [&](const auto& r) { return r->easy.get() == easy; });
        if (it == d.requests.end()) continue;
        Impl::Request& request = **it;

        HttpResult result;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
        result.bodyStart = std::move(request.bodyStart);
        // curl reads both forms of Retry-After (seconds, or a date, given as seconds from now).
        curl_off_t retryAfter = 0;
        if (curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0)
            result.retryAfterSeconds = static_cast<long>(std::min<curl_off_t>(retryAfter, 0x7FFFFFFF));
        result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        // The curl code comes before the status: a response that began with 200 but broke off or
        // timed out is still an error.
        if (code != CURLE_OK) {
            result.error = request.errorText[0] != '\0' ? request.errorText : curl_easy_strerror(code);
        } else if (result.status < 200 || result.status > 299) {
            // Only 2xx means the request was done; a redirect is not followed, so nothing arrived.
            result.error = "HTTP status " + std::to_string(result.status);
            if (result.status >= 300 && result.status <= 399) result.error += " (redirects are not followed)";
        } else {
            result.ok = true;
        }
        // The completion and result are moved out first, since the erase below destroys the
        // request.
        finished.push_back({std::move(request.done), std::move(result)});
        curl_multi_remove_handle(d.multi, easy);
        d.requests.erase(it);
    }
    // Completions run after the bookkeeping, so that one that posts again sees a free slot.
    for (auto& f : finished) {
        if (f.done) f.done(f.result);
    }
}

// Polls until no request is left or the limit passes; a limit of zero returns without polling.
// Waits are cut into slices of at most 50 ms, so a quiet 120 ms wait takes about 50, 50 and 20,
// and curl wakes earlier on network activity. Requests unfinished at the deadline stay in flight.
void HttpClient::pollFor(std::chrono::milliseconds limit) {
    Impl& d = *impl_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!d.requests.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        curl_multi_poll(d.multi, nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 50)),
                        nullptr);
        poll();
    }
}

std::size_t HttpClient::inFlight() const {
    return impl_->requests.size();
}

void HttpClient::cancelAll() {
    impl_->dropAll();
}

} // namespace sb
