#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace sb {

// Calendar clock for day-based rules (install day, retention days). Real by default; tests and
// the headless runner can pin it to a fixed instant and time zone.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint nowUtc() const;
    std::int64_t nowUnixMillis() const;
    // Offset of local time from UTC, in minutes, at the current instant.
    int localOffsetMinutes() const;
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
    std::optional<int> fixedOffset_;
};

} // namespace sb
