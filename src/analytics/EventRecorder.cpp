#include "analytics/EventRecorder.h"

#include "analytics/AnalyticsState.h"
#include "platform/device/DeviceFacts.h"

#include <algorithm>
#include <cstring>

namespace sb::client {

namespace {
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

// The caller's parameters without reserved keys, each refused key reported once. No copy is
// made when none is refused, which is the usual case.
const ValueMap& removeReservedKeys(const AnalyticsState& st, const ValueMap& parameters, ValueMap& storage);

} // namespace

bool isReservedKey(const AnalyticsState& st, std::string_view key) {
    const char* reason = reservedReason(st, key);
    if (!reason) return false;
    diagnostic(LogKind::Error, LogLevel::ERROR, "PROHIBITED ANALYTICS KEY: " + std::string(key) + reason);
    return true;
}

namespace {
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
} // namespace

const ValueMap& removeReservedKeys(const ValueMap& parameters, ValueMap& storage) {
    return removeReservedKeys(state(), parameters, storage);
}

namespace {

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

std::uint64_t keyBit(std::string_view key) {
    if (key.empty()) return 1;
    const unsigned h = static_cast<unsigned>(key.size()) * 7u + static_cast<unsigned char>(key.front()) * 3u +
                       static_cast<unsigned char>(key.back());
    return std::uint64_t{1} << (h & 63u);
}

// A key with bytes above ASCII may be invalid UTF-8 and then be repaired into the same key as
// another: only a whole document merges such keys.
bool mayBeRepaired(std::string_view key) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, key.data() + i, 8);
        high |= w;
    }
    for (; i < key.size(); ++i)
        high |= static_cast<unsigned char>(key[i]);
    return (high & 0x8080808080808080ULL) != 0;
}

// Writes the default parameters, A/B groups and user properties again when one has changed
// since the last event. A/B tests are looked at every event: a test may change in place through
// the builder's vector; its group is worked out again when its name, share, group count or drawn
// number differs from what the last event saw.
void refreshStableMembers(AnalyticsState& st, Settings& settings) {
    // The default parameters other than "type" and "time" are read once per run.
    if (st.defaultParameters.empty()) {
        st.defaultParameters.set("sid", st.sessionId);
        st.defaultParameters.set("app_id", settings.BundleIdentifier.value_or(""));
        st.defaultParameters.set("version", settings.BundleVersion.value_or(""));
        st.defaultParameters.set("os", DeviceFacts::read().os);
        st.defaultParameters.set("os_version", static_cast<std::int32_t>(androidApiLevel()));
        st.defaultParameters.set("udid", settings.DeviceIdentifier.value_or(""));
        st.stableValid = false;
    }
    auto& tests = *settings.ABTests;
    if (st.abKeys.size() != tests.size()) {
        st.abKeys.resize(tests.size());
        st.abGroups.resize(tests.size());
        st.abSeen.assign(tests.size(), {});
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
        AbTestSeen& seen = st.abSeen[i];
        if (seen.valid && seen.percent == t.Percent && seen.groupCount == t.GroupCount &&
            seen.random == t.randomNumberCache && t.randomNumberCache >= 0.f)
            continue;
        const int group = t.GroupID();
        if (group != st.abGroups[i]) st.stableValid = false;
        st.abGroups[i] = group;
        seen = {true, t.Percent, t.GroupCount, t.randomNumberCache};
    }
    if (st.stableValid && st.stableUserVersion == st.userVersion) return;

    st.stable.clear();
    bool repeats = false;
    st.keptKeyBits = keyBit("type") | keyBit("time");
    auto add = [&](std::string_view key, const EventValue& value) {
        repeats = repeats || isHeadKey(key) || st.stable.contains(key);
        st.stable.set(key, value);
        st.keptKeyBits |= keyBit(key);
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

} // namespace

void logEventInternal(std::string_view eventName, const ValueMap& callerParameters,
                      std::initializer_list<Extra> extras, Keys keys) {
    AnalyticsState& st = state();
    ValueMap storage;
    const ValueMap& parameters =
        keys == Keys::FromCaller ? removeReservedKeys(st, callerParameters, storage) : callerParameters;
    if (!st.instance) diagnostic(LogKind::Error, LogLevel::ERROR, "Please initialise Analytics first");
    Settings& settings = activeSettings(st);
    // Read often (every event), and a few milliseconds do not matter to an event's time: the
    // coarse clock.
    const std::int64_t now = Engine::current().clock().nowUnixMillisCoarse();
    refreshStableMembers(st, settings);

    // A parameter that repeats an earlier key replaces that value in its first position, which
    // only a whole document can do; events are rarely like that.
    auto repeatsKept = [&](std::string_view key) {
        return ((st.keptKeyBits & keyBit(key)) != 0 && (isHeadKey(key) || st.stable.contains(key))) ||
               mayBeRepaired(key);
    };
    bool repeats = st.stableRepeatsKey;
    for (const auto& entry : parameters.entries())
        repeats = repeats || repeatsKept(entry.first);
    for (auto e = extras.begin(); e != extras.end() && !repeats; ++e) {
        repeats = repeatsKept(e->key) || parameters.contains(e->key) ||
                  std::any_of(extras.begin(), e, [&](const Extra& x) { return x.key == e->key; });
    }

    std::string slowText;
    std::string_view written;
    if (repeats) {
        slowText = buildEventSlowly(eventName, now, parameters, extras);
        written = slowText;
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
        written = out.finish();
        // In key order, as a single document would report them ("time" has none).
        if (st.keptIssues) {
            reportIssues(st.head);
            reportIssues(st.stable);
        }
        for (const auto& issue : out.issues())
            diagnostic(LogKind::Error, LogLevel::ERROR, EventDocument::describe(issue));
    }
    std::lock_guard<std::recursive_mutex> lock(st.syncLock);
    // The text goes into the memory of an event the endpoint has taken, when there is one.
    std::string text = repeats ? std::move(slowText) : st.eventLog.spareText();
    if (!repeats) text.assign(written);
    if (settings.logLevel == LogLevel::DEBUG) diagnostic(LogKind::Log, LogLevel::DEBUG, text);
    st.eventLog.record(std::move(text));
}

} // namespace sb::client
