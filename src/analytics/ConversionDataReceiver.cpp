/*
 * Turns the callbacks of an attribution library into log lines and, for conversion data, one
 * analytics event. Registration binds each callback's name to a method that takes a single string.
 * The conversion callback checks and sets a flag kept in the engine's class state rather than in
 * the component, so the static query can read it without an instance. The other callbacks share
 * one log helper and leave that flag alone.
 */
#include "analytics/ConversionDataReceiver.h"

#include "analytics/AnalyticsClient.h"
#include "analytics/EventNames.h"
#include "platform/content/Registration.h"
#include "platform/context/EngineContext.h"
#include "platform/log/Log.h"

namespace sb {

namespace {

struct ReceiverState {
    // Nothing here sets it back to false.
    bool conversionSent = false;
};

ReceiverState& receiverState(EngineContext& engine) {
    return engine.classState<ReceiverState>();
}

// A generated link x, for example, is logged as "AppsFlyerTrackerCallbacks:: got generated link =
// x".
void debugLine(EngineContext& engine, const char* callback, const std::string& argument) {
    engine.log().info(std::string(ConversionDataReceiver::kObjectName) + ":: " + callback + " = " + argument);
}

} // namespace

// With no instance at hand, the engine comes from the current analytics client; the answer
// reflects onConversionData only if the receiver runs in that same engine.
bool ConversionDataReceiver::conversionSent() {
    return receiverState(client::AnalyticsClient::current().engine()).conversionSent;
}

void ConversionDataReceiver::onStart() {
    engine().log().info(std::string(kObjectName) + ":: start");
}

void ConversionDataReceiver::onConversionData(const std::string& data) {
    ReceiverState& st = receiverState(engine());
    // The service repeats its conversion data; the run reports it once.
    if (st.conversionSent) return;
    // Set before the event is logged, so a repeat arriving during that call is already ignored.
    // Later data is dropped without a log line, even if it differs.
    st.conversionSent = true;
    engine().log().info(std::string(kObjectName) + ":: got conversion data = " + data);
    ValueMap p;
    p.set("data", data);
    Analytics::LogEvent(AnalyticsEventName::AttributionB, p);
}

void ConversionDataReceiver::onConversionDataError(const std::string& error) {
    debugLine(engine(), "got conversion data error", error);
}
void ConversionDataReceiver::onValidationResult(const std::string& result) {
    debugLine(engine(), "got validation result", result);
}
void ConversionDataReceiver::onAppOpenAttribution(const std::string& data) {
    debugLine(engine(), "got app open attribution", data);
}
void ConversionDataReceiver::onAppOpenAttributionError(const std::string& error) {
    debugLine(engine(), "got app open attribution error", error);
}
void ConversionDataReceiver::onInAppBillingSuccess(const std::string& result) {
    debugLine(engine(), "got in-app billing success", result);
}
void ConversionDataReceiver::onInAppBillingFailure(const std::string& result) {
    debugLine(engine(), "got in-app billing failure", result);
}
void ConversionDataReceiver::onGeneratedLink(const std::string& link) {
    debugLine(engine(), "got generated link", link);
}

void registerConversionDataReceiver(Registry& r) {
    using C = ConversionDataReceiver;
    // Callers use these strings, so renaming a method must leave its string unchanged.
    r.component<C>("ConversionDataReceiver")
        .operation("onConversionData", &C::onConversionData)
        .operation("onConversionDataError", &C::onConversionDataError)
        .operation("onValidationResult", &C::onValidationResult)
        .operation("onAppOpenAttribution", &C::onAppOpenAttribution)
        .operation("onAppOpenAttributionError", &C::onAppOpenAttributionError)
        .operation("onInAppBillingSuccess", &C::onInAppBillingSuccess)
        .operation("onInAppBillingFailure", &C::onInAppBillingFailure)
        .operation("onGeneratedLink", &C::onGeneratedLink);
}

} // namespace sb
