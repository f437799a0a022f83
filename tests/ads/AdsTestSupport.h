#pragma once

#include "../support/TempDir.h"

#include "ads/AdsTypes.h"
#include "analytics/Analytics.h"
#include "platform/admediation/AdMediation.h"
#include "platform/engine/Engine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sb::test {

inline std::filesystem::path fixtureContent() {
    return std::filesystem::path(SANDBAG_TEST_DATA_DIR) / "fixtures";
}

// Short, fixed delays so a test can reason in whole frames: the answer to a load comes 0.1 s
// later, a shown ad stays up for 2 s.
inline std::string testProfile(std::string_view extra = {}) {
    std::string p = R"({"name":"test","initLatency":0,"loadLatency":0.1,"displayLatency":0,"watchSeconds":2)";
    if (!extra.empty()) p += "," + std::string(extra);
    return p + "}";
}

inline void runSeconds(Engine& e, double seconds) {
    e.runFrames(static_cast<int>(std::ceil(seconds * 60.0 - 1e-6)));
}

// The recorded analytics events of one type, parsed.
inline std::vector<nlohmann::json> analyticsEvents(std::string_view type) {
    std::vector<nlohmann::json> out;
    for (const std::string& text : Analytics::EventLogSnapshot()) {
        auto j = nlohmann::json::parse(text);
        if (j.value("type", "") == type) out.push_back(std::move(j));
    }
    return out;
}

// The types of the recorded events that the ad manager sends, in order (the analytics client's
// own start-up events are left out).
inline std::vector<std::string> adEventTypes() {
    static const std::vector<std::string_view> ours = {
        "admanager_setup", "admanager_consentscreendispatched", "admanager_setuserconsent", "ad_displayed",
        "adFailedToLoad",  "interstitialFailedToLoad",          "interstitialFailedToShow"};
    std::vector<std::string> out;
    for (const std::string& text : Analytics::EventLogSnapshot()) {
        std::string type = nlohmann::json::parse(text).value("type", "");
        if (std::find(ours.begin(), ours.end(), type) != ours.end()) out.push_back(std::move(type));
    }
    return out;
}

} // namespace sb::test
