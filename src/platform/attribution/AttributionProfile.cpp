/*
 * Turns profile text into a settings struct and derives random seeds. Text that begins with a
 * brace is parsed as JSON, and its fields are laid over a preset or the plain defaults; other text
 * must be a preset name. The field readers share one convention: they return false and leave a
 * reason in error. The parser stops at the first failure and returns nullopt, so a half-read
 * profile never gets out.
 */
#include "platform/attribution/AttributionProfile.h"

#include "platform/log/Log.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace sb {

namespace {

using json = nlohmann::json;

// A preset is the struct's defaults with at most one behaviour changed. The names tested here must
// match attributionProfilePresetNames(), which feeds the error message; an unknown name gives
// nullopt and leaves the wording to the caller.
std::optional<AttributionProfile> preset(std::string_view name) {
    AttributionProfile p;
    p.name = std::string(name);
    if (name == "default") return p;
    if (name == "organic") {
        p.nonOrganicChance = 0.f;
        return p;
    }
    if (name == "non-organic") {
        p.nonOrganicChance = 1.f;
        return p;
    }
    if (name == "conversion-error") {
        p.conversionError = true;
        return p;
    }
    if (name == "repeat-conversion") {
        p.conversionRepeats = 2;
        return p;
    }
    if (name == "validation-fails") {
        p.validationChance = 0.f;
        return p;
    }
    return std::nullopt;
}

// Returns false so that a reader can set the reason and leave in one statement.
bool fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
}

bool readFrames(const json& v, int& out, std::string& error, const char* key) {
    // The type test comes first because get() throws on a value that is not a number. A literal
    // such as 3.0 counts as a float and is refused.
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 36000)
        return fail(error, std::string(key) + " must be 0 to 36000 frames");
    out = v.get<int>();
    return true;
}

bool readChance(const json& v, float& out, std::string& error, const char* key) {
    // The range test is negated so that NaN, which fails both comparisons, would be refused too.
    if (!v.is_number() || !(v.get<double>() >= 0.0 && v.get<double>() <= 1.0))
        return fail(error, std::string(key) + " must be a number from 0 to 1");
    out = static_cast<float>(v.get<double>());
    return true;
}

bool readFlag(const json& v, bool& out, std::string& error, const char* key) {
    if (!v.is_boolean()) return fail(error, std::string(key) + " must be true or false");
    out = v.get<bool>();
    return true;
}

bool readField(const std::string& key, const json& v, AttributionProfile& p, std::string& error) {
    if (key == "name" || key == "data") {
        if (!v.is_string()) return fail(error, key + " must be a string");
        (key == "name" ? p.name : p.data) = v.get<std::string>();
        return true;
    }
    if (key == "seed") {
        // The JSON library stores a non-negative integer literal as unsigned, so 5 passes while -5
        // and 5.0 do not.
        if (!v.is_number_unsigned()) return fail(error, "seed must be a non-negative integer");
        p.seed = v.get<std::uint64_t>();
        return true;
    }
    if (key == "deliveryFrames") return readFrames(v, p.deliveryFrames, error, "deliveryFrames");
    if (key == "validationFrames") return readFrames(v, p.validationFrames, error, "validationFrames");
    if (key == "conversionRepeats") {
        if (!readFrames(v, p.conversionRepeats, error, "conversionRepeats")) return false;
        // A second, narrower limit: 500 passes readFrames and is refused here. The field already
        // holds 500 by then, but the caller discards the whole profile.
        if (p.conversionRepeats > 100) return fail(error, "conversionRepeats must be 0 to 100");
        return true;
    }
    if (key == "nonOrganic") return readChance(v, p.nonOrganicChance, error, "nonOrganic");
    if (key == "validation") return readChance(v, p.validationChance, error, "validation");
    if (key == "conversionError") return readFlag(v, p.conversionError, error, "conversionError");
    if (key == "appOpenAttribution") return readFlag(v, p.appOpenAttribution, error, "appOpenAttribution");
    if (key == "validationSequence") {
        if (!v.is_array()) return fail(error, "validationSequence must be a list of true/false");
        p.validationSequence.clear();
        for (const json& b : v) {
            if (!b.is_boolean()) return fail(error, "validationSequence must be a list of true/false");
            p.validationSequence.push_back(b.get<bool>());
        }
        return true;
    }
    // A misspelt field is an error rather than being silently ignored.
    return fail(error, "unknown attribution profile field '" + key + "'");
}

} // namespace

const std::vector<std::string_view>& attributionProfilePresetNames() {
    static const std::vector<std::string_view> names = {
        "default", "organic", "non-organic", "conversion-error", "repeat-conversion", "validation-fails"};
    return names;
}

std::optional<AttributionProfile> parseAttributionProfile(std::string_view text, std::string& error) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return preset("default");
    if (text[first] != '{') {
        const auto last = text.find_last_not_of(" \t\r\n");
        // Trims both ends: for two spaces, "organic" and a newline, first is 2 and last is 8,
        // giving 7 characters.
        const std::string_view name = text.substr(first, last - first + 1);
        if (auto p = preset(name)) return p;
        std::string list;
        for (std::string_view n : attributionProfilePresetNames())
            list += (list.empty() ? "" : ", ") + std::string(n);
        error = "unknown attribution profile '" + std::string(name) + "' (presets: " + list + ")";
        return std::nullopt;
    }
    // The false argument turns exceptions off; malformed text comes back as a discarded value,
    // tested next.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "attribution profile is not a valid JSON object";
        return std::nullopt;
    }
    AttributionProfile p;
    // The preset is applied before the other fields wherever it stands in the object, so
    // {"nonOrganic": 0.5, "preset": "organic"} ends with a chance of 0.5, not 0.
    if (auto it = doc.find("preset"); it != doc.end()) {
        auto base = it->is_string() ? preset(it->get<std::string>()) : std::nullopt;
        if (!base) {
            error = "attribution profile: preset must name a preset";
            return std::nullopt;
        }
        p = std::move(*base);
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() == "preset") continue;
        if (!readField(it.key(), it.value(), p, error)) {
            error = "attribution profile: " + error;
            return std::nullopt;
        }
    }
    return p;
}

// One SplitMix64 step, with the salt choosing how far the state is advanced. Each stage is
// reversible in 64 bits, so different salts never give the same result for one engine seed. Adding
// 1 makes salt 0 move the state as well.
std::uint64_t attributionSeed(std::uint64_t engineSeed, std::uint64_t salt) {
    std::uint64_t z = engineSeed + 0x9e3779b97f4a7c15ull * (salt + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

} // namespace sb

namespace sb {

std::optional<AttributionProfile> parseAttributionProfile(std::string_view text, Log& log) {
    std::string error;
    auto parsed = parseAttributionProfile(text, error);
    if (!parsed) log.error("ATTRIBUTION: " + error);
    return parsed;
}

} // namespace sb
