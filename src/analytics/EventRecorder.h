#pragma once

// The client's one event writer: every event of every operation is recorded here.

#include "analytics/EventDocument.h"
#include "platform/serial/TypedValue.h"

#include <initializer_list>
#include <string_view>

namespace sb::client {

struct AnalyticsState;

// Whether the parameters come from the game's code, where reserved keys are refused, or from
// the client itself.
enum class Keys : bool { FromClient, FromCaller };

// A parameter that a typed helper adds after the caller's map ("level_id", "level_duration").
struct Extra {
    std::string_view key;
    EventValue value;
};

// Builds the event (default parameters, A/B groups, user properties, the parameters, the
// extras), appends its text to the event log and, at the DEBUG level, writes it to the log.
void logEventInternal(std::string_view eventName, const ValueMap& callerParameters,
                      std::initializer_list<Extra> extras = {}, Keys keys = Keys::FromClient);

// A caller-supplied key that is refused (reserved word or "ab_" prefix), reported once.
bool isReservedKey(const AnalyticsState& st, std::string_view key);
// The caller's parameters without reserved keys, each refused key reported once; `parameters`
// itself when none is refused.
const ValueMap& removeReservedKeys(const ValueMap& parameters, ValueMap& storage);

} // namespace sb::client
