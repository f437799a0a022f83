#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class Log;

// How the simulated attribution services behave; both libraries of this build read one.
// No attribution service is reachable from here, so what they deliver is made up from a seeded
// random source. The fixed fields decide outright, so a test can force any path.
struct AttributionProfile {
    std::string name = "default";
    std::optional<std::uint64_t> seed; // none: derived from the engine's seed

    int deliveryFrames = 3;          // frames from initialising to the attribution / conversion data
    float nonOrganicChance = 0.3f;   // chance that the install is attributed to a campaign
    std::string data;                // non-empty: deliver exactly this text instead of made-up data
    bool conversionError = false;    // library B answers with a conversion-data error instead
    int conversionRepeats = 1;       // library B delivers its conversion data this many times
    bool appOpenAttribution = false; // library B also reports an app-open attribution

    int validationFrames = 2;             // frames from a validation request to its answer
    float validationChance = 1.f;         // chance that a receipt validates
    std::vector<bool> validationSequence; // outcome of the first validations, before the chance
};

// Names accepted as a whole profile: "default", "organic", "non-organic", "conversion-error",
// "repeat-conversion", "validation-fails".
const std::vector<std::string_view>& attributionProfilePresetNames();

// A preset name, or a JSON object of profile fields (optionally {"preset": NAME, ...}). Empty
// text is the "default" preset. On bad input: nullopt and a one-line reason.
std::optional<AttributionProfile> parseAttributionProfile(std::string_view text, std::string& error);
// The same, with a text that does not read written to the log as one "ATTRIBUTION: " line.
std::optional<AttributionProfile> parseAttributionProfile(std::string_view text, Log& log);

// Keeps a library's draws apart from the game's own random stream.
std::uint64_t attributionSeed(std::uint64_t engineSeed, std::uint64_t salt);

} // namespace sb
