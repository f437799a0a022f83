/*
 * Writes floating-point numbers as text and reads them back. The outer functions choose at compile
 * time between the standard library and the portable namespace. The portable writer finds the
 * fewest digits that read back, keeps them in a Decimal, lays them out as fixed or scientific text
 * and copies the result through put. The portable reader first measures how much of the input is a
 * number, then converts just that stretch.
 */
#include "platform/util/Chars.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sb {

#if !defined(__EMSCRIPTEN__)

// single names the type whose digits are wanted. 0.1f widened to double would print as
// 0.10000000149011612; narrowing it again first gives 0.1.
std::to_chars_result floatToChars(char* first, char* last, double value, bool single) {
    return single ? std::to_chars(first, last, static_cast<float>(value)) : std::to_chars(first, last, value);
}

std::to_chars_result floatToChars(char* first, char* last, double value, bool single,
                                  std::chars_format format) {
    return single ? std::to_chars(first, last, static_cast<float>(value), format)
                  : std::to_chars(first, last, value, format);
}

std::from_chars_result floatFromChars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}

std::from_chars_result floatFromChars(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value);
}

#else

std::to_chars_result floatToChars(char* first, char* last, double value, bool single) {
    return portable::floatToChars(first, last, value, single);
}

std::to_chars_result floatToChars(char* first, char* last, double value, bool single,
                                  std::chars_format format) {
    return portable::floatToChars(first, last, value, single, format);
}

std::from_chars_result floatFromChars(const char* first, const char* last, double& value) {
    return portable::floatFromChars(first, last, value);
}

std::from_chars_result floatFromChars(const char* first, const char* last, float& value) {
    return portable::floatFromChars(first, last, value);
}

#endif

namespace portable {

namespace {

// value = (negative ? -1 : 1) * d.ddd * 10^exponent, with the fewest digits that read back.
struct Decimal {
    bool negative = false;
    // Significant digits without the point: 1234.5 is held as 12345 with exponent 3.
    std::string digits;
    int exponent = 0;
};

// Needs a finite value, which both callers check first. The digits do not end in zero unless the
// value is zero, because one digit fewer would already have matched.
Decimal shortest(double value, bool single) {
    Decimal d;
    char buf[48];
    // Nine significant digits identify any float and seventeen any double, so the last pass
    // matches at the latest. The format prints one digit before the point, hence precision - 1:
    // 0.25 fails as 2e-01 and stops at 2.5e-01.
    for (int precision = 1; precision <= (single ? 9 : 17); ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
        const bool same = single ? std::strtof(buf, nullptr) == static_cast<float>(value)
                                 : std::strtod(buf, nullptr) == value;
        if (same) break;
    }
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') d.digits.push_back(*p);
    if (*p == 'e') d.exponent = std::atoi(p + 1);
    return d;
}

std::string scientificText(const Decimal& d) {
    std::string s = d.negative ? "-" : "";
    s += d.digits[0];
    if (d.digits.size() > 1) s += "." + d.digits.substr(1);
    const int e = d.exponent < 0 ? -d.exponent : d.exponent;
    s += d.exponent < 0 ? "e-" : "e+";
    // The exponent has at least two digits, as in the standard library's text: 1.5e+07, but
    // 1e-300.
    if (e < 10) s += '0';
    s += std::to_string(e);
    return s;
}

// The exponent places the point: digits 125 with exponent 1 give 12.5, and digit 5 with exponent
// -3 gives 0.005.
std::string fixedText(const Decimal& d, double value) {
    std::string s = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent + 1 > n) {
        // An integer wider than its shortest digits is written exactly, as the standard
        // library does (not the shortest digits padded with zeros).
        char buf[400];
        // The value prints its own sign, so s is not used here. The largest double has 309 digits,
        // which the buffer holds. 1e23 comes out as 99999999999999991611392.
        std::snprintf(buf, sizeof buf, "%.0f", value);
        return buf;
    }
    if (d.exponent >= 0) {
        const int whole = d.exponent + 1;
        s += d.digits.substr(0, static_cast<std::size_t>(std::min(whole, n)));
        for (int i = n; i < whole; ++i)
            s += '0';
        if (n > whole) s += "." + d.digits.substr(static_cast<std::size_t>(whole));
    } else {
        s += "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    }
    return s;
}

// Adds no terminating null. Text that fills the range exactly is accepted; longer text writes
// nothing and returns last with the error.
std::to_chars_result put(char* first, char* last, const std::string& text) {
    if (static_cast<std::ptrdiff_t>(text.size()) > last - first) return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

std::to_chars_result special(char* first, char* last, double value) {
    // The sign of a NaN has to come from signbit, since comparing a NaN with zero is false either
    // way.
    if (std::isnan(value)) return put(first, last, std::signbit(value) ? "-nan" : "nan");
    return put(first, last, value < 0 ? "-inf" : "inf");
}

// The longest prefix in from_chars's grammar: [-] (digits [. digits] [e [+|-] digits] | inf | nan).
std::size_t numberLength(const char* first, const char* last) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    // Checks the remaining length before reading, so it stays inside the range. Setting bit 0x20
    // lowers ASCII letters, so w must be given in lower case.
    auto word = [&](const char* w) {
        const std::size_t n = std::strlen(w);
        if (static_cast<std::size_t>(last - p) < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if ((p[i] | 0x20) != w[i]) return false;
        return true;
    };
    // The long word is tried before inf; otherwise three letters would match and the rest would be
    // left unread.
    if (word("infinity")) return static_cast<std::size_t>(p - first) + 8;
    if (word("inf") || word("nan")) return static_cast<std::size_t>(p - first) + 3;
    const char* digits = p;
    while (p != last && *p >= '0' && *p <= '9')
        ++p;
    if (p != last && *p == '.') {
        ++p;
        while (p != last && *p >= '0' && *p <= '9')
            ++p;
    }
    // At least one digit is needed on either side of the point: 5. and .5 count, while a lone
    // point, a lone minus or empty input gives 0.
    if (p == digits || (p == digits + 1 && *digits == '.')) return 0;
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        const char* expDigits = q;
        while (q != last && *q >= '0' && *q <= '9')
            ++q;
        // The exponent is taken only if it has a digit; 1e+ is read as 1, with the e left for the
        // caller.
        if (q != expDigits) p = q;
    }
    return static_cast<std::size_t>(p - first);
}

template <class T>
std::from_chars_result parse(const char* first, const char* last, T& value) {
    const std::size_t n = numberLength(first, last);
    if (n == 0) return {first, std::errc::invalid_argument};
    // The copy supplies the terminating null and stops strtod from reading further than the
    // grammar allows: of 0x10 it sees just 0, not a hexadecimal number.
    const std::string text(first, n);
    // A successful conversion does not reset errno, so an old ERANGE would make a plain 0 look
    // like underflow.
    errno = 0;
    char* end = nullptr;
    // A float is parsed directly with strtof, since going through double could round twice.
    const T v = std::is_same_v<T, float> ? static_cast<T>(std::strtof(text.c_str(), &end))
                                         : static_cast<T>(std::strtod(text.c_str(), &end));
    // ERANGE also marks subnormal results, which the type holds: only overflow and a value that
    // underflows to zero are out of range.
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return {first + n, std::errc::result_out_of_range};
    // Set on success alone; both error returns leave the caller's value untouched.
    value = v;
    return {first + n, std::errc()};
}

} // namespace

std::to_chars_result floatToChars(char* first, char* last, double value, bool single) {
    if (!std::isfinite(value)) return special(first, last, value);
    const Decimal d = shortest(value, single);
    const std::string fixed = fixedText(d, value), scientific = scientificText(d);
    // On equal length fixed wins: 10000 ties with 1e+04 and stays fixed, while 100000 gives way to
    // 1e+05.
    return put(first, last, scientific.size() < fixed.size() ? scientific : fixed);
}

std::to_chars_result floatToChars(char* first, char* last, double value, bool single,
                                  std::chars_format format) {
    if (!std::isfinite(value)) return special(first, last, value);
    const Decimal d = shortest(value, single);
    if (format == std::chars_format::scientific) return put(first, last, scientificText(d));
    if (format == std::chars_format::fixed) return put(first, last, fixedText(d, value));
    return floatToChars(first, last, value, single);
}

std::from_chars_result floatFromChars(const char* first, const char* last, double& value) {
    return parse(first, last, value);
}

std::from_chars_result floatFromChars(const char* first, const char* last, float& value) {
    return parse(first, last, value);
}

} // namespace portable

} // namespace sb
