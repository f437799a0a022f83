/*
 * Turns numbers into text in fixed stack buffers, answering NaN, infinities and zero before the
 * general conversion.
 */
#include "platform/ui/NumberFormat.h"

#include "platform/util/Chars.h"

#include <charconv>
#include <cmath>

namespace sb {

std::string formatGeneral(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0.f) return "0"; // also for -0
    char buf[32];
    const auto r = sb::toChars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string formatInt(long long value) {
    // A 64-bit value needs at most 20 characters with its sign, so the buffer always suffices.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

} // namespace sb
