#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

// When the simulated user earns the reward of a rewarded ad, relative to closing it.
enum class RewardTiming { BeforeClose, AfterClose, Never };

// How the simulated ad network and user behave. Every chance is drawn from the library's own
// seeded random source; the sequences decide the first loads or shows outright, so a test can
// force any path without depending on draws.
struct AdSimulationProfile {
    std::string name = "fill";
    std::optional<std::uint64_t> seed; // none: derived from the engine's seed

    float initLatency = 0.2f;                 // real seconds until the initialised notification
    float loadLatency = 0.5f;                 // real seconds from a load to its answer
    float fillChance = 1.f;                   // chance that a load fills
    std::vector<bool> fillSequence;           // outcome of the first loads (any kind), before fillChance
    float displayFailureChance = 0.f;         // chance that a show fails to display
    std::vector<bool> displayFailureSequence; // outcome of the first shows, before the chance
    bool hiddenAfterDisplayFailure = false;   // some networks also report a close after a failure
    float displayLatency = 0.05f;             // real seconds from a show to displayed / failed
    float watchSeconds = 3.f;                 // how long the user keeps a full-screen ad open
    RewardTiming reward = RewardTiming::BeforeClose;
    float rewardDelay = 0.5f; // after the close, when the reward comes late
    float clickChance = 0.f;  // chance that the user clicks a shown ad
    bool consentRequired = false;
    int noFillErrorCode = 204;
    int displayErrorCode = -4205;
    int rewardAmount = 1;
    std::string rewardLabel = "coins";
};

// Names accepted as a whole profile: "fill", "nofill", "displayfail", "reward-after-close",
// "no-reward", "consent-required", "flaky", "instant".
const std::vector<std::string_view>& adProfilePresetNames();

// A preset name, or a JSON object of profile fields (optionally {"preset": NAME, ...} to start
// from a preset). Empty text is the "fill" preset. On bad input: nullopt and a one-line reason.
std::optional<AdSimulationProfile> parseAdSimulationProfile(std::string_view text, std::string& error);

} // namespace sb
