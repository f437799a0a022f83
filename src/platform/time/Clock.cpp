/*
 * Turns the system clock, or a pinned instant and offset, into milliseconds, local offsets and
 * local day numbers, and parses text that names an instant. Readings start from nowUtc, except
 * that the coarse one asks the kernel directly while no instant is pinned. Instant and offset are
 * pinned independently, so a fixed instant still takes its offset from the system's time zone
 * unless that is fixed too.
 */
#include "platform/time/Clock.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace sb {

Clock::TimePoint Clock::nowUtc() const {
    if (fixedNow_) return *fixedNow_;
    return std::chrono::system_clock::now();
}

std::int64_t Clock::nowUnixMillis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(nowUtc().time_since_epoch()).count();
}

std::int64_t Clock::nowUnixMillisCoarse() const {
#if defined(CLOCK_REALTIME_COARSE)
    if (!fixedNow_) {
        // A negative value means not yet probed; the first unpinned read settles it to 0 or 1 for
        // this object. A 4 ms tick passes, a 10 ms tick falls through to the exact read.
        if (coarseUsable_ < 0) {
            timespec resolution{};
            coarseUsable_ = clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 && resolution.tv_sec == 0 &&
                            resolution.tv_nsec <= 4'000'000;
        }
        timespec now{};
        if (coarseUsable_ && clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0)
            return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }
#endif
    return nowUnixMillis();
}

int Clock::localOffsetMinutes() const {
    return offsetMinutesAt(nowUtc());
}

int Clock::offsetMinutesAt(TimePoint at) const {
    if (fixedOffset_) return *fixedOffset_;
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

Clock::Parsed Clock::parseInstant(std::string_view text) {
    Parsed p;
    const std::string s(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    char z = 0;
    int used = 0;
    // The %n is not counted among the 7 conversions; comparing it with the length rejects text
    // after the Z. Second 60 is accepted and timegm carries it over, so 23:59:60 becomes 00:00:00
    // of the next day.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &y, &mo, &d, &h, &mi, &sec, &z, &used) == 7 &&
        z == 'Z' && static_cast<std::size_t>(used) == s.size() && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 &&
        h <= 23 && mi <= 59 && sec <= 60) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = sec;
        p.instant = std::chrono::system_clock::from_time_t(timegm(&tm));
        return p;
    }
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
    if (!s.empty() && ec == std::errc() && end == s.data() + s.size() && seconds >= 0 &&
        seconds < 253402300800LL) {
        p.instant = TimePoint(std::chrono::seconds(seconds));
        return p;
    }
    p.error = "'" + s + "' is neither a UTC instant like 2026-10-23T00:30:00Z nor seconds since 1970";
    return p;
}

// The offset is added before dividing: 23:30 UTC on day 0 with offset 120 gives 84600 + 7200 =
// 91800 seconds, which is day 1. One second before 1970 gives -1, not 0.
std::int64_t Clock::localDayNumber(TimePoint t, int offsetMinutes) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count() +
                      static_cast<std::int64_t>(offsetMinutes) * 60;
    // Floor division so instants before 1970 land on the right day.
    return secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
}

std::int64_t Clock::localDayNumber() const {
    return localDayNumber(nowUtc(), localOffsetMinutes());
}

// Advancing an unpinned clock pins it at the current instant first, so from then on it moves only
// when told to.
void Clock::advance(std::chrono::milliseconds d) {
    if (!fixedNow_) fixedNow_ = std::chrono::system_clock::now();
    *fixedNow_ += d;
}

} // namespace sb
