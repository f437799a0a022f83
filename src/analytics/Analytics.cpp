#include "analytics/Analytics.h"

#include "publisher/TarnwickSettings.h"
#include "analytics/ConversionDataReceiver.h"
#include "analytics/EventDocument.h"
#include "analytics/EventLogStore.h"
#include "analytics/LogTokenBucket.h"
#include "platform/attribution/AttributionA.h"
#include "platform/attribution/AttributionB.h"
#include "platform/device/DeviceFacts.h"
#include "platform/engine/Engine.h"
#include "platform/http/HttpClient.h"
#include "platform/scene/GameObject.h"
#include "platform/serial/BinarySerializer.h"
#include "platform/util/Chars.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>
#include <mutex>
#include <random>

namespace sb {

const char* enumName(LogLevel level) {
    switch (level) {
    case LogLevel::DEBUG:
        return "DEBUG";
    case LogLevel::WARNING:
        return "WARNING";
    case LogLevel::ERROR:
        return "ERROR";
    case LogLevel::FATAL:
        return "FATAL";
    }
    return "WARNING";
}

const char* enumName(AdType type) {
    switch (type) {
    case AdType::INTERSTITIAL:
        return "INTERSTITIAL";
    case AdType::REWARDED:
        return "REWARDED";
    case AdType::BANNER:
        return "BANNER";
    }
    return "INTERSTITIAL";
}

namespace {

std::string newSessionId() {
    std::random_device rd;
    std::uniform_int_distribution<int> hex(0, 15);
    std::string id(32, '0');
    for (char& c : id)
        c = "0123456789abcdef"[hex(rd)];
    return id;
}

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
    EventDocument stable;
    std::string_view stableJson; // its members, without the braces
    EventDocument head;          // "type" of the last event name, which is usually the same as the one before
    std::string_view headJson;
    std::string headName;
    bool headValid = false;
    bool keptIssues = false; // the kept members left out a value, to be reported with each event
    std::vector<std::string> abKeys;
    std::vector<int> abGroups;
    EventText eventText;

    // Persistence and upload.
    std::filesystem::path dataDir;
    std::optional<std::string> endpointBase; // set by the deployment; empty text: no upload
    bool endpointChecked = false;
    std::string uploadUrl;
    std::unique_ptr<HttpClient> http;
    std::chrono::milliseconds uploadTimeout{60'000};
    // Batch caps; a "413 Payload Too Large" halves both for the rest of the run.
    std::size_t batchMaxEvents = Analytics::kBatchMaxEvents;
    std::size_t batchMaxBodyBytes = Analytics::kBatchMaxBodyBytes;
    std::unique_lock<std::recursive_mutex> requestLock;
    bool isRequestRunning = false;
    std::int64_t requestEndedFrame = -1; // the frame in which the last request ended
    float lastPush = 0.f;
    float initialPushInterval = 3.f;
    std::vector<std::function<void(const std::string&)>> advertisingIdListeners;

    // Application-log forwarding.
    LogTokenBucket logTokens;
    std::optional<Log::SubscriptionId> logSubscription;
};

AnalyticsState& state() {
    return Engine::current().classState<AnalyticsState>();
}

// At the end of every frame the changes of the event log reach the disk: one write and one
// data sync when something was recorded, nothing otherwise.
class EventLogFrameEnd : public EngineSystem {
public:
    void endOfFrame() override {
        AnalyticsState& st = state();
        std::lock_guard<std::recursive_mutex> lock(st.syncLock);
        st.eventLog.endFrame();
    }
};

Settings& activeSettings(AnalyticsState& st) {
    return st.settings ? *st.settings : st.builder.settings;
}
Settings& activeSettings() {
    return activeSettings(state());
}

// A diagnostic of the client, written when the log level is at or below its threshold.
void diagnostic(LogKind kind, LogLevel threshold, std::string_view message) {
    if (static_cast<int>(activeSettings().logLevel) > static_cast<int>(threshold)) return;
    Engine::current().log().write(kind, std::string(Analytics::DEBUG_PREFIX) + std::string(message));
}

int androidApiLevel() {
    AnalyticsState& st = state();
    if (st.androidVersion <= 0) st.androidVersion = DeviceFacts::read().androidApiLevel;
    return st.androidVersion;
}

// The reason a caller-supplied key is refused, or null. Asked for every parameter of every event.
[[gnu::always_inline]] inline const char* reservedReason(const AnalyticsState& st, std::string_view key) {
    for (const auto& r : st.reservedKeywords) {
        if (r == key) return ", RESERVED FOR SYSTEM USAGE";
    }
    if (key.starts_with("ab_")) return ", RESERVED FOR AB TESTS";
    return nullptr;
}

bool isReservedKey(const AnalyticsState& st, std::string_view key) {
    const char* reason = reservedReason(st, key);
    if (!reason) return false;
    diagnostic(LogKind::Error, LogLevel::ERROR, "PROHIBITED ANALYTICS KEY: " + std::string(key) + reason);
    return true;
}

// The caller's parameters without reserved keys, each refused key reported once. No copy is
// made when none is refused, which is the usual case.
const ValueMap& removeReservedKeys(const AnalyticsState& st, const ValueMap& parameters, ValueMap& storage) {
    bool refused = false;
    for (const auto& [k, v] : parameters)
        refused = refused || reservedReason(st, k) != nullptr;
    if (!refused) return parameters;
    storage.clear();
    for (const auto& [k, v] : parameters) {
        if (!isReservedKey(st, k)) storage.set(k, v);
    }
    return storage;
}
const ValueMap& removeReservedKeys(const ValueMap& parameters, ValueMap& storage) {
    return removeReservedKeys(state(), parameters, storage);
}

// Whether the parameters come from the game's code, where reserved keys are refused, or from
// the client itself.
enum class Keys : bool { FromClient, FromCaller };

// A parameter that a typed helper adds after the caller's map ("level_id", "level_duration").
struct Extra {
    std::string_view key;
    EventValue value;
};

// The inside of a document's JSON object: "k":v,... without the braces.
std::string_view inner(EventDocument& doc) {
    const std::string_view json = doc.json();
    return json.size() >= 2 ? json.substr(1, json.size() - 2) : std::string_view{};
}

void reportIssues(const EventDocument& doc) {
    for (const auto& issue : doc.issues())
        diagnostic(LogKind::Error, LogLevel::ERROR, EventDocument::describe(issue));
}

// The whole event in one document, key by key: used when a later source repeats an earlier
// key, so the replaced value must keep the first position.
std::string buildEventSlowly(std::string_view eventName, std::int64_t now, const ValueMap& parameters,
                             std::initializer_list<Extra> extras) {
    AnalyticsState& st = state();
    EventDocument& doc = st.document;
    doc.clear();
    doc.set("type", EventValue(eventName));
    doc.set("time", EventValue(now));
    doc.set(st.defaultParameters);
    const auto& tests = *activeSettings().ABTests;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        doc.set(st.abKeys[i], EventValue(static_cast<std::int32_t>(st.abGroups[i])));
    }
    doc.set(st.userProperties);
    doc.set(parameters);
    for (const Extra& e : extras)
        doc.set(e.key, e.value);
    reportIssues(doc);
    return doc.toJson();
}

bool isHeadKey(std::string_view key) {
    return key == "type" || key == "time";
}

// A key with bytes above ASCII may be invalid UTF-8 and then be repaired into the same key as
// another: only a whole document merges such keys.
bool mayBeRepaired(std::string_view key) {
    unsigned char high = 0;
    for (const char c : key)
        high |= static_cast<unsigned char>(c);
    return (high & 0x80) != 0;
}

// Writes the default parameters, A/B groups and user properties again when one has changed
// since the last event. A/B groups are read every event: a test may change through the builder.
void refreshStableMembers(AnalyticsState& st, Settings& settings) {
    // The default parameters other than "type" and "time" are read once per run.
    if (st.defaultParameters.empty()) {
        st.defaultParameters.set("sid", st.sessionId);
        st.defaultParameters.set("app_id", settings.BundleIdentifier.value_or(""));
        st.defaultParameters.set("version", settings.BundleVersion.value_or(""));
        st.defaultParameters.set("os", std::string("android"));
        st.defaultParameters.set("os_version", static_cast<std::int32_t>(androidApiLevel()));
        st.defaultParameters.set("udid", settings.DeviceIdentifier.value_or(""));
        st.stableValid = false;
    }
    auto& tests = *settings.ABTests;
    if (st.abKeys.size() != tests.size()) {
        st.abKeys.resize(tests.size());
        st.abGroups.resize(tests.size());
        st.stableValid = false;
    }
    for (std::size_t i = 0; i < tests.size(); ++i) {
        ABTest& t = tests[i];
        const std::string& key = st.abKeys[i];
        if (key.size() != t.Name.size() + 3 ||
            std::memcmp(key.data() + 3, t.Name.data(), t.Name.size()) != 0) {
            st.abKeys[i] = "ab_" + t.Name;
            st.stableValid = false;
        }
        const int group = t.GroupID();
        if (group != st.abGroups[i]) st.stableValid = false;
        st.abGroups[i] = group;
    }
    if (st.stableValid && st.stableUserVersion == st.userVersion) return;

    st.stable.clear();
    bool repeats = false;
    auto add = [&](std::string_view key, const EventValue& value) {
        repeats = repeats || isHeadKey(key) || st.stable.contains(key);
        st.stable.set(key, value);
    };
    for (const auto& [k, v] : st.defaultParameters)
        add(k, EventValue(v));
    for (std::size_t i = 0; i < st.abKeys.size(); ++i)
        add(st.abKeys[i], EventValue(static_cast<std::int32_t>(st.abGroups[i])));
    for (const auto& [k, v] : st.userProperties)
        add(k, EventValue(v));
    st.stableRepeatsKey = repeats;
    st.stableUserVersion = st.userVersion;
    st.stableValid = true;
    st.stableJson = inner(st.stable);
    st.keptIssues = !st.stable.issues().empty() || !st.head.issues().empty();
}

void logEventInternal(std::string_view eventName, const ValueMap& callerParameters,
                      std::initializer_list<Extra> extras = {}, Keys keys = Keys::FromClient) {
    AnalyticsState& st = state();
    ValueMap storage;
    const ValueMap& parameters =
        keys == Keys::FromCaller ? removeReservedKeys(st, callerParameters, storage) : callerParameters;
    if (!st.instance) diagnostic(LogKind::Error, LogLevel::ERROR, "Please initialise Analytics first");
    Settings& settings = activeSettings(st);
    const std::int64_t now = Engine::current().clock().nowUnixMillis();
    refreshStableMembers(st, settings);

    // A parameter that repeats an earlier key replaces that value in its first position, which
    // only a whole document can do; events are rarely like that.
    auto repeatsKept = [&](std::string_view key) {
        return isHeadKey(key) || st.stable.contains(key) || mayBeRepaired(key);
    };
    bool repeats = st.stableRepeatsKey;
    for (const auto& entry : parameters.entries())
        repeats = repeats || repeatsKept(entry.first);
    for (auto e = extras.begin(); e != extras.end() && !repeats; ++e) {
        repeats = repeatsKept(e->key) || parameters.contains(e->key) ||
                  std::any_of(extras.begin(), e, [&](const Extra& x) { return x.key == e->key; });
    }

    std::string text;
    if (repeats) {
        text = buildEventSlowly(eventName, now, parameters, extras);
    } else {
        if (!st.headValid || st.headName != eventName) {
            st.head.clear();
            st.head.set("type", EventValue(eventName));
            st.headJson = inner(st.head);
            st.headName = eventName;
            st.headValid = true;
            st.keptIssues = !st.stable.issues().empty() || !st.head.issues().empty();
        }
        EventText& out = st.eventText;
        out.start();
        out.members(st.headJson);
        out.member("time", EventValue(now));
        out.members(st.stableJson);
        for (const auto& entry : parameters.entries())
            out.member(entry.first, EventValue(entry.second));
        for (const Extra& e : extras)
            out.member(e.key, e.value);
        text = std::string(out.finish());
        // In key order, as a single document would report them ("time" has none).
        if (st.keptIssues) {
            reportIssues(st.head);
            reportIssues(st.stable);
        }
        for (const auto& issue : out.issues())
            diagnostic(LogKind::Error, LogLevel::ERROR, EventDocument::describe(issue));
    }
    if (settings.logLevel == LogLevel::DEBUG) diagnostic(LogKind::Log, LogLevel::DEBUG, text);
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    st.eventLog.record(std::move(text));
}

// The highest level started so far, a milestone for attribution library B.
void stepHighestLevel(std::string_view levelID) {
    StoredSettings& prefs = Engine::current().settings();
    const int highest = prefs.getInt("tw_last_level", 0);
    int level = 0;
    const char* end = levelID.data() + levelID.size();
    auto [p, ec] = std::from_chars(levelID.data(), end, level);
    if (ec != std::errc() || p != end) level = 0;
    if (level >= 1000) level /= 1000;
    if (highest >= level) return;
    prefs.setInt("tw_last_level", level);
    const auto& tw = state().twSettings;
    if (!tw) return;
    for (int v : tw->LevelAchievedCounts) {
        if (v == level) {
            Analytics::LogAppsflyerEvent("level_achieved_" + std::to_string(level));
            break;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A/B tests

namespace {
// The player's number for a test is drawn once per installation from the operating system's
// random source: the engine's generator is seeded the same way on every device. Both ends of
// the closed range 0 to 1 can come out.
float drawInstallationRandom() {
    std::random_device rd;
    std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFF);
    return static_cast<float>(bits(rd)) / static_cast<float>(0xFFFFFF);
}
} // namespace

float ABTest::RandomNumber() {
    if (randomNumberCache < 0.f)
        randomNumberCache = Engine::current().settings().getFloat("abr_" + Name, -1.f);
    if (randomNumberCache < 0.f) {
        randomNumberCache = drawInstallationRandom();
        Engine::current().settings().setFloat("abr_" + Name, randomNumberCache);
    }
    return randomNumberCache;
}

bool ABTest::IsInTest() {
    return RandomNumber() < Percent;
}

int ABTest::GroupID() {
    const float r = RandomNumber();
    if (!(r < Percent)) return 0;
    return static_cast<int>(std::ceil(r / Percent * static_cast<float>(GroupCount)));
}

// ---------------------------------------------------------------------------------------------
// Builder

AnalyticsBuilder& AnalyticsBuilder::SetLogLevel(LogLevel level) {
    settings.logLevel = level;
    return *this;
}

AnalyticsBuilder& AnalyticsBuilder::SetAbTests(std::shared_ptr<std::vector<ABTest>> abTests) {
    settings.ABTests = std::move(abTests);
    return *this;
}

void AnalyticsBuilder::Build() {
    if (!settings.BundleIdentifier) settings.BundleIdentifier = "com.sandbag.game";
    if (!settings.BundleVersion) settings.BundleVersion = "1.0.0";
    if (!settings.DeviceIdentifier) settings.DeviceIdentifier = deviceUniqueIdentifier();
    Analytics::Init(settings);
}

// ---------------------------------------------------------------------------------------------
// Facade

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
    if (!engine.system<EventLogFrameEnd>()) engine.addSystem(std::make_unique<EventLogFrameEnd>());
    LogInitialEvents();
    // AnalyticsReservedFields declares no constants: the reserved-word list stays empty.
    CollectAdvertisingIdentifier();
    LogRetention();
    if (settings.EnableAppLogHandling) {
        st.logSubscription = engine.log().subscribe(
            [](const LogMessage& m) { HandleApplicationLog(m.message, m.stackText, m.kind); });
    }
}

void Analytics::LogEvent(std::string_view eventName, const ValueMap& parameters) {
    logEventInternal(eventName, parameters, {}, Keys::FromCaller);
}
void Analytics::LogEvent(std::string_view eventName) {
    logEventInternal(eventName, {});
}

void Analytics::LogAdDisplayed(AdType adType, std::string_view source) {
    ValueMap p;
    p.set("ad_type", std::string(enumName(adType)));
    p.set("ad_source", std::string(source));
    logEventInternal("ad_displayed", p);
}

void Analytics::LogAdDisplayed(AdType adType, std::string_view source, std::string_view levelID) {
    ValueMap p;
    p.set("ad_type", std::string(enumName(adType)));
    p.set("ad_source", std::string(source));
    p.set("level_id", std::string(levelID));
    logEventInternal("ad_displayed", p);
}

void Analytics::LogLevelStarted(std::string_view levelID) {
    LogLevelStarted(levelID, {});
}
void Analytics::LogLevelStarted(std::string_view levelID, const ValueMap& parameters) {
    stepHighestLevel(levelID);
    logEventInternal("level_start", parameters, {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}

void Analytics::LogLevelSucceeded(std::string_view levelID) {
    LogLevelSucceeded(levelID, ValueMap{});
}
void Analytics::LogLevelSucceeded(std::string_view levelID, const ValueMap& parameters) {
    logEventInternal("level_success", parameters, {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}
void Analytics::LogLevelSucceeded(std::string_view levelID, int seconds) {
    LogLevelSucceeded(levelID, seconds, {});
}
void Analytics::LogLevelSucceeded(std::string_view levelID, int seconds, const ValueMap& parameters) {
    logEventInternal("level_success", parameters,
                     {{"level_id", EventValue(levelID)},
                      {"level_duration", EventValue(static_cast<std::int32_t>(seconds))}},
                     Keys::FromCaller);
}

void Analytics::LogLevelFailed(std::string_view levelID) {
    LogLevelFailed(levelID, ValueMap{});
}
void Analytics::LogLevelFailed(std::string_view levelID, const ValueMap& parameters) {
    logEventInternal("level_failed", parameters, {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}
void Analytics::LogLevelFailed(std::string_view levelID, int seconds) {
    LogLevelFailed(levelID, seconds, {});
}
void Analytics::LogLevelFailed(std::string_view levelID, int seconds, const ValueMap& parameters) {
    logEventInternal("level_failed", parameters,
                     {{"level_id", EventValue(levelID)},
                      {"level_duration", EventValue(static_cast<std::int32_t>(seconds))}},
                     Keys::FromCaller);
}

void Analytics::LogLevelResumed(std::string_view levelID) {
    LogLevelResumed(levelID, {});
}
void Analytics::LogLevelResumed(std::string_view levelID, const ValueMap& parameters) {
    logEventInternal("level_resumed", parameters, {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}

void Analytics::LogScreen(std::string_view screenName) {
    ValueMap p;
    p.set("screen_name", std::string(screenName));
    logEventInternal("screen", p);
}

void Analytics::LogButton(std::string_view screenName, std::string_view buttonName) {
    ValueMap p;
    p.set("screen_name", std::string(screenName));
    p.set("button", std::string(buttonName));
    logEventInternal("button", p);
}

namespace {
ValueMap purchaseParameters(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt) {
    ValueMap p;
    p.set("sku", std::string(sku));
    p.set("price", price);
    p.set("currency", std::string(currency));
    p.set("receipt", std::string(receipt));
    return p;
}
} // namespace

namespace {
// The texts of a purchase, repaired where they are not valid UTF-8: they go to attribution
// library B and into the event, and neither can carry broken text. One line names what was
// repaired.
struct PurchaseTexts {
    std::string sku, currency, receipt, publicKey;
};
PurchaseTexts purchaseTexts(std::string_view sku, std::string_view currency, std::string_view receipt,
                            std::string_view publicKey = {}) {
    PurchaseTexts t;
    std::string broken;
    auto take = [&](std::string& out, std::string_view text, const char* name) {
        if (isValidUtf8(text)) {
            out = std::string(text);
            return;
        }
        out = withValidUtf8(text);
        broken += broken.empty() ? name : std::string(", ") + name;
    };
    take(t.sku, sku, "sku");
    take(t.currency, currency, "currency");
    take(t.receipt, receipt, "receipt");
    take(t.publicKey, publicKey, "publicKeyForAndroid");
    if (!broken.empty()) {
        diagnostic(LogKind::Error, LogLevel::ERROR,
                   "LogPurchase: " + broken + " not valid UTF-8; each invalid byte was replaced by U+FFFD");
    }
    return t;
}
} // namespace

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt) {
    const PurchaseTexts t = purchaseTexts(sku, currency, receipt);
    LogAppsflyerPurchase(t.sku, price, t.currency);
    logEventInternal("purchase", purchaseParameters(t.sku, price, t.currency, t.receipt));
}

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt, const ValueMap& parameters) {
    const PurchaseTexts t = purchaseTexts(sku, currency, receipt);
    LogAppsflyerPurchase(t.sku, price, t.currency);
    ValueMap p = purchaseParameters(t.sku, price, t.currency, t.receipt);
    ValueMap storage;
    for (const auto& [k, v] : removeReservedKeys(parameters, storage))
        p.set(k, v);
    logEventInternal("purchase", p);
}

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt, std::string_view publicKeyForAndroid) {
    const PurchaseTexts t = purchaseTexts(sku, currency, receipt, publicKeyForAndroid);
    ValidateReceipt(t.receipt, price, t.currency, t.publicKey);
    logEventInternal("purchase", purchaseParameters(t.sku, price, t.currency, t.receipt));
}

void Analytics::SetUserID(std::string_view userID) {
    state().userProperties.set("user_id", std::string(userID));
    ++state().userVersion;
    SaveUserProperties();
}

void Analytics::SetUserProperty(std::string_view key, TypedValue value) {
    if (isReservedKey(state(), key)) return;
    state().userProperties.set(key, std::move(value));
    ++state().userVersion;
    SaveUserProperties();
}

int Analytics::GetGroupForABTest(std::string_view abTestName) {
    for (ABTest& t : *activeSettings().ABTests) {
        if (t.Name == abTestName) return t.GroupID();
    }
    diagnostic(LogKind::Error, LogLevel::ERROR, "AB Test not found: " + std::string(abTestName));
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Persistence

namespace {
std::filesystem::path userPropertiesPath() {
    return state().dataDir / Analytics::USER_PROPERTIES_FILE;
}

template <class T>
void reportLoad(const SerialResult<T>& r, const char* what) {
    if (r.status == SerialStatus::NotFound) {
        diagnostic(LogKind::Log, LogLevel::DEBUG, std::string(what) + ": " + r.error);
        return;
    }
    // The reader's message already says where a damaged file was moved.
    diagnostic(LogKind::Error, LogLevel::FATAL, std::string(what) + ": " + r.error);
}
} // namespace

void Analytics::LoadUserProperties() {
    AnalyticsState& st = state();
    if (st.dataDir.empty()) return;
    auto r = readValueMapFile(userPropertiesPath());
    if (r.ok()) {
        st.userProperties = std::move(r.value);
        ++st.userVersion;
    } else {
        st.userProperties.clear();
        ++st.userVersion;
        reportLoad(r, "LoadUserProperties");
    }
}

void Analytics::LoadEventLog() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    st.eventLog.setDiagnostics({
        [](const std::string& m) { diagnostic(LogKind::Error, LogLevel::FATAL, m); },
        [](const std::string& m) { diagnostic(LogKind::Log, LogLevel::DEBUG, m); },
    });
    st.eventLog.load(st.dataDir);
}

void Analytics::SaveUserProperties() {
    AnalyticsState& st = state();
    if (st.dataDir.empty()) return;
    if (auto r = writeValueMapFile(userPropertiesPath(), st.userProperties); !r) {
        diagnostic(LogKind::Error, LogLevel::FATAL, "SaveUserProperties: " + r.error);
    }
}

void Analytics::SaveEventLog() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    st.eventLog.save();
}

// ---------------------------------------------------------------------------------------------
// Upload

void Analytics::SetEndpointBaseUrl(std::string baseUrl) {
    AnalyticsState& st = state();
    st.endpointBase = std::move(baseUrl);
    st.endpointChecked = false;
}

namespace {
// The upload URL, or empty when uploads are off (no endpoint) or refused (reported once).
const std::string& uploadUrl() {
    AnalyticsState& st = state();
    if (st.endpointChecked) return st.uploadUrl;
    st.endpointChecked = true;
    st.uploadUrl.clear();
    std::string base = st.endpointBase.value_or("");
    if (!st.endpointBase) {
        if (const char* env = std::getenv("SANDBAG_ANALYTICS_ENDPOINT")) base = env;
    }
    if (!st.endpointBase && base.empty()) {
        Resources& res = Engine::current().resources();
        if (!res.recordTypeName(AnalyticsDeployment::kResourcePath).empty()) {
            if (auto d = res.load<AnalyticsDeployment>(AnalyticsDeployment::kResourcePath))
                base = d->EndpointBaseUrl;
        }
    }
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty()) return st.uploadUrl;
    std::string url = base + "/eventv" + std::to_string(Analytics::API_VERSION);
    const UrlCheck check = checkUploadUrl(url);
    if (!check.allowed) {
        Engine::current().log().error(std::string(Analytics::DEBUG_PREFIX) +
                                      "upload endpoint refused: " + check.reason);
        return st.uploadUrl;
    }
    st.uploadUrl = std::move(url);
    return st.uploadUrl;
}
} // namespace

void Analytics::onFrame() {
    AnalyticsState& st = state();
    RefillDebugLogTokens();
    if (st.http) st.http->poll();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    const float now = static_cast<float>(Engine::current().time().time);
    // A request that outlasted the interval is followed by the next one on the frame after it ended.
    const bool endedThisFrame = st.requestEndedFrame == Engine::current().time().frameCount;
    if (!st.eventLog.empty() && st.lastPush < now - activeSettings().PushInterval && !st.isRequestRunning &&
        !endedThisFrame) {
        APIRequest();
    }
}

void Analytics::APIRequest() {
    AnalyticsState& st = state();
    const std::string& url = uploadUrl();
    if (url.empty()) return; // no endpoint: events stay in the log and on disk
    Engine& engine = Engine::current();
    st.lastPush = static_cast<float>(engine.time().time);
    st.isRequestRunning = true;
    st.requestLock = std::unique_lock<std::recursive_mutex>(st.syncLock);
    // The oldest events, capped in number and in body size. They stay in the files until the
    // endpoint has accepted them, so taking them writes nothing.
    const std::string batch = buildBatchText(st.eventLog.takeBatch(st.batchMaxEvents, st.batchMaxBodyBytes));
    if (activeSettings().logLevel == LogLevel::DEBUG)
        diagnostic(LogKind::Log, LogLevel::DEBUG, "APIRequest: " + batch);
    if (!st.http) {
        HttpClient::Options options;
        options.totalTimeout = st.uploadTimeout;
        st.http = std::make_unique<HttpClient>(engine.log(), options);
    }
    const FormField fields[] = {{"datas", batch}};
    auto submitted =
        st.http->postForm(url, fields, [](const HttpResult& r) { RequestDone(r.ok, r.status, r.error); });
    if (!submitted.accepted) RequestDone(false, 0, submitted.error);
}

void Analytics::RequestDone(bool ok, long status, const std::string& error) {
    AnalyticsState& st = state();
    Settings& settings = activeSettings();
    if (!ok) {
        diagnostic(LogKind::Error, LogLevel::WARNING, "API ERROR: " + error);
        if (status == 413) {
            // The endpoint takes less than a batch: send half as much from now on.
            const std::size_t sent = st.eventLog.inFlight().size();
            st.batchMaxEvents = std::max<std::size_t>(1, std::min(st.batchMaxEvents, sent) / 2);
            st.batchMaxBodyBytes = std::max<std::size_t>(1, st.batchMaxBodyBytes / 2);
        }
        // Behind what was recorded meanwhile, as the uploader has always done.
        st.eventLog.batchFailed();
        settings.PushInterval += 1.f;
    } else {
        settings.PushInterval = st.initialPushInterval;
        st.eventLog.batchAccepted();
    }
    if (st.requestLock.owns_lock()) st.requestLock.unlock();
    st.requestLock = {};
    st.isRequestRunning = false;
    st.requestEndedFrame = Engine::current().time().frameCount;
}

void Analytics::SetUploadTimeout(std::chrono::milliseconds timeout) {
    AnalyticsState& st = state();
    st.uploadTimeout = timeout;
    st.http.reset();
}

void Analytics::onApplicationPause(bool paused) {
    if (paused) SaveEventLog();
}

void Analytics::onApplicationQuit() {
    AnalyticsState& st = state();
    // A request in flight gets a moment of real time to finish, so that its batch is not sent
    // again by the next run.
    if (st.isRequestRunning && st.http) st.http->pollFor(kQuitGrace);
    SaveEventLog();
}

void Analytics::onDestroy() {
    AnalyticsState& st = state();
    if (st.instance == this) {
        st.instance = nullptr;
        if (st.logSubscription) Engine::current().log().unsubscribe(*st.logSubscription);
        st.logSubscription.reset();
    }
    if (st.http) st.http->cancelAll();
}

// ---------------------------------------------------------------------------------------------
// Start-up

void Analytics::FixCultureInfo() {
    // Numbers on the main thread are written with "." whatever the user's language: keep every
    // other facet of the current locale, take the numeric one from the classic locale.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
}

void Analytics::LogInitialEvents() {
    StoredSettings& prefs = Engine::current().settings();
    if (prefs.getInt("INSTALL_LOGGED", 0) == 0) {
        const DeviceFacts facts = DeviceFacts::read();
        ValueMap p;
        p.set("installer", facts.installer);
        p.set("device_model", facts.deviceModel);
        p.set("operating_system", facts.operatingSystem);
        p.set("graphics_memory", static_cast<std::int32_t>(facts.graphicsMemoryMB));
        p.set("cpu_frequency", static_cast<std::int32_t>(facts.cpuFrequencyMHz));
        p.set("battery_level", facts.batteryLevel);
        logEventInternal("install", p);
        prefs.setInt("INSTALL_LOGGED", 1);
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
    std::int64_t installSeconds = prefs.getInt("tw_install_timestamp", -1);
    if (installSeconds < 0) {
        installSeconds = engine.clock().nowUnixMillis() / 1000;
        prefs.setInt("tw_install_timestamp", static_cast<int>(installSeconds));
    }
    // The install day in the local time of that moment: across a daylight-saving change today's
    // offset would move it by an hour, and sometimes onto another day.
    const Clock::TimePoint installed{std::chrono::seconds(installSeconds)};
    const auto installDay = Clock::localDayNumber(installed, engine.clock().offsetMinutesAt(installed));
    const std::int64_t day = engine.clock().localDayNumber() - installDay;
    if (day != 1 && day != 3 && day != 7 && day != 14) return;
    if (prefs.getInt("tw_last_cohort", 0) >= day) return;
    prefs.setInt("tw_last_cohort", static_cast<int>(day));
    if (IsAppsFlyerEnabled()) AttributionB::of(engine).sendEvent("d" + std::to_string(day) + "_retained", {});
    ValueMap p;
    p.set("retention_day", static_cast<std::int32_t>(day));
    logEventInternal("retention", p);
}

std::vector<std::string> Analytics::EventLogSnapshot() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    return st.eventLog.waiting();
}

const ValueMap& Analytics::UserProperties() {
    return state().userProperties;
}

} // namespace sb

namespace sb {

bool Analytics::IsRequestRunning() {
    return state().isRequestRunning;
}

float Analytics::CurrentPushInterval() {
    return activeSettings().PushInterval;
}

std::vector<std::string> Analytics::TakeEventLog() {
    AnalyticsState& st = state();
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    return st.eventLog.takeAll();
}

} // namespace sb

// ---------------------------------------------------------------------------------------------
// Application-log forwarding

namespace sb {

void Analytics::RefillDebugLogTokens() {
    state().logTokens.refill(Engine::current().time().unscaledDeltaTime);
}

float Analytics::DebugLogTokens() {
    return state().logTokens.tokens();
}

void Analytics::HandleApplicationLog(const std::string& condition, const std::string& stackTrace,
                                     LogKind type) {
    // The client's own lines, including the notice below, never feed back into the log events.
    if (condition.starts_with(DEBUG_PREFIX)) return;
    AnalyticsState& st = state();
    Engine& engine = Engine::current();
    switch (st.logTokens.take(static_cast<float>(engine.time().unscaledTime))) {
    case LogTokenBucket::Outcome::Forward: {
        ValueMap p;
        p.set("log_message", condition);
        p.set("log_stack", stackTrace);
        p.set("log_type", std::string(logKindName(type)));
        logEventInternal("log", p);
        return;
    }
    case LogTokenBucket::Outcome::DropWithNotice:
        engine.log().error(std::string(DEBUG_PREFIX) +
                           "You are logging too much. Last Debug messages for 10 seconds won't be logged to "
                           "Analytics.");
        return;
    case LogTokenBucket::Outcome::Drop:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Attribution

namespace {
const TarnwickSettings* attributionSettings() {
    return state().twSettings.get();
}

// The price as the purchase reports it: shortest text that reads back as the same number,
// always with "." whatever the user's language.
std::string priceText(double price) {
    char buf[64];
    auto [end, ec] = sb::toChars(buf, buf + sizeof buf, price);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}
} // namespace

bool Analytics::IsKochavaEnabled() {
    const TarnwickSettings* tw = attributionSettings();
    return tw && !tw->KochavaAndroidGUID.empty();
}

bool Analytics::IsAppsFlyerEnabled() {
    const TarnwickSettings* tw = attributionSettings();
    return tw && !tw->AppsFlyerSDKKey.empty();
}

void Analytics::InitKochava() {
    AttributionA& a = AttributionA::of(Engine::current());
    a.setAppId(attributionSettings()->KochavaAndroidGUID);
    a.setRetrieveAttribution(true);
    a.setAttributionHandler([](const std::string& data) {
        ValueMap p;
        p.set("data", data);
        LogEvent("attribution", p);
    });
    a.initialize();
}

void Analytics::InitAppsFlyer() {
    Engine& engine = Engine::current();
    // Library B finds its receiver by registered operation names; make sure they are known even
    // where the game's registration did not run (tools, tests).
    if (!engine.registry().find(std::type_index(typeid(ConversionDataReceiver))))
        registerConversionDataReceiver(engine.registry());
    GameObject& go = engine.world().createObject(ConversionDataReceiver::kObjectName);
    go.addComponent<ConversionDataReceiver>();
    engine.world().dontDestroyOnLoad(go);
    const std::string& key = attributionSettings()->AppsFlyerSDKKey;
    AttributionB& b = AttributionB::of(engine);
    b.setDevKey(key);
    b.setIsDebug(true);
    b.initSDK(key, ConversionDataReceiver::kObjectName);
}

void Analytics::LogAppsflyerEvent(std::string_view eventName) {
    if (!IsAppsFlyerEnabled()) return;
    AttributionB::of(Engine::current()).sendEvent(eventName, {});
}

void Analytics::LogAppsflyerPurchase(std::string_view sku, double price, std::string_view currency) {
    if (!IsAppsFlyerEnabled()) return;
    std::string upper(currency);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    AttributionB::of(Engine::current())
        .sendEvent("af_purchase", {{"af_currency", upper},
                                   {"af_revenue", priceText(price)},
                                   {"af_quantity", "1"},
                                   {"af_content_id", std::string(sku)}});
}

void Analytics::ValidateReceipt(std::string_view receipt, double price, std::string_view currency,
                                std::string_view publicKeyForAndroid) {
    // The store's receipt carries the purchase data and its signature as JSON text inside JSON
    // text. A receipt without them is the caller's mistake: say so, still record the purchase.
    auto fail = [](const char* why) {
        Engine::current().log().error(std::string(DEBUG_PREFIX) +
                                      "LogPurchase: receipt not validated: " + why);
    };
    const auto outer = nlohmann::json::parse(receipt, nullptr, false);
    if (outer.is_discarded() || !outer.is_object()) return fail("the receipt is not a JSON object");
    const auto payload = outer.find("Payload");
    if (payload == outer.end() || !payload->is_string()) return fail("the receipt has no \"Payload\" text");
    const auto inner = nlohmann::json::parse(payload->get_ref<const std::string&>(), nullptr, false);
    if (inner.is_discarded() || !inner.is_object()) return fail("the \"Payload\" is not a JSON object");
    const auto json = inner.find("json");
    const auto signature = inner.find("signature");
    if (json == inner.end() || !json->is_string() || signature == inner.end() || !signature->is_string())
        return fail("the \"Payload\" lacks the \"json\" or \"signature\" text");
    AttributionB& b = AttributionB::of(Engine::current());
    b.setValidationCallbacks(ConversionDataReceiver::kObjectName, "onInAppBillingSuccess",
                             "onInAppBillingFailure");
    b.validateReceipt(publicKeyForAndroid, json->get_ref<const std::string&>(),
                      signature->get_ref<const std::string&>(), priceText(price), currency, {});
}

void Analytics::LogAdjustAttribution(std::string_view adid, std::string_view network,
                                     std::string_view adgroup, std::string_view campaign,
                                     std::string_view creative, std::string_view clickLabel,
                                     std::string_view trackerName, std::string_view trackerToken) {
    const std::pair<const char*, std::string_view> fields[] = {{"adid", adid},
                                                               {"network", network},
                                                               {"adgroup", adgroup},
                                                               {"campaign", campaign},
                                                               {"creative", creative},
                                                               {"clickLabel", clickLabel},
                                                               {"trackerName", trackerName},
                                                               {"trackerToken", trackerToken}};
    ValueMap p;
    for (const auto& [key, value] : fields) {
        if (!value.empty()) p.set(key, std::string(value));
    }
    logEventInternal("attribution", p);
}

void Analytics::SetHasUserConsent(bool isGranted) {
    Engine& engine = Engine::current();
    if (IsKochavaEnabled()) AttributionA::of(engine).setConsentGranted(isGranted);
    if (IsAppsFlyerEnabled()) AttributionB::of(engine).setDeviceTrackingDisabled(!isGranted);
}

} // namespace sb
