// libFuzzer target for the difficulty report the bot stores in docs/ and the tests read back.

#include "Report.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto report = sb::bot::parseReport(text, error);
    if (!report && error.empty()) __builtin_trap(); // a refusal always says why
    // What parses writes back to a text that parses to the same report.
    if (report) {
        const std::string again = sb::bot::reportText(*report);
        const auto back = sb::bot::parseReport(again, error);
        if (!back || sb::bot::reportText(*back) != again) __builtin_trap();
    }
    return 0;
}
