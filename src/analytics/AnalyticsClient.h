#pragma once

// The analytics client of one engine: one object per job, each with its own data, and what ties
// them together. Not part of the client's interface (Analytics.h): include it only from
// src/analytics, and from benchmarks that look inside.

#include "analytics/Analytics.h"
#include "analytics/AppLogForwarder.h"
#include "analytics/AttributionForwarder.h"
#include "analytics/Diagnostics.h"
#include "analytics/EventRecorder.h"
#include "analytics/EventStore.h"
#include "analytics/EventUploader.h"
#include "analytics/UserPropertyStore.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sb {
class EngineContext;
}

namespace sb::client {

class AnalyticsClient {
public:
    AnalyticsClient() = default;
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    // The client of `engine`, made at its first use.
    static AnalyticsClient& of(EngineContext& engine);
    // The client of the engine in use: the entry point of the class-wide facade, whose callers
    // hold no engine. Everything below it is handed the engine.
    static AnalyticsClient& current();

    EngineContext& engine() const { return *engine_; }
    // The settings in force: those Init was given, else the builder's.
    Settings& settings() { return settings_ ? *settings_ : builder.settings; }
    void useSettings(Settings& settings);

    // Writes an event (EventRecorder) and appends it to the event log (EventStore).
    void logEvent(std::string_view eventName, const ValueMap& callerParameters,
                  std::initializer_list<Extra> extras = {}, Keys keys = Keys::FromClient);
    // Sets up and loads the event log of the data folder, the refused-event file beside it, and
    // the sync of the log's changes at the end of every frame.
    void openEventLog();
    // A user property changed: it is saved, and the next event carries it.
    void setUserProperty(std::string_view key, TypedValue value);

    AnalyticsBuilder builder;
    Analytics* instance = nullptr;
    std::filesystem::path dataDir;
    Diagnostics diagnostics;
    UserPropertyStore userProperties;
    EventRecorder recorder;
    EventStore store;
    EventUploader uploader{store, diagnostics};
    AppLogForwarder logForwarder;
    AttributionForwarder attribution;
    std::vector<std::function<void(const std::string&)>> advertisingIdListeners;

private:
    EngineContext* engine_ = nullptr;
    Settings* settings_ = nullptr;
};

} // namespace sb::client
