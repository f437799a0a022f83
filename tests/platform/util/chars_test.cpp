/*
 * Checks sb::portable's float writer and reader against the standard library's behaviour. For
 * writing, each value goes through both writers in shortest, scientific and, below 1e30, fixed
 * form, and the texts have to be equal. For reading, a table gives the text, the characters used
 * and the value, and a round trip then feeds written floats back to the reader. The random
 * generators have fixed seeds, so a failing value comes up again on the next run.
 */
#include "platform/util/Chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

// The browser build's float texts come from sb::portable; the desktop's from the standard
// library. Both must write the same text for the same value.
namespace {

// With `plain` set, `f` is ignored and to_chars itself takes the shorter of fixed and scientific.
// An empty format cannot stand for that choice, since the other overload requires a real one.
template <class T>
std::string standard(T v, std::chars_format f, bool plain) {
    char buf[400];
    const auto r =
        plain ? std::to_chars(buf, buf + sizeof buf, v) : std::to_chars(buf, buf + sizeof buf, v, f);
    return std::string(buf, r.ptr);
}

template <class T>
std::string replacement(T v, std::chars_format f, bool plain) {
    char buf[400];
    // The shortest text depends on the type: 0.1f needs only "0.1" to be told from its float
    // neighbours, but as a double the same value needs 0.10000000149011612.
    const bool single = std::is_same_v<T, float>;
    const auto r = plain ? sb::portable::floatToChars(buf, buf + sizeof buf, v, single)
                         : sb::portable::floatToChars(buf, buf + sizeof buf, v, single, f);
    // EXPECT, not ASSERT: ASSERT returns without a value, which a function returning a string
    // cannot do.
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

template <class T>
void expectSameTexts(T v) {
    const auto bits = std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(v);
    EXPECT_EQ(replacement(v, {}, true), standard(v, {}, true)) << "bits " << bits;
    EXPECT_EQ(replacement(v, std::chars_format::scientific, false),
              standard(v, std::chars_format::scientific, false))
        << "bits " << bits;
    // Large values such as 1.79e308 are compared in the other two forms only. Tiny ones do pass:
    // 5e-324 in fixed form takes 326 characters, which the buffers of 400 hold.
    if (std::fabs(v) < static_cast<T>(1e30)) {
        EXPECT_EQ(replacement(v, std::chars_format::fixed, false),
                  standard(v, std::chars_format::fixed, false))
            << "bits " << bits;
    }
}

} // namespace

TEST(PortableFloatChars, WritesWhatTheStandardLibraryWrites) {
    for (float v : {0.f, -0.f, 0.1f, 1.f, -1.5f, 100.f, 1e20f, 1.1754944e-38f, 3.4028235e38f, 123456.7f,
                    1e-5f, 0.0001f, 1e15f, 16777216.f, std::numeric_limits<float>::denorm_min()})
        expectSameTexts(v);
    for (double v : {0.0, 0.1, 1.0 / 3.0, 1766480000000.0, 1e21, 5e-324, 1.7976931348623157e308, 0.000123,
                     2.5, 9007199254740993.0})
        expectSameTexts(v);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 3000; ++i) {
        // Random bits spread the values over the whole exponent range, denormals included. They
        // also give infinities and NaNs, which isfinite keeps out.
        const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        const auto d = std::bit_cast<double>(rng());
        if (std::isfinite(f)) expectSameTexts(f);
        if (std::isfinite(d)) expectSameTexts(d);
        // Values of everyday size, where fixed and scientific compete.
        expectSameTexts(static_cast<float>(
            std::ldexp(static_cast<double>(rng() % 100000), static_cast<int>(rng() % 40) - 20)));
    }
}

TEST(PortableFloatChars, ReadsWhatFromCharsReads) {
    struct Case {
        const char* text;
        std::size_t used; // 0: refused
        double value;
    };
    // An exponent without digits is left unread, so "1e+" uses one character and gives 1; "0x10"
    // stops after its first 0. A leading plus or space is refused.
    const Case cases[] = {
        {"1.5", 3, 1.5}, {"-2e3", 4, -2000.0}, {"0.1x", 3, 0.1},     {".5", 2, 0.5},
        {"5.", 2, 5.0},  {"1e", 1, 1.0},       {"1e+", 1, 1.0},      {"1e-2", 4, 0.01},
        {"+1", 0, 0.0},  {" 1", 0, 0.0},       {"", 0, 0.0},         {"-", 0, 0.0},
        {".", 0, 0.0},   {"0x10", 1, 0.0},     {"inf", 3, INFINITY}, {"-Infinity", 9, -INFINITY},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        // No row expects 42, so a refused text that still wrote to v would show.
        double v = 42.0;
        const auto r = sb::portable::floatFromChars(text.data(), text.data() + text.size(), v);
        if (c.used == 0) {
            EXPECT_EQ(r.ec, std::errc::invalid_argument) << c.text;
            EXPECT_EQ(v, 42.0) << c.text;
        } else {
            EXPECT_EQ(r.ec, std::errc()) << c.text;
            EXPECT_EQ(static_cast<std::size_t>(r.ptr - text.data()), c.used) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Out of range keeps the old value; NaN reads as NaN.
    double big = 7.0;
    const std::string huge = "1e999";
    EXPECT_EQ(sb::portable::floatFromChars(huge.data(), huge.data() + huge.size(), big).ec,
              std::errc::result_out_of_range);
    EXPECT_EQ(big, 7.0);
    float f = 0.f;
    const std::string nan = "nan";
    EXPECT_EQ(sb::portable::floatFromChars(nan.data(), nan.data() + nan.size(), f).ec, std::errc());
    EXPECT_TRUE(std::isnan(f));
    // Every float's shortest text reads back to the same float.
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        const auto v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(v)) continue;
        char buf[64];
        const auto w = sb::portable::floatToChars(buf, buf + sizeof buf, v, true);
        float back = 0.f;
        sb::portable::floatFromChars(buf, w.ptr, back);
        // Bits are compared because == would take -0 read back as +0 for equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v))
            << std::string(buf, w.ptr);
    }
}
