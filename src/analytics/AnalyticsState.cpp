#include "analytics/AnalyticsState.h"

#include <random>

namespace sb::client {

std::string newSessionId() {
    std::random_device rd;
    std::uniform_int_distribution<int> hex(0, 15);
    std::string id(32, '0');
    for (char& c : id)
        c = "0123456789abcdef"[hex(rd)];
    return id;
}

// A diagnostic of the client, written when the log level is at or below its threshold.
void diagnostic(LogKind kind, LogLevel threshold, std::string_view message) {
    if (static_cast<int>(activeSettings().logLevel) > static_cast<int>(threshold)) return;
    Engine::current().log().write(kind, std::string(Analytics::DEBUG_PREFIX) + std::string(message));
}

} // namespace sb::client
