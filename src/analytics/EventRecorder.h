#pragma once

// The client's one event writer: every event of every operation is written here.

#include "analytics/EventDocument.h"
#include "platform/serial/TypedValue.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sb {
struct Settings;
class StoredSettings;
} // namespace sb

namespace sb::client {

class Diagnostics;
class UserPropertyStore;

// Whether the parameters come from the game's code, where reserved keys are refused, or from
// the client itself.
enum class Keys : bool { FromClient, FromCaller };

// A parameter that a typed helper adds after the caller's map ("level_id", "level_duration").
struct Extra {
    std::string_view key;
    EventValue value;
};

// What every event carries besides its own parameters, and the writing of its text: "type",
// "time", the default parameters, the A/B groups, the user properties, then the parameters and
// the extras. A later key that repeats an earlier one replaces its value in the first position.
class EventRecorder {
public:
    // What an event is written from, besides its name and parameters.
    struct Sources {
        Settings& settings;
        const UserPropertyStore& userProperties;
        StoredSettings& stored; // the A/B tests' drawn numbers
        const Diagnostics& diagnostics;
        std::int64_t nowMillis;
        bool started; // Init has run (else the event is still recorded, with a reminder)
    };

    // The event's compact JSON text, valid until the next call.
    std::string_view write(std::string_view eventName, const ValueMap& callerParameters,
                           std::initializer_list<Extra> extras, Keys keys, const Sources& sources);

    // A caller-supplied key that is refused (reserved word or "ab_" prefix), reported once.
    bool isReservedKey(std::string_view key, const Diagnostics& diagnostics) const;
    // The caller's parameters without reserved keys, each refused key reported once; `parameters`
    // itself when none is refused.
    const ValueMap& removeReservedKeys(const ValueMap& parameters, ValueMap& storage,
                                       const Diagnostics& diagnostics) const;

    const std::string& sessionId() const { return sessionId_; }

private:
    // What the last event saw of an A/B test.
    struct AbTestSeen {
        bool valid = false;
        float percent = 0.f;
        int groupCount = 0;
        float random = -1.f;
    };

    int androidApiLevel();
    const char* reservedReason(std::string_view key) const;
    void refreshStableMembers(const Sources& sources);
    // The inside of the members' JSON object ("k":v,... without the braces).
    std::string innerJson(const EventMembers& members);
    std::string_view writeWhole(std::string_view eventName, const ValueMap& parameters,
                                std::initializer_list<Extra> extras, const Sources& sources);

    std::vector<std::string> reservedKeywords_; // none declared: the list stays empty
    std::string sessionId_ = newSessionId();
    int androidVersion_ = -1;
    ValueMap defaultParameters_;

    // The members that stay the same from one event to the next (default parameters, A/B groups,
    // user properties), kept as JSON and written again only when one of them changes.
    std::uint64_t stableUserVersion_ = ~std::uint64_t{0};
    bool stableValid_ = false;
    bool stableRepeatsKey_ = false; // a key among them comes twice, or is "type" or "time"
    // One bit per kept key (and "type" and "time"), from its length and its first and last bytes:
    // a parameter whose bit is clear cannot repeat a kept key, which spares the lookup.
    std::uint64_t keptKeyBits_ = 0;
    EventMembers stable_;
    std::string stableJson_; // their members, without the braces
    // "type" of the last event name, which is usually the same as the one before.
    EventMembers head_;
    std::string headJson_;
    std::string headName_;
    bool headValid_ = false;
    bool keptIssues_ = false; // the kept members left out a value, to be reported with each event
    std::vector<std::string> abKeys_;
    std::vector<int> abGroups_;
    std::vector<AbTestSeen> abSeen_;

    EventText text_;     // every event's text, member by member
    EventMembers whole_; // an event that repeats a key, gathered key by key
    EventText keptText_; // the kept members' text

    // A random 128-bit identifier of this run, as 32 lowercase hexadecimal digits.
    static std::string newSessionId();
};

} // namespace sb::client
