// libFuzzer target for event texts: keys and values from the input (NUL-separated, any bytes)
// go into an event document and an event text; what they write must always be one valid JSON
// object, and the file check must accept it.

#include "analytics/EventDocument.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)sb::isEventText(input);

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == '\0') {
            parts.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    }
    sb::EventDocument doc;
    sb::EventText text;
    text.start();
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string_view key = parts[i];
        const std::string_view value = parts[i + 1];
        // Some values as numbers, so that number writing is reached too.
        if (value.size() == 8) {
            double d = 0;
            std::memcpy(&d, value.data(), sizeof d);
            doc.set(key, sb::EventValue(d));
        } else if (value.size() == 4) {
            float f = 0;
            std::memcpy(&f, value.data(), sizeof f);
            doc.set(key, sb::EventValue(f));
        } else {
            doc.set(key, sb::EventValue(value));
        }
        text.member("k" + std::to_string(i), sb::EventValue(value));
    }
    for (const std::string_view json : {doc.json(), text.finish()}) {
        if (!sb::isEventText(json)) __builtin_trap();
        if (nlohmann::json::parse(json, nullptr, false).is_discarded()) __builtin_trap();
    }
    return 0;
}
