#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

// Kinds of application log lines, in the order the game's log forwarding names them.
enum class LogKind : std::uint8_t { Error, Assert, Warning, Log, Exception };

const char* logKindName(LogKind kind);

struct LogMessage {
    std::string message;
    std::string stackText; // empty where the platform has no stack text
    LogKind kind = LogKind::Log;
};

// The application log. Every line goes to the sinks (stderr, a file) and to the message
// subscribers. Subscribers are called on the main thread, in subscription order; a line written
// from inside a subscriber is queued and delivered after the current one, so a subscriber that
// logs cannot recurse without bound.
class Log {
public:
    using Subscriber = std::function<void(const LogMessage&)>;
    using SubscriptionId = std::uint64_t;

    void info(std::string_view message) { write(LogKind::Log, message); }
    void warning(std::string_view message) { write(LogKind::Warning, message); }
    void error(std::string_view message) { write(LogKind::Error, message); }
    void assertion(std::string_view message) { write(LogKind::Assert, message); }
    void exception(std::string_view message, std::string_view stack = {}) {
        write(LogKind::Exception, message, stack);
    }
    void write(LogKind kind, std::string_view message, std::string_view stack = {});

    SubscriptionId subscribe(Subscriber subscriber);
    void unsubscribe(SubscriptionId id);

    // Sinks see every line as text; used by the executables (stderr, log file) and by tests.
    SubscriptionId addSink(Subscriber sink) { return subscribe(std::move(sink)); }

    // Lines written so far, kept for tests and diagnostics (bounded).
    const std::vector<LogMessage>& recent() const { return recent_; }
    void clearRecent() { recent_.clear(); }
    bool contains(std::string_view text) const;
    std::size_t count(std::string_view text) const;

private:
    struct Entry {
        SubscriptionId id;
        Subscriber fn;
    };
    std::vector<Entry> subscribers_;
    std::vector<LogMessage> pending_;
    std::vector<LogMessage> recent_;
    SubscriptionId nextId_ = 1;
    bool delivering_ = false;
    static constexpr std::size_t kRecentLimit = 4096;
};

} // namespace sb
