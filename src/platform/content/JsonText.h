#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace sb {

// Where a JSON text fails to parse: the JSON pointer of the value being read (empty for the
// document itself) and what is wrong with it.
struct JsonTextError {
    std::string pointer;
    std::string message;
};

// Parses a JSON text without throwing. Every failure of the reader (bad syntax, a number beyond
// double range, bad UTF-8 in a string) comes back as an error naming the JSON pointer it was
// reading, so that a designer can find the value.
std::optional<nlohmann::json> parseJsonText(std::string_view text, JsonTextError& error);

} // namespace sb
