#pragma once

#include "analytics/AnalyticsTypes.h"
#include "platform/log/Log.h"

#include <string_view>

namespace sb {
struct Settings;
}

namespace sb::client {

// The client's own lines in the application log, each with the client's prefix and written when
// the settings' log level is at or below its threshold.
class Diagnostics {
public:
    void attach(Log& log) { log_ = &log; }
    // The settings whose log level applies (they change once, when the client starts).
    void follow(const Settings& settings) { settings_ = &settings; }

    bool enabled(LogLevel threshold) const;
    void operator()(LogKind kind, LogLevel threshold, std::string_view message) const;
    // A line whatever the log level (a refused endpoint, an unvalidated receipt).
    void always(LogKind kind, std::string_view message) const;

private:
    Log* log_ = nullptr;
    const Settings* settings_ = nullptr;
};

} // namespace sb::client
