#pragma once

#include "analytics/RefusedEventFile.h"
#include "analytics/UploadPacer.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sb {
class EngineContext;
struct Settings;
} // namespace sb

namespace sb::client {

class Diagnostics;
class EventStore;

// Sends the event log to the collection endpoint in capped batches, one request at a time, and
// keeps what the answers teach: the batch caps and time-out (UploadPacer), the push interval, a
// Retry-After, and the events the endpoint refuses for good (set aside in RefusedEventFile).
class EventUploader {
public:
    EventUploader(EventStore& store, const Diagnostics& diagnostics);
    EventUploader(const EventUploader&) = delete;
    EventUploader& operator=(const EventUploader&) = delete;

    // The endpoint base URL ("" switches uploads off); without it, the SANDBAG_ANALYTICS_ENDPOINT
    // variable or the content record "AnalyticsDeployment".
    void setEndpointBase(std::string base);
    void setTimeout(std::chrono::milliseconds timeout);
    // The refused-event file of the data folder, with the most it may hold.
    void openRefused(const std::filesystem::path& dataDir, std::size_t maxBytes);
    // The push interval that a success brings back.
    void setInitialPushInterval(float seconds) { initialPushInterval_ = seconds; }

    // Once per frame: delivers answers, and starts the next request when one is due.
    void frame(EngineContext& engine, Settings& settings);
    // At quit: a request in flight gets a moment of real time to finish.
    void finishForQuit(std::chrono::milliseconds grace);
    void cancel();

    bool requestRunning() const { return requestRunning_; }

private:
    const std::string& uploadUrl(EngineContext& engine);
    void request(EngineContext& engine, Settings& settings);
    void done(const HttpResult& result, EngineContext& engine, Settings& settings);

    EventStore& store_;
    const Diagnostics& diagnostics_;

    std::optional<std::string> endpointBase_; // set by the deployment; empty text: no upload
    bool endpointChecked_ = false;
    std::string uploadUrl_;
    std::unique_ptr<HttpClient> http_;
    std::chrono::milliseconds httpTimeout_{0}; // the time-out `http_` was made with
    std::chrono::milliseconds uploadTimeout_{60'000};
    UploadPacer pacer_;
    RefusedEventFile refused_;
    bool refusedFullReported_ = false;

    bool requestRunning_ = false;
    std::int64_t requestEndedFrame_ = -1; // the frame in which the last request ended
    std::chrono::steady_clock::time_point requestStarted_;
    std::size_t requestBodyBytes_ = 0;
    bool requestLeftEvents_ = false; // the batch was capped: events waited behind it
    // The next attempt starts on the next frame, whatever the interval: a backlog drains, a
    // refused batch is split.
    bool sendAtOnce_ = false;
    // No attempt before this moment (a Retry-After of the endpoint).
    std::chrono::steady_clock::time_point retryNotBefore_{};
    float lastPush_ = 0.f;
    float initialPushInterval_ = 3.f;
};

} // namespace sb::client
