// Start-up of the analytics client (Init), start-up events, advertising identifier, retention.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsPersistence.h"
#include "analytics/AnalyticsState.h"
#include "analytics/AttributionGlue.h"
#include "analytics/EventRecorder.h"
#include "core/StoredKeys.h"
#include "platform/attribution/AttributionB.h"
#include "platform/device/DeviceFacts.h"
#include "platform/scene/GameObject.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <locale>

namespace sb {

using namespace client;

AnalyticsBuilder& Analytics::Builder() {
    return state().builder;
}

Analytics* Analytics::instance() {
    return state().instance;
}

void Analytics::Init(Settings& settings) {
    AnalyticsState& st = state();
    if (st.instance) return;
    Engine& engine = Engine::current();
    st.settings = &settings;
    st.twSettings = engine.resources().load<TarnwickSettings>(TarnwickSettings::kResourcePath);
    st.initialPushInterval = settings.PushInterval;
    GameObject& go = engine.world().createObject("TarnwickAnalytics");
    engine.world().dontDestroyOnLoad(go);
    st.instance = &go.addComponent<Analytics>();
    st.dataDir = engine.options().dataDir;
    if (IsKochavaEnabled()) InitKochava();
    if (IsAppsFlyerEnabled()) InitAppsFlyer();
    FixCultureInfo();
    LoadUserProperties();
    if (!settings.InitProperties.empty()) {
        for (const auto& [k, v] : settings.InitProperties)
            st.userProperties.set(k, v);
        ++st.userVersion;
        SaveUserProperties();
    }
    LoadEventLog();
    syncEventLogAtFrameEnd(engine);
    LogInitialEvents();
    // AnalyticsReservedFields declares no constants: the reserved-word list stays empty.
    CollectAdvertisingIdentifier();
    LogRetention();
    if (settings.EnableAppLogHandling) {
        st.logSubscription = engine.log().subscribe(
            [](const LogMessage& m) { HandleApplicationLog(m.message, m.stackText, m.kind); });
    }
}

void Analytics::onDestroy() {
    AnalyticsState& st = state();
    if (st.instance == this) {
        st.instance = nullptr;
        if (st.logSubscription) engine().log().unsubscribe(*st.logSubscription);
        st.logSubscription.reset();
    }
    if (st.http) st.http->cancelAll();
}

void Analytics::FixCultureInfo() {
    // Numbers on the main thread are written with "." whatever the user's language: keep every
    // other facet of the current locale, take the numeric one from the classic locale.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
}

void Analytics::LogInitialEvents() {
    StoredSettings& prefs = Engine::current().settings();
    if (prefs.getInt(StoredKey::InstallLogged, 0) == 0) {
        const DeviceFacts facts = DeviceFacts::read();
        ValueMap p;
        p.set("installer", facts.installer);
        p.set("device_model", facts.deviceModel);
        p.set("operating_system", facts.operatingSystem);
        p.set("graphics_memory", static_cast<std::int32_t>(facts.graphicsMemoryMB));
        p.set("cpu_frequency", static_cast<std::int32_t>(facts.cpuFrequencyMHz));
        p.set("battery_level", facts.batteryLevel);
        logEventInternal("install", p);
        prefs.setInt(StoredKey::InstallLogged, 1);
    }
    logEventInternal("session_start", {});
}

void Analytics::CollectAdvertisingIdentifier() {
    AnalyticsState& st = state();
    // The platform answers later, on the main thread.
    st.instance->startRoutine(st.instance->advertisingIdRoutine());
}

Routine Analytics::advertisingIdRoutine() {
    co_await NextFrame{};
    co_await NextFrame{};
    OnAdvertisingId(advertisingIdentifier(state().dataDir));
}

void Analytics::OnAdvertisingId(const std::string& id) {
    AnalyticsState& st = state();
    if (!id.empty()) {
        const TypedValue* current = st.userProperties.find("idfa");
        const std::string* text = current ? std::get_if<std::string>(current) : nullptr;
        if (!text || *text != id) {
            st.userProperties.set("idfa", id);
            ++st.userVersion;
            SaveUserProperties();
            logEventInternal("idfaCollected", {});
        }
    }
    const auto listeners = st.advertisingIdListeners;
    for (const auto& l : listeners)
        l(id);
}

void Analytics::AddAdvertisingIDReceivedListener(std::function<void(const std::string&)> listener) {
    state().advertisingIdListeners.push_back(std::move(listener));
}

void Analytics::LogRetention() {
    Engine& engine = Engine::current();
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
    if (IsAppsFlyerEnabled()) AttributionB::of(engine).sendEvent("d" + std::to_string(day) + "_retained", {});
    ValueMap p;
    p.set("retention_day", static_cast<std::int32_t>(day));
    logEventInternal("retention", p);
}

} // namespace sb
