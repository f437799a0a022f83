/*
 * Writes prefixed lines to an attached log, filtered by log level.
 */
#include "analytics/Diagnostics.h"

#include "analytics/Analytics.h"

#include <string>

namespace sb::client {

bool Diagnostics::enabled(LogLevel threshold) const {
    // Until follow() supplies settings, the level counts as WARNING, so a WARNING threshold
    // passes.
    const LogLevel level = settings_ ? settings_->logLevel : LogLevel::WARNING;
    return static_cast<int>(level) <= static_cast<int>(threshold);
}

void Diagnostics::operator()(LogKind kind, LogLevel threshold, std::string_view message) const {
    if (enabled(threshold)) always(kind, message);
}

void Diagnostics::always(LogKind kind, std::string_view message) const {
    // Without an attached log the line is dropped.
    if (log_) log_->write(kind, std::string(Analytics::DEBUG_PREFIX) + std::string(message));
}

} // namespace sb::client
