#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/net/UploadUrlRule.h"

namespace sb {

class Log;

struct FormField {
    std::string_view name;
    std::string_view value;
};

struct HttpResult {
    bool ok = false;             // a response arrived and its status is 2xx
    long status = 0;             // HTTP status; 0 when no response arrived
    std::string error;           // network or HTTP error text; empty when ok
    std::string bodyStart;       // the first bytes of the response body, for diagnostics
    long retryAfterSeconds = -1; // the answer's Retry-After, in seconds from now; -1 when none
    bool timedOut = false;       // the request's time-out ended it
};

// The upload rule (platform/net/UploadUrlRule.h) applied to the URL as this platform's HTTP
// backend parses it.
UrlCheck checkUploadUrl(std::string_view url);

// HTTP form posts that never block the frame. Requests run inside libcurl's multi interface;
// poll(), called once per frame, moves them on and calls the completions of finished requests.
// Everything happens on the thread that calls postForm() and poll().
class HttpClient {
public:
    struct Options {
        std::chrono::milliseconds connectTimeout{10'000};
        std::chrono::milliseconds totalTimeout{60'000};
        std::size_t maxInFlight = 1;
        std::size_t keepBodyBytes = 512;
    };
    using Completion = std::function<void(const HttpResult&)>;

    struct Submitted {
        bool accepted = false;
        std::uint64_t id = 0;
        std::string error; // why it was not accepted; empty when accepted
    };

    explicit HttpClient(Log& log);
    HttpClient(Log& log, Options options);
    // Abandons requests still in flight; their completions are not called.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts a POST of `fields` as application/x-www-form-urlencoded. An accepted request gets
    // exactly one call of `done`, from a later poll(). A refused one (URL policy, too many in
    // flight, curl failure) gets none: the reason is returned, and a refused URL is also written
    // to the log as an error.
    Submitted postForm(std::string_view url, std::span<const FormField> fields, Completion done);

    // Never waits on the network. Completions may start new requests.
    void poll();
    // Waits on the network until every request has finished or `limit` of real time has passed
    // (quitting: a request in flight gets a moment to finish).
    void pollFor(std::chrono::milliseconds limit);

    std::size_t inFlight() const;
    void cancelAll(); // drops every request without calling completions

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sb
