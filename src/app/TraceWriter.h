#pragma once

#include "core/EventParam.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sb {

// One JSON line per bus event: frame, game time, name, and the parameter fields that differ
// from their defaults.
std::string traceLine(std::int64_t frame, double time, std::string_view name, const EventParam& p);

} // namespace sb
