#pragma once

// What the analytics client keeps class-wide (one per engine), shared by the files of the client.
// Not part of the client's interface: include it only from src/analytics.

#include "analytics/Analytics.h"
#include "analytics/EventDocument.h"
#include "analytics/EventLogStore.h"
#include "analytics/LogTokenBucket.h"
#include "analytics/RefusedEventFile.h"
#include "analytics/UploadPacer.h"
#include "platform/engine/Engine.h"
#include "platform/http/HttpClient.h"
#include "publisher/TarnwickSettings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb::client {

// A random 128-bit identifier of this run, as 32 lowercase hexadecimal digits.
std::string newSessionId();

// What the last event saw of an A/B test.
struct AbTestSeen {
    bool valid = false;
    float percent = 0.f;
    int groupCount = 0;
    float random = -1.f;
};

// Everything the client keeps class-wide, per engine.
struct AnalyticsState {
    AnalyticsBuilder builder;
    Analytics* instance = nullptr;
    Settings* settings = nullptr;
    std::shared_ptr<const TarnwickSettings> twSettings;
    ValueMap defaultParameters;
    ValueMap userProperties;
    EventLogStore eventLog;
    std::vector<std::string> reservedKeywords;
    std::string sessionId = newSessionId();
    int androidVersion = -1;
    EventDocument document;
    std::recursive_mutex syncLock;

    // The members that stay the same from one event to the next (default parameters, A/B
    // groups, user properties), kept as JSON and written again only when one of them changes.
    std::uint64_t userVersion = 0; // bumped by every change of userProperties
    std::uint64_t stableUserVersion = ~std::uint64_t{0};
    bool stableValid = false;
    bool stableRepeatsKey = false; // a key among them comes twice, or is "type" or "time"
    // One bit per kept key (and "type" and "time"), from its length and its first and last bytes:
    // a parameter whose bit is clear cannot repeat a kept key, which spares the lookup.
    std::uint64_t keptKeyBits = 0;
    EventDocument stable;
    std::string_view stableJson; // its members, without the braces
    EventDocument head;          // "type" of the last event name, which is usually the same as the one before
    std::string_view headJson;
    std::string headName;
    bool headValid = false;
    bool keptIssues = false; // the kept members left out a value, to be reported with each event
    std::vector<std::string> abKeys;
    std::vector<int> abGroups;
    std::vector<AbTestSeen> abSeen;
    EventText eventText;

    // Persistence and upload.
    std::filesystem::path dataDir;
    std::optional<std::string> endpointBase; // set by the deployment; empty text: no upload
    bool endpointChecked = false;
    std::string uploadUrl;
    std::unique_ptr<HttpClient> http;
    std::chrono::milliseconds httpTimeout{0}; // the time-out `http` was made with
    std::chrono::milliseconds uploadTimeout{60'000};
    // Batch caps and time-outs, from what the last requests met.
    UploadPacer pacer{Analytics::kBatchMaxEvents, Analytics::kBatchMaxBodyBytes};
    RefusedEventFile refused;
    bool refusedFullReported = false;
    std::unique_lock<std::recursive_mutex> requestLock;
    bool isRequestRunning = false;
    std::int64_t requestEndedFrame = -1; // the frame in which the last request ended
    // The request in flight.
    std::chrono::steady_clock::time_point requestStarted;
    std::size_t requestBodyBytes = 0;
    bool requestLeftEvents = false; // the batch was capped: events waited behind it
    // The next attempt starts on the next frame, whatever the interval: a backlog drains, a
    // refused batch is split.
    bool sendAtOnce = false;
    // No attempt before this moment (a Retry-After of the endpoint).
    std::chrono::steady_clock::time_point retryNotBefore{};
    float lastPush = 0.f;
    float initialPushInterval = 3.f;
    std::vector<std::function<void(const std::string&)>> advertisingIdListeners;

    // Application-log forwarding.
    LogTokenBucket logTokens;
    std::optional<Log::SubscriptionId> logSubscription;
};

inline AnalyticsState& state() {
    return Engine::current().classState<AnalyticsState>();
}

inline Settings& activeSettings(AnalyticsState& st) {
    return st.settings ? *st.settings : st.builder.settings;
}
inline Settings& activeSettings() {
    return activeSettings(state());
}

// A diagnostic of the client, written when the log level is at or below its threshold.
void diagnostic(LogKind kind, LogLevel threshold, std::string_view message);

} // namespace sb::client
