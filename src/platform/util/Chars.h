#pragma once

#include <charconv>
#include <system_error>
#include <type_traits>

namespace sb {

// std::to_chars and std::from_chars for every arithmetic type. Integers go straight to the
// standard library. Floating point goes through Chars.cpp: the standard library's where it has
// them (the desktop), a replacement with the same texts where the C++ library lacks them (the
// browser build's deletes them): shortest digits that read back to the same value of the same
// type, and the standard's choice between fixed and scientific.
std::to_chars_result floatToChars(char* first, char* last, double value, bool single);
std::to_chars_result floatToChars(char* first, char* last, double value, bool single,
                                  std::chars_format format);
std::from_chars_result floatFromChars(const char* first, const char* last, double& value);
std::from_chars_result floatFromChars(const char* first, const char* last, float& value);

// The replacement itself, built everywhere so that the desktop tests can hold it to the standard
// library's results.
namespace portable {
std::to_chars_result floatToChars(char* first, char* last, double value, bool single);
std::to_chars_result floatToChars(char* first, char* last, double value, bool single,
                                  std::chars_format format);
std::from_chars_result floatFromChars(const char* first, const char* last, double& value);
std::from_chars_result floatFromChars(const char* first, const char* last, float& value);
} // namespace portable

template <class T>
std::to_chars_result toChars(char* first, char* last, T value) {
    if constexpr (std::is_floating_point_v<T>) {
        return floatToChars(first, last, static_cast<double>(value), std::is_same_v<T, float>);
    } else {
        return std::to_chars(first, last, value);
    }
}

template <class T>
requires std::is_floating_point_v<T> std::to_chars_result toChars(char* first, char* last, T value,
                                                                  std::chars_format format) {
    return floatToChars(first, last, static_cast<double>(value), std::is_same_v<T, float>, format);
}

template <class T>
std::from_chars_result fromChars(const char* first, const char* last, T& value) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return floatFromChars(first, last, value);
    } else {
        return std::from_chars(first, last, value);
    }
}

} // namespace sb
