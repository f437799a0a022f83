// The logging operations of the analytics client (events, purchases, user properties): each
// turns its arguments into parameters for the one event writer (EventRecorder).

#include "analytics/Analytics.h"

#include "analytics/AnalyticsClient.h"
#include "analytics/EventNames.h"

namespace sb {

using namespace client;

// Keys::FromCaller tells the recorder that the parameter names were chosen by the caller and not
// by the client.
void Analytics::LogEvent(std::string_view eventName, const ValueMap& parameters) {
    AnalyticsClient::current().logEvent(eventName, parameters, {}, Keys::FromCaller);
}
// With an empty map there are no caller's names to mark, so Keys keeps its default, FromClient.
void Analytics::LogEvent(std::string_view eventName) {
    AnalyticsClient::current().logEvent(eventName, {});
}

// The ad type is recorded as its text, such as REWARDED, so reordering the enumeration does not
// change what events say.
void Analytics::LogAdDisplayed(AdType adType, std::string_view source) {
    ValueMap p;
    p.set("ad_type", std::string(enumName(adType)));
    p.set("ad_source", std::string(source));
    AnalyticsClient::current().logEvent(AnalyticsEventName::AdDisplayed, p);
}

// A separate overload, so that an ad shown outside a level has no level_id at all instead of an
// empty one.
void Analytics::LogAdDisplayed(AdType adType, std::string_view source, std::string_view levelID) {
    ValueMap p;
    p.set("ad_type", std::string(enumName(adType)));
    p.set("ad_source", std::string(source));
    p.set("level_id", std::string(levelID));
    AnalyticsClient::current().logEvent(AnalyticsEventName::AdDisplayed, p);
}

void Analytics::LogLevelStarted(std::string_view levelID) {
    LogLevelStarted(levelID, {});
}
void Analytics::LogLevelStarted(std::string_view levelID, const ValueMap& parameters) {
    AnalyticsClient& client = AnalyticsClient::current();
    // Of the level events, only a start steps the highest level kept for attribution; success,
    // failure and resuming leave it alone.
    client.attribution.stepHighestLevel(client.engine(), levelID);
    // level_id travels as an extra beside the caller's map, which therefore needs no copy to gain
    // a key.
    client.logEvent(AnalyticsEventName::LevelStart, parameters, {{"level_id", EventValue(levelID)}},
                    Keys::FromCaller);
}

void Analytics::LogLevelSucceeded(std::string_view levelID) {
    // The map is spelled out because a bare {} converts better to int: it would choose the
    // overload with seconds and record a level_duration of 0.
    LogLevelSucceeded(levelID, ValueMap{});
}
void Analytics::LogLevelSucceeded(std::string_view levelID, const ValueMap& parameters) {
    AnalyticsClient::current().logEvent(AnalyticsEventName::LevelSuccess, parameters,
                                        {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}
void Analytics::LogLevelSucceeded(std::string_view levelID, int seconds) {
    LogLevelSucceeded(levelID, seconds, {});
}
// The duration is recorded as given, with no range check: 90 becomes a level_duration of 90, and 0
// or a negative number goes through as well.
void Analytics::LogLevelSucceeded(std::string_view levelID, int seconds, const ValueMap& parameters) {
    AnalyticsClient::current().logEvent(AnalyticsEventName::LevelSuccess, parameters,
                                        {{"level_id", EventValue(levelID)},
                                         {"level_duration", EventValue(static_cast<std::int32_t>(seconds))}},
                                        Keys::FromCaller);
}

void Analytics::LogLevelFailed(std::string_view levelID) {
    // ValueMap{} is needed here for the same reason as in LogLevelSucceeded: {} would be taken as
    // zero seconds.
    LogLevelFailed(levelID, ValueMap{});
}
void Analytics::LogLevelFailed(std::string_view levelID, const ValueMap& parameters) {
    AnalyticsClient::current().logEvent(AnalyticsEventName::LevelFailed, parameters,
                                        {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}
void Analytics::LogLevelFailed(std::string_view levelID, int seconds) {
    LogLevelFailed(levelID, seconds, {});
}
// Differs from the overload without seconds by the level_duration extra alone; the caller's
// parameters are passed on untouched in both.
void Analytics::LogLevelFailed(std::string_view levelID, int seconds, const ValueMap& parameters) {
    AnalyticsClient::current().logEvent(AnalyticsEventName::LevelFailed, parameters,
                                        {{"level_id", EventValue(levelID)},
                                         {"level_duration", EventValue(static_cast<std::int32_t>(seconds))}},
                                        Keys::FromCaller);
}

void Analytics::LogLevelResumed(std::string_view levelID) {
    LogLevelResumed(levelID, {});
}
void Analytics::LogLevelResumed(std::string_view levelID, const ValueMap& parameters) {
    AnalyticsClient::current().logEvent(AnalyticsEventName::LevelResumed, parameters,
                                        {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}

void Analytics::LogScreen(std::string_view screenName) {
    ValueMap p;
    p.set("screen_name", std::string(screenName));
    AnalyticsClient::current().logEvent(AnalyticsEventName::Screen, p);
}

// Both names are recorded, so buttons of the same name on two screens can be told apart.
void Analytics::LogButton(std::string_view screenName, std::string_view buttonName) {
    ValueMap p;
    p.set("screen_name", std::string(screenName));
    p.set("button", std::string(buttonName));
    AnalyticsClient::current().logEvent(AnalyticsEventName::Button, p);
}

namespace {
// Expects texts that purchaseTexts has already been through, since it copies them unchecked. The
// price stays a number and is not turned into text.
ValueMap purchaseParameters(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt) {
    ValueMap p;
    p.set("sku", std::string(sku));
    p.set("price", price);
    p.set("currency", std::string(currency));
    p.set("receipt", std::string(receipt));
    return p;
}
} // namespace

namespace {
// The texts of a purchase, repaired where they are not valid UTF-8: they go to attribution
// library B and into the event, and neither can carry broken text. One line names what was
// repaired.
struct PurchaseTexts {
    // Own copies, so they do not depend on the caller's views. publicKey is filled from an empty
    // default in the purchases that pass no key.
    std::string sku, currency, receipt, publicKey;
};
PurchaseTexts purchaseTexts(const Diagnostics& diagnostic, std::string_view sku, std::string_view currency,
                            std::string_view receipt, std::string_view publicKey = {}) {
    PurchaseTexts t;
    std::string broken;
    // Valid text is copied unchanged; only invalid text is replaced and has its name added to the
    // list for the message.
    auto take = [&](std::string& out, std::string_view text, const char* name) {
        if (isValidUtf8(text)) {
            out = std::string(text);
            return;
        }
        out = withValidUtf8(text);
        // The separator goes in front of the second and later names: a broken sku and receipt give
        // "sku, receipt".
        broken += broken.empty() ? name : std::string(", ") + name;
    };
    take(t.sku, sku, "sku");
    take(t.currency, currency, "currency");
    take(t.receipt, receipt, "receipt");
    take(t.publicKey, publicKey, "publicKeyForAndroid");
    // One message for the whole purchase, however many texts were repaired. It gives the names of
    // the arguments and not their contents, so no receipt or key is written to the log here.
    if (!broken.empty()) {
        diagnostic(LogKind::Error, LogLevel::ERROR,
                   "LogPurchase: " + broken + " not valid UTF-8; each invalid byte was replaced by U+FFFD");
    }
    return t;
}
} // namespace

// The texts are repaired once, before either use, so library B and the event get the same sku and
// currency. The receipt goes into the event but is not passed to sendPurchase.
void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt) {
    AnalyticsClient& client = AnalyticsClient::current();
    const PurchaseTexts t = purchaseTexts(client.diagnostics, sku, currency, receipt);
    client.attribution.sendPurchase(client.engine(), t.sku, price, t.currency);
    client.logEvent(AnalyticsEventName::Purchase, purchaseParameters(t.sku, price, t.currency, t.receipt));
}

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt, const ValueMap& parameters) {
    AnalyticsClient& client = AnalyticsClient::current();
    const PurchaseTexts t = purchaseTexts(client.diagnostics, sku, currency, receipt);
    client.attribution.sendPurchase(client.engine(), t.sku, price, t.currency);
    ValueMap p = purchaseParameters(t.sku, price, t.currency, t.receipt);
    // Declared outside the loop so that it outlives the map being walked, which may refer to it.
    ValueMap storage;
    // The caller's names are filtered before the merge, because the merged map is logged with Keys
    // at FromClient: from then on nothing tells the caller's names from the client's own.
    for (const auto& [k, v] : client.recorder.removeReservedKeys(parameters, storage, client.diagnostics))
        p.set(k, v);
    client.logEvent(AnalyticsEventName::Purchase, p);
}

// Calls validateReceipt where the other two overloads call sendPurchase, so a purchase takes one
// of the two paths and not both. The public key is used for that call alone and is not put into
// the event.
void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt, std::string_view publicKeyForAndroid) {
    AnalyticsClient& client = AnalyticsClient::current();
    const PurchaseTexts t = purchaseTexts(client.diagnostics, sku, currency, receipt, publicKeyForAndroid);
    client.attribution.validateReceipt(client.engine(), client.diagnostics, t.receipt, price, t.currency,
                                       t.publicKey);
    client.logEvent(AnalyticsEventName::Purchase, purchaseParameters(t.sku, price, t.currency, t.receipt));
}

// Sets the property without the reserved-key check of SetUserProperty, as the name is fixed here.
// The properties are saved on each call.
void Analytics::SetUserID(std::string_view userID) {
    AnalyticsClient::current().setUserProperty("user_id", std::string(userID));
}

void Analytics::SetUserProperty(std::string_view key, TypedValue value) {
    AnalyticsClient& client = AnalyticsClient::current();
    // A reserved name ends the call before anything changes, so neither the properties in memory
    // nor their file are touched.
    if (client.recorder.isReservedKey(key, client.diagnostics)) return;
    client.setUserProperty(key, std::move(value));
}

} // namespace sb
