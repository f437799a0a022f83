// The facade's side of attribution (AttributionForwarder).

#include "analytics/Analytics.h"

#include "analytics/AnalyticsClient.h"
#include "analytics/EventNames.h"

namespace sb {

using namespace client;

bool Analytics::IsKochavaEnabled() {
    return AnalyticsClient::current().attribution.aEnabled();
}

bool Analytics::IsAppsFlyerEnabled() {
    return AnalyticsClient::current().attribution.bEnabled();
}

// Goes straight to the attribution object and makes no logEvent call, so the event log gains no
// entry from here.
void Analytics::LogAppsflyerEvent(std::string_view eventName) {
    AnalyticsClient& client = AnalyticsClient::current();
    client.attribution.sendB(client.engine(), eventName);
}

// Pairs each argument with its parameter name in one table and copies over those that hold text.
// With only adid and network filled, the event gets two parameters from here; with all eight empty
// it is still recorded, with none.
void Analytics::LogAdjustAttribution(std::string_view adid, std::string_view network,
                                     std::string_view adgroup, std::string_view campaign,
                                     std::string_view creative, std::string_view clickLabel,
                                     std::string_view trackerName, std::string_view trackerToken) {
    // The table holds views into the caller's text; a copy is made in the loop, just for the
    // values that are kept.
    const std::pair<const char*, std::string_view> fields[] = {{"adid", adid},
                                                               {"network", network},
                                                               {"adgroup", adgroup},
                                                               {"campaign", campaign},
                                                               {"creative", creative},
                                                               {"clickLabel", clickLabel},
                                                               {"trackerName", trackerName},
                                                               {"trackerToken", trackerToken}};
    ValueMap p;
    for (const auto& [key, value] : fields) {
        // An empty argument leaves its key out, so a missing key is the sign that nothing was
        // given.
        if (!value.empty()) p.set(key, std::string(value));
    }
    AnalyticsClient::current().logEvent(AnalyticsEventName::Attribution, p);
}

// Records no event; the flag goes to the attribution object together with the engine.
void Analytics::SetHasUserConsent(bool isGranted) {
    AnalyticsClient& client = AnalyticsClient::current();
    client.attribution.setConsent(client.engine(), isGranted);
}

} // namespace sb
