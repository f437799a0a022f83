#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class EngineContext;
class StoredSettings;

// Milestone counters of ad activity, kept in stored settings across runs. Every step counts,
// even with no milestone list; a count that is in the list names an attribution event.

// Steps the counter under `key` and stores it at once. Returns prefix + count when `counts`
// holds the new count.
std::optional<std::string> stepCounter(StoredSettings& prefs, std::string_view key, std::string_view prefix,
                                       const std::vector<int>* counts);

// The same on the engine's settings, sending the milestone to attribution library B.
void stepAdCounter(EngineContext& engine, std::string_view key, std::string_view prefix,
                   const std::vector<int>* counts);

} // namespace sb
