// libFuzzer target for the simulated player's figures (docs/player.json) that the tests and the
// content checker read back.

#include "PlayerCurve.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string digest, error;
    std::vector<sb::bot::PlayerMeasures> measures;
    const bool ok = sb::bot::parseMeasures(text, digest, measures, error);
    if (!ok && error.empty()) __builtin_trap();     // a refusal always says why
    if (!ok && !measures.empty()) __builtin_trap(); // and keeps nothing
    if (ok) {
        // The rules run on whatever parses, and what parses writes back to the same figures.
        (void)sb::bot::checkPlayerCurve(measures);
        const std::string again = sb::bot::measuresText(digest, measures);
        std::vector<sb::bot::PlayerMeasures> back;
        std::string d2;
        if (!sb::bot::parseMeasures(again, d2, back, error) || sb::bot::measuresText(d2, back) != again)
            __builtin_trap();
    }
    return 0;
}
