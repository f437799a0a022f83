#pragma once

#include <string_view>

namespace sb {

// The names of the events the client records, each spelled here once: the client's operations
// record them and the collector's dashboard queries them by these names. They are what the
// collection endpoint stores; a name is never changed.
struct AnalyticsEventName {
    static constexpr std::string_view Install = "install";
    static constexpr std::string_view SessionStart = "session_start";
    static constexpr std::string_view Retention = "retention";
    static constexpr std::string_view IdfaCollected = "idfaCollected";
    static constexpr std::string_view LevelStart = "level_start";
    static constexpr std::string_view LevelSuccess = "level_success";
    static constexpr std::string_view LevelFailed = "level_failed";
    static constexpr std::string_view LevelResumed = "level_resumed";
    static constexpr std::string_view AdDisplayed = "ad_displayed";
    static constexpr std::string_view Screen = "screen";
    static constexpr std::string_view Button = "button";
    static constexpr std::string_view Purchase = "purchase";
    static constexpr std::string_view Attribution = "attribution";
    static constexpr std::string_view AttributionB = "attribution_appsflyer";
    // An application-log line forwarded as an event.
    static constexpr std::string_view Log = "log";
};

} // namespace sb
