#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

// Calendar clock for day-based rules (install day, retention days). Real by default; tests and
// the headless runner can pin it to a fixed instant and time zone. A run of the game is pinned
// with the environment: SANDBAG_CLOCK=2026-10-23T00:30:00Z (a UTC instant, or whole seconds since
// 1970) fixes the instant, and the standard TZ variable the time zone (TZ=Europe/Berlin, or a
// rule such as TZ=CET-1CEST,M3.5.0,M10.5.0/3).
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // The instant of a SANDBAG_CLOCK text, or an error text.
    struct Parsed {
        std::optional<TimePoint> instant;
        std::string error;
    };
    static Parsed parseInstant(std::string_view text);

    TimePoint nowUtc() const;
    std::int64_t nowUnixMillis() const;
    // The same instant read from the kernel's tick clock where it ticks every 4 ms or finer (so
    // it is usually up to a tick behind; a tickless kernel may update it later), else as
    // nowUnixMillis. A fifth of the exact read's cost here: for timestamps taken often, where a
    // few milliseconds do not matter. A pinned clock is pinned here too.
    std::int64_t nowUnixMillisCoarse() const;
    // Offset of local time from UTC, in minutes, at the current instant.
    int localOffsetMinutes() const;
    // Offset of local time from UTC, in minutes, in force at `t` (daylight-saving time included).
    int offsetMinutesAt(TimePoint t) const;
    // Days since 1970-01-01 in local time.
    std::int64_t localDayNumber() const;
    static std::int64_t localDayNumber(TimePoint t, int offsetMinutes);

    void setFixedNow(TimePoint t) { fixedNow_ = t; }
    void advance(std::chrono::milliseconds d);
    void clearFixedNow() { fixedNow_.reset(); }
    void setFixedOffsetMinutes(int minutes) { fixedOffset_ = minutes; }
    void clearFixedOffset() { fixedOffset_.reset(); }

private:
    std::optional<TimePoint> fixedNow_;
    mutable signed char coarseUsable_ = -1; // unknown until the first coarse read
    std::optional<int> fixedOffset_;
};

} // namespace sb
