/*
 * Turns a text into a simulation profile. Blank text gives the "fill" preset, a bare word names a
 * preset, and text starting with a brace is read as a JSON object that can start from a preset and
 * override single fields. Each JSON key is looked up in a table of readers, which check one value
 * and store it in one member. The first bad key or value ends the parse with a message and no
 * profile, so callers never receive a half-filled one.
 */
#include "platform/admediation/AdSimulationProfile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <map>

namespace sb {

namespace {

// Each preset states only how it differs from the struct's defaults, and "fill" is those defaults
// unchanged. Names must match exactly, including case. A preset added here also belongs in
// adProfilePresetNames(), which feeds the error messages.
std::optional<AdSimulationProfile> preset(std::string_view name) {
    AdSimulationProfile p;
    p.name = std::string(name);
    if (name == "fill") return p;
    if (name == "nofill") {
        p.fillChance = 0.f;
        return p;
    }
    if (name == "displayfail") {
        p.displayFailureChance = 1.f;
        return p;
    }
    if (name == "reward-after-close") {
        p.reward = RewardTiming::AfterClose;
        return p;
    }
    if (name == "no-reward") {
        p.reward = RewardTiming::Never;
        return p;
    }
    if (name == "consent-required") {
        p.consentRequired = true;
        return p;
    }
    // If each filled ad is shown once, about 0.6 × 0.85 = 51% of loads end in a displayed ad.
    if (name == "flaky") {
        p.fillChance = 0.6f;
        p.displayFailureChance = 0.15f;
        p.clickChance = 0.1f;
        p.loadLatency = 1.5f;
        return p;
    }
    // Removes the waits but not the frame delay: AdMediation still delivers each answer in a later
    // frame, and answers due at the same time keep the order in which they were queued.
    if (name == "instant") {
        p.initLatency = 0.f;
        p.loadLatency = 0.f;
        p.displayLatency = 0.f;
        p.watchSeconds = 0.f;
        p.rewardDelay = 0.f;
        return p;
    }
    return std::nullopt;
}

std::string presetList() {
    std::string out;
    for (std::string_view n : adProfilePresetNames()) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

using json = nlohmann::json;

// Returns false so that a reader can set the message and give up in one statement. The messages
// are fragments, since the parser puts the field's name in front.
bool fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// Reads one field; false with `error` set when the value has the wrong kind or range.
using FieldReader = std::function<bool(const json&, AdSimulationProfile&, std::string&)>;

// Builds a reader bound to one member through a member pointer, so fields of the same kind share
// one check. Both 0 and 3600 are accepted, and the range is tested on the double, before narrowing
// to float.
FieldReader seconds(float AdSimulationProfile::*member) {
    return [member](const json& v, AdSimulationProfile& p, std::string& error) {
        if (!v.is_number()) return fail(error, "must be a number of seconds");
        const double s = v.get<double>();
        if (!std::isfinite(s) || s < 0.0 || s > 3600.0) return fail(error, "must be 0 to 3600 seconds");
        p.*member = static_cast<float>(s);
        return true;
    };
}

FieldReader chance(float AdSimulationProfile::*member) {
    return [member](const json& v, AdSimulationProfile& p, std::string& error) {
        if (!v.is_number()) return fail(error, "must be a number from 0 to 1");
        const double c = v.get<double>();
        // Written as a negated range so that a NaN, which fails both comparisons, is refused as
        // well.
        if (!(c >= 0.0 && c <= 1.0)) return fail(error, "must be a number from 0 to 1");
        p.*member = static_cast<float>(c);
        return true;
    };
}

FieldReader flags(std::vector<bool> AdSimulationProfile::*member) {
    return [member](const json& v, AdSimulationProfile& p, std::string& error) {
        if (!v.is_array()) return fail(error, "must be a list of true/false");
        // Collected aside, so a wrong element leaves the member as it was. An empty list is
        // accepted and makes AdMediation::draw() use the chance from the first call on.
        std::vector<bool> out;
        for (const json& b : v) {
            if (!b.is_boolean()) return fail(error, "must be a list of true/false");
            out.push_back(b.get<bool>());
        }
        p.*member = std::move(out);
        return true;
    };
}

FieldReader flag(bool AdSimulationProfile::*member) {
    return [member](const json& v, AdSimulationProfile& p, std::string& error) {
        // Strict about the kind: 0, 1 and "true" in quotes are refused.
        if (!v.is_boolean()) return fail(error, "must be true or false");
        p.*member = v.get<bool>();
        return true;
    };
}

FieldReader integer(int AdSimulationProfile::*member) {
    return [member](const json& v, AdSimulationProfile& p, std::string& error) {
        // A number written with a fraction is refused even if it is whole, such as 3.0.
        if (!v.is_number_integer()) return fail(error, "must be an integer");
        const auto i = v.get<std::int64_t>();
        // Tested on the 64-bit value before narrowing, so 3000000000 gives an error instead of a
        // wrapped number.
        if (i < INT32_MIN || i > INT32_MAX) return fail(error, "must be a 32-bit integer");
        p.*member = static_cast<int>(i);
        return true;
    };
}

// The keys are the names used in the JSON text and can differ from the members: "fill" sets
// fillChance and "click" sets clickChance. The table is built once, on first use.
const std::map<std::string, FieldReader, std::less<>>& fieldReaders() {
    static const std::map<std::string, FieldReader, std::less<>> readers = {
        {"name",
         [](const json& v, AdSimulationProfile& p, std::string& error) {
             if (!v.is_string()) return fail(error, "must be a string");
             p.name = v.get<std::string>();
             return true;
         }},
        {"seed",
         [](const json& v, AdSimulationProfile& p, std::string& error) {
             // The library stores a parsed integer without a minus sign as unsigned, so this
             // refuses negatives and fractions. A seed of 0 counts as given, because setProfile()
             // tests whether the optional is set, not its value.
             if (!v.is_number_unsigned()) return fail(error, "must be a non-negative integer");
             p.seed = v.get<std::uint64_t>();
             return true;
         }},
        {"initLatency", seconds(&AdSimulationProfile::initLatency)},
        {"loadLatency", seconds(&AdSimulationProfile::loadLatency)},
        {"fill", chance(&AdSimulationProfile::fillChance)},
        {"fillSequence", flags(&AdSimulationProfile::fillSequence)},
        {"displayFailure", chance(&AdSimulationProfile::displayFailureChance)},
        {"displayFailureSequence", flags(&AdSimulationProfile::displayFailureSequence)},
        {"hiddenAfterDisplayFailure", flag(&AdSimulationProfile::hiddenAfterDisplayFailure)},
        {"displayLatency", seconds(&AdSimulationProfile::displayLatency)},
        {"watchSeconds", seconds(&AdSimulationProfile::watchSeconds)},
        {"reward",
         [](const json& v, AdSimulationProfile& p, std::string& error) {
             // The kind is tested first because get<std::string>() throws on a value that is not a
             // string.
             const std::string s = v.is_string() ? v.get<std::string>() : "";
             if (s == "before-close")
                 p.reward = RewardTiming::BeforeClose;
             else if (s == "after-close")
                 p.reward = RewardTiming::AfterClose;
             else if (s == "never")
                 p.reward = RewardTiming::Never;
             else
                 return fail(error, "must be \"before-close\", \"after-close\" or \"never\"");
             return true;
         }},
        {"rewardDelay", seconds(&AdSimulationProfile::rewardDelay)},
        {"click", chance(&AdSimulationProfile::clickChance)},
        {"consentRequired", flag(&AdSimulationProfile::consentRequired)},
        {"noFillErrorCode", integer(&AdSimulationProfile::noFillErrorCode)},
        {"displayErrorCode", integer(&AdSimulationProfile::displayErrorCode)},
        {"rewardAmount", integer(&AdSimulationProfile::rewardAmount)},
        {"rewardLabel",
         [](const json& v, AdSimulationProfile& p, std::string& error) {
             if (!v.is_string()) return fail(error, "must be a string");
             p.rewardLabel = v.get<std::string>();
             return true;
         }},
    };
    return readers;
}

} // namespace

// The order here is the order in which error messages list the presets. Each name needs a branch
// in preset(), or the messages would offer one that is refused.
const std::vector<std::string_view>& adProfilePresetNames() {
    static const std::vector<std::string_view> names = {
        "fill",      "nofill",           "displayfail", "reward-after-close",
        "no-reward", "consent-required", "flaky",       "instant"};
    return names;
}

std::optional<AdSimulationProfile> parseAdSimulationProfile(std::string_view text, std::string& error) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return preset("fill");
    // The first visible character alone decides the form, so text starting with a bracket or a
    // quote is taken as a preset name.
    if (text[first] != '{') {
        const auto last = text.find_last_not_of(" \t\r\n");
        // Trims both ends: for two spaces, "nofill" and a newline, first is 2 and last is 7, which
        // gives a length of 6.
        const std::string_view name = text.substr(first, last - first + 1);
        if (auto p = preset(name)) return p;
        error = "unknown ad profile '" + std::string(name) + "' (presets: " + presetList() + ")";
        return std::nullopt;
    }
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // line tests.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "ad profile is not a valid JSON object";
        return std::nullopt;
    }
    AdSimulationProfile profile;
    profile.name = "custom";
    // Applied before the other fields wherever it stands in the object, since it replaces the
    // whole profile, name included. {"fill": 0.5, "preset": "flaky"} therefore keeps the fill of
    // 0.5 and takes the click chance of 0.1 from the preset.
    if (auto it = doc.find("preset"); it != doc.end()) {
        std::optional<AdSimulationProfile> base;
        if (it->is_string()) base = preset(it->get<std::string>());
        if (!base) {
            error = "ad profile: \"preset\" must be one of " + presetList();
            return std::nullopt;
        }
        profile = std::move(*base);
    }
    for (const auto& [key, value] : doc.items()) {
        if (key == "preset") continue;
        const auto& readers = fieldReaders();
        const auto reader = readers.find(key);
        // An unknown key is an error, so a misspelt field is reported instead of leaving its
        // default in force unnoticed.
        if (reader == readers.end()) {
            error = "ad profile: unknown field \"" + key + "\"";
            return std::nullopt;
        }
        std::string why;
        if (!reader->second(value, profile, why)) {
            // Joins the key and the reader's fragment into one sentence, such as: ad profile:
            // "fill" must be a number from 0 to 1.
            error = "ad profile: \"" + key + "\" " + why;
            return std::nullopt;
        }
    }
    return profile;
}

} // namespace sb
