#pragma once

#include "platform/scene/Component.h"

#include <string>

namespace sb {

class Registry;

// The receiver that attribution library B calls by name, on the scene object
// "AppsFlyerTrackerCallbacks". The first conversion data of a run becomes the analytics event
// "attribution_appsflyer"; every other callback only leaves a line in the application log.
class ConversionDataReceiver : public Component {
public:
    static constexpr const char* kObjectName = "AppsFlyerTrackerCallbacks";

    void onStart() override;

    void onConversionData(const std::string& data);
    void onConversionDataError(const std::string& error);
    void onValidationResult(const std::string& result);
    void onAppOpenAttribution(const std::string& data);
    void onAppOpenAttributionError(const std::string& error);
    void onInAppBillingSuccess(const std::string& result);
    void onInAppBillingFailure(const std::string& result);
    void onGeneratedLink(const std::string& link);

    // Class-wide: whether this run has recorded its conversion data.
    static bool conversionSent();
};

// The receiver's by-name operations; part of registerAnalyticsTypes.
void registerConversionDataReceiver(Registry& r);

} // namespace sb
