#include "platform/time/Clock.h"

#include <ctime>

namespace sb {

Clock::TimePoint Clock::nowUtc() const {
    if (fixedNow_) return *fixedNow_;
    return std::chrono::system_clock::now();
}

std::int64_t Clock::nowUnixMillis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(nowUtc().time_since_epoch()).count();
}

int Clock::localOffsetMinutes() const {
    if (fixedOffset_) return *fixedOffset_;
    const std::time_t t = std::chrono::system_clock::to_time_t(nowUtc());
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::int64_t Clock::localDayNumber(TimePoint t, int offsetMinutes) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count() +
                      static_cast<std::int64_t>(offsetMinutes) * 60;
    // Floor division so instants before 1970 land on the right day.
    return secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
}

std::int64_t Clock::localDayNumber() const {
    return localDayNumber(nowUtc(), localOffsetMinutes());
}

void Clock::advance(std::chrono::milliseconds d) {
    if (!fixedNow_) fixedNow_ = std::chrono::system_clock::now();
    *fixedNow_ += d;
}

} // namespace sb
