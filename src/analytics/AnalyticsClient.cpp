#include "analytics/AnalyticsClient.h"

#include "platform/engine/Engine.h"

#include <algorithm>

namespace sb::client {

namespace {
// At the end of every frame the changes of the event log reach the disk: one write and one
// data sync when something was recorded, nothing otherwise.
class EventLogFrameEnd : public EngineSystem {
public:
    explicit EventLogFrameEnd(EventStore& store) : store_(store) {}
    void endOfFrame() override {
        store_.with([](EventLogStore& log) { log.endFrame(); });
    }

private:
    EventStore& store_;
};
} // namespace

AnalyticsClient& AnalyticsClient::of(EngineContext& engine) {
    AnalyticsClient& client = engine.classState<AnalyticsClient>();
    if (!client.engine_) {
        client.engine_ = &engine;
        client.diagnostics.attach(engine.log());
        client.diagnostics.follow(client.builder.settings);
    }
    return client;
}

AnalyticsClient& AnalyticsClient::current() {
    return of(Engine::current());
}

void AnalyticsClient::useSettings(Settings& settings) {
    settings_ = &settings;
    diagnostics.follow(settings);
}

void AnalyticsClient::logEvent(std::string_view eventName, const ValueMap& callerParameters,
                               std::initializer_list<Extra> extras, Keys keys) {
    Settings& active = settings();
    // Read often (every event), and a few milliseconds do not matter to an event's time: the
    // coarse clock.
    const EventRecorder::Sources sources{active,
                                         userProperties,
                                         engine_->settings(),
                                         diagnostics,
                                         engine_->clock().nowUnixMillisCoarse(),
                                         instance != nullptr};
    const std::string_view written = recorder.write(eventName, callerParameters, extras, keys, sources);
    if (active.logLevel == LogLevel::DEBUG) diagnostics(LogKind::Log, LogLevel::DEBUG, written);
    store.with([&](EventLogStore& log) {
        // The text goes into the memory of an event the endpoint has taken, when there is one.
        std::string text = log.spareText();
        text.assign(written);
        log.record(std::move(text));
    });
}

void AnalyticsClient::setUserProperty(std::string_view key, TypedValue value) {
    userProperties.set(key, std::move(value));
    userProperties.save(diagnostics);
}

} // namespace sb::client

namespace sb::client {

void AnalyticsClient::openEventLog() {
    const std::size_t maxFileBytes = store.with([this](EventLogStore& log) {
        const Diagnostics& d = diagnostics;
        log.setDiagnostics({
            [&d](const std::string& m) { d(LogKind::Error, LogLevel::FATAL, m); },
            [&d](const std::string& m) { d(LogKind::Log, LogLevel::DEBUG, m); },
            [&d](const std::string& m) { d(LogKind::Warning, LogLevel::FATAL, m); },
        });
        log.setLimits(EventLogStore::platformLimits());
        log.load(dataDir);
        return log.limits().maxFileBytes;
    });
    // Refused events set aside: a small share of what the platform lets the log take.
    uploader.openRefused(dataDir, std::min<std::size_t>(std::size_t{256} << 10, maxFileBytes / 4));
    if (!engine_->system<EventLogFrameEnd>()) engine_->addSystem(std::make_unique<EventLogFrameEnd>(store));
}

} // namespace sb::client
