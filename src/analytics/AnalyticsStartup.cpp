// Start-up of the analytics client (Init), start-up events, advertising identifier, retention.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsClient.h"
#include "analytics/EventNames.h"
#include "core/StoredKeys.h"
#include "platform/attribution/AttributionB.h"
#include "platform/content/Resources.h"
#include "platform/device/DeviceFacts.h"
#include "platform/engine/Engine.h"
#include "platform/scene/GameObject.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <locale>

namespace sb {

using namespace client;

namespace {

void logInitialEvents(AnalyticsClient& client) {
    StoredSettings& prefs = client.engine().settings();
    if (prefs.getInt(StoredKey::InstallLogged, 0) == 0) {
        const DeviceFacts facts = DeviceFacts::read();
        ValueMap p;
        p.set("installer", facts.installer);
        p.set("device_model", facts.deviceModel);
        p.set("operating_system", facts.operatingSystem);
        p.set("graphics_memory", static_cast<std::int32_t>(facts.graphicsMemoryMB));
        p.set("cpu_frequency", static_cast<std::int32_t>(facts.cpuFrequencyMHz));
        p.set("battery_level", facts.batteryLevel);
        client.logEvent(AnalyticsEventName::Install, p);
        prefs.setInt(StoredKey::InstallLogged, 1);
    }
    client.logEvent(AnalyticsEventName::SessionStart, {});
}

void logRetention(AnalyticsClient& client) {
    EngineContext& engine = client.engine();
    StoredSettings& prefs = engine.settings();
    // The install time stays a 32-bit int under its old key, so that a build of before reads the
    // same value; its bits are an unsigned count of seconds, which lasts until 2106. -1 (the bits
    // of 2106-02-07) means "not stamped yet".
    const int stored = prefs.getInt(StoredKey::InstallTimestamp, -1);
    std::int64_t installSeconds = static_cast<std::uint32_t>(stored);
    if (stored == -1) {
        installSeconds = std::clamp<std::int64_t>(engine.clock().nowUnixMillis() / 1000, 0, 0xFFFFFFFE);
        prefs.setInt(StoredKey::InstallTimestamp,
                     static_cast<int>(static_cast<std::uint32_t>(installSeconds)));
    }
    // The install day in the local time of that moment: across a daylight-saving change today's
    // offset would move it by an hour, and sometimes onto another day.
    const Clock::TimePoint installed{std::chrono::seconds(installSeconds)};
    const auto installDay = Clock::localDayNumber(installed, engine.clock().offsetMinutesAt(installed));
    const std::int64_t day = engine.clock().localDayNumber() - installDay;
    if (day != 1 && day != 3 && day != 7 && day != 14) return;
    if (prefs.getInt(StoredKey::LastCohort, 0) >= day) return;
    prefs.setInt(StoredKey::LastCohort, static_cast<int>(day));
    if (client.attribution.bEnabled())
        AttributionB::of(engine).sendEvent("d" + std::to_string(day) + "_retained", {});
    ValueMap p;
    p.set("retention_day", static_cast<std::int32_t>(day));
    client.logEvent(AnalyticsEventName::Retention, p);
}

} // namespace

AnalyticsBuilder& Analytics::Builder() {
    return AnalyticsClient::current().builder;
}

Analytics* Analytics::instance() {
    return AnalyticsClient::current().instance;
}

void Analytics::Init(Settings& settings) {
    AnalyticsClient& client = AnalyticsClient::current();
    if (client.instance) return;
    EngineContext& engine = client.engine();
    client.useSettings(settings);
    client.attribution.setSettings(
        engine.resources().load<TarnwickSettings>(TarnwickSettings::kResourcePath));
    client.uploader.setInitialPushInterval(settings.PushInterval);
    GameObject& go = engine.world().createObject("TarnwickAnalytics");
    engine.world().dontDestroyOnLoad(go);
    client.instance = &go.addComponent<Analytics>();
    client.dataDir = engine.options().dataDir;
    client.userProperties.setFolder(client.dataDir);
    if (client.attribution.aEnabled()) {
        client.attribution.startA(engine, [](const std::string& data) {
            ValueMap p;
            p.set("data", data);
            LogEvent(AnalyticsEventName::Attribution, p);
        });
    }
    if (client.attribution.bEnabled()) client.attribution.startB(engine);
    FixCultureInfo();
    client.userProperties.load(client.diagnostics);
    if (!settings.InitProperties.empty()) {
        client.userProperties.setAll(settings.InitProperties);
        client.userProperties.save(client.diagnostics);
    }
    client.openEventLog();
    logInitialEvents(client);
    // AnalyticsReservedFields declares no constants: the reserved-word list stays empty.
    // The platform answers with the advertising identifier later, on the main thread.
    client.instance->startRoutine(client.instance->advertisingIdRoutine());
    logRetention(client);
    if (settings.EnableAppLogHandling) {
        client.logForwarder.subscribe(
            engine.log(), [](const LogMessage& m) { HandleApplicationLog(m.message, m.stackText, m.kind); });
    }
}

void Analytics::onDestroy() {
    AnalyticsClient& client = AnalyticsClient::of(engine());
    if (client.instance == this) {
        client.instance = nullptr;
        client.logForwarder.unsubscribe();
    }
    client.uploader.cancel();
}

void Analytics::FixCultureInfo() {
    // Numbers on the main thread are written with "." whatever the user's language: keep every
    // other facet of the current locale, take the numeric one from the classic locale.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
}

Routine Analytics::advertisingIdRoutine() {
    co_await NextFrame{};
    co_await NextFrame{};
    AnalyticsClient& client = AnalyticsClient::of(engine());
    const std::string id = advertisingIdentifier(client.dataDir);
    if (!id.empty()) {
        const TypedValue* current = client.userProperties.values().find("idfa");
        const std::string* text = current ? std::get_if<std::string>(current) : nullptr;
        if (!text || *text != id) {
            client.setUserProperty("idfa", id);
            client.logEvent(AnalyticsEventName::IdfaCollected, {});
        }
    }
    const auto listeners = client.advertisingIdListeners;
    for (const auto& l : listeners)
        l(id);
}

void Analytics::AddAdvertisingIDReceivedListener(std::function<void(const std::string&)> listener) {
    AnalyticsClient::current().advertisingIdListeners.push_back(std::move(listener));
}

} // namespace sb
