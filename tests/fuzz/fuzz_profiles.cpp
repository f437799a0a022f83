// libFuzzer target for the ad-simulation and attribution profiles (preset names or JSON
// objects given on the command line or in settings). The first byte picks the parser.

#include "platform/admediation/AdSimulationProfile.h"
#include "platform/attribution/AttributionProfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if (data[0] % 2 == 0) {
        if (!sb::parseAdSimulationProfile(text, error) && error.empty()) __builtin_trap();
    } else {
        if (!sb::parseAttributionProfile(text, error) && error.empty()) __builtin_trap();
    }
    return 0;
}
