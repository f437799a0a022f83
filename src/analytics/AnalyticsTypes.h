#pragma once

#include <cstdint>

namespace sb {

// Threshold of the client's own diagnostics.
enum class LogLevel : std::int32_t { DEBUG = 0, WARNING = 1, ERROR = 2, FATAL = 3 };
enum class AdType : std::int32_t { INTERSTITIAL = 0, REWARDED = 1, BANNER = 2 };

const char* enumName(LogLevel level);
const char* enumName(AdType type);

} // namespace sb
