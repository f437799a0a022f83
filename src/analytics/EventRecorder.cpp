#include "analytics/EventRecorder.h"

#include "analytics/Analytics.h"
#include "analytics/Diagnostics.h"
#include "analytics/UserPropertyStore.h"
#include "platform/device/DeviceFacts.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace sb::client {

std::string EventRecorder::newSessionId() {
    std::random_device rd;
    std::uniform_int_distribution<int> hex(0, 15);
    std::string id(32, '0');
    for (char& c : id)
        c = "0123456789abcdef"[hex(rd)];
    return id;
}

int EventRecorder::androidApiLevel() {
    if (androidVersion_ <= 0) androidVersion_ = DeviceFacts::read().androidApiLevel;
    return androidVersion_;
}

// The reason a caller-supplied key is refused, or null. Asked for every parameter of every event.
[[gnu::always_inline]] inline const char* EventRecorder::reservedReason(std::string_view key) const {
    for (const auto& r : reservedKeywords_) {
        if (r == key) return ", RESERVED FOR SYSTEM USAGE";
    }
    if (key.starts_with("ab_")) return ", RESERVED FOR AB TESTS";
    return nullptr;
}

bool EventRecorder::isReservedKey(std::string_view key, const Diagnostics& diagnostics) const {
    const char* reason = reservedReason(key);
    if (!reason) return false;
    diagnostics(LogKind::Error, LogLevel::ERROR, "PROHIBITED ANALYTICS KEY: " + std::string(key) + reason);
    return true;
}

// No copy is made when no key is refused, which is the usual case.
const ValueMap& EventRecorder::removeReservedKeys(const ValueMap& parameters, ValueMap& storage,
                                                  const Diagnostics& diagnostics) const {
    bool refused = false;
    for (const auto& [k, v] : parameters)
        refused = refused || reservedReason(k) != nullptr;
    if (!refused) return parameters;
    storage.clear();
    for (const auto& [k, v] : parameters) {
        if (!isReservedKey(k, diagnostics)) storage.set(k, v);
    }
    return storage;
}

namespace {

void reportIssues(const std::vector<EventDocument::Issue>& issues, const Diagnostics& diagnostics) {
    for (const auto& issue : issues)
        diagnostics(LogKind::Error, LogLevel::ERROR, EventDocument::describe(issue));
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

} // namespace

std::string EventRecorder::innerJson(const EventMembers& members) {
    keptText_.start();
    members.writeTo(keptText_);
    const std::string_view json = keptText_.finish();
    return std::string(json.substr(1, json.size() - 2));
}

// The whole event gathered key by key: used when a later source repeats an earlier key, so the
// replaced value must keep the first position.
std::string_view EventRecorder::writeWhole(std::string_view eventName, const ValueMap& parameters,
                                           std::initializer_list<Extra> extras, const Sources& sources) {
    EventMembers& doc = whole_;
    doc.clear();
    doc.set("type", EventValue(eventName));
    doc.set("time", EventValue(sources.nowMillis));
    doc.set(defaultParameters_);
    const auto& tests = *sources.settings.ABTests;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        doc.set(abKeys_[i], EventValue(static_cast<std::int32_t>(abGroups_[i])));
    }
    doc.set(sources.userProperties.values());
    doc.set(parameters);
    for (const Extra& e : extras)
        doc.set(e.key, e.value);
    reportIssues(doc.issues(), sources.diagnostics);
    text_.start();
    doc.writeTo(text_);
    return text_.finish();
}

// Writes the default parameters, A/B groups and user properties again when one has changed
// since the last event. A/B tests are looked at every event: a test may change in place through
// the builder's vector; its group is worked out again when its name, share, group count or drawn
// number differs from what the last event saw.
void EventRecorder::refreshStableMembers(const Sources& sources) {
    Settings& settings = sources.settings;
    // The default parameters other than "type" and "time" are read once per run.
    if (defaultParameters_.empty()) {
        defaultParameters_.set("sid", sessionId_);
        defaultParameters_.set("app_id", settings.BundleIdentifier.value_or(""));
        defaultParameters_.set("version", settings.BundleVersion.value_or(""));
        defaultParameters_.set("os", DeviceFacts::read().os);
        defaultParameters_.set("os_version", static_cast<std::int32_t>(androidApiLevel()));
        defaultParameters_.set("udid", settings.DeviceIdentifier.value_or(""));
        stableValid_ = false;
    }
    auto& tests = *settings.ABTests;
    if (abKeys_.size() != tests.size()) {
        abKeys_.resize(tests.size());
        abGroups_.resize(tests.size());
        abSeen_.assign(tests.size(), {});
        stableValid_ = false;
    }
    for (std::size_t i = 0; i < tests.size(); ++i) {
        ABTest& t = tests[i];
        const std::string& key = abKeys_[i];
        if (key.size() != t.Name.size() + 3 ||
            std::memcmp(key.data() + 3, t.Name.data(), t.Name.size()) != 0) {
            abKeys_[i] = "ab_" + t.Name;
            stableValid_ = false;
        }
        AbTestSeen& seen = abSeen_[i];
        if (seen.valid && seen.percent == t.Percent && seen.groupCount == t.GroupCount &&
            seen.random == t.randomNumberCache && t.randomNumberCache >= 0.f)
            continue;
        const int group = t.GroupID(sources.stored);
        if (group != abGroups_[i]) stableValid_ = false;
        abGroups_[i] = group;
        seen = {true, t.Percent, t.GroupCount, t.randomNumberCache};
    }
    const UserPropertyStore& user = sources.userProperties;
    if (stableValid_ && stableUserVersion_ == user.version()) return;

    stable_.clear();
    bool repeats = false;
    keptKeyBits_ = keyBit("type") | keyBit("time");
    auto add = [&](std::string_view key, const EventValue& value) {
        repeats = repeats || isHeadKey(key) || stable_.contains(key);
        stable_.set(key, value);
        keptKeyBits_ |= keyBit(key);
    };
    for (const auto& [k, v] : defaultParameters_)
        add(k, EventValue(v));
    for (std::size_t i = 0; i < abKeys_.size(); ++i)
        add(abKeys_[i], EventValue(static_cast<std::int32_t>(abGroups_[i])));
    for (const auto& [k, v] : user.values())
        add(k, EventValue(v));
    stableRepeatsKey_ = repeats;
    stableUserVersion_ = user.version();
    stableValid_ = true;
    stableJson_ = innerJson(stable_);
    keptIssues_ = !stable_.issues().empty() || !head_.issues().empty();
}

std::string_view EventRecorder::write(std::string_view eventName, const ValueMap& callerParameters,
                                      std::initializer_list<Extra> extras, Keys keys,
                                      const Sources& sources) {
    ValueMap storage;
    const ValueMap& parameters = keys == Keys::FromCaller
                                     ? removeReservedKeys(callerParameters, storage, sources.diagnostics)
                                     : callerParameters;
    if (!sources.started)
        sources.diagnostics(LogKind::Error, LogLevel::ERROR, "Please initialise Analytics first");
    refreshStableMembers(sources);

    // A parameter that repeats an earlier key replaces that value in its first position, which
    // only a whole document can do; events are rarely like that.
    auto repeatsKept = [&](std::string_view key) {
        return ((keptKeyBits_ & keyBit(key)) != 0 && (isHeadKey(key) || stable_.contains(key))) ||
               mayBeRepaired(key);
    };
    bool repeats = stableRepeatsKey_;
    for (const auto& entry : parameters.entries())
        repeats = repeats || repeatsKept(entry.first);
    for (auto e = extras.begin(); e != extras.end() && !repeats; ++e) {
        repeats = repeatsKept(e->key) || parameters.contains(e->key) ||
                  std::any_of(extras.begin(), e, [&](const Extra& x) { return x.key == e->key; });
    }
    if (repeats) return writeWhole(eventName, parameters, extras, sources);

    if (!headValid_ || headName_ != eventName) {
        head_.clear();
        head_.set("type", EventValue(eventName));
        headJson_ = innerJson(head_);
        headName_ = eventName;
        headValid_ = true;
        keptIssues_ = !stable_.issues().empty() || !head_.issues().empty();
    }
    EventText& out = text_;
    out.start();
    out.members(headJson_);
    out.member("time", EventValue(sources.nowMillis));
    out.members(stableJson_);
    for (const auto& entry : parameters.entries())
        out.member(entry.first, EventValue(entry.second));
    for (const Extra& e : extras)
        out.member(e.key, e.value);
    const std::string_view written = out.finish();
    // In key order, as a single document would report them ("time" has none).
    if (keptIssues_) {
        reportIssues(head_.issues(), sources.diagnostics);
        reportIssues(stable_.issues(), sources.diagnostics);
    }
    reportIssues(out.issues(), sources.diagnostics);
    return written;
}

} // namespace sb::client
