// The logging operations of the analytics client (events, purchases, user properties): each
// turns its arguments into parameters for the one event writer (EventRecorder).

#include "analytics/Analytics.h"

#include "analytics/AnalyticsState.h"
#include "analytics/AttributionGlue.h"
#include "analytics/EventRecorder.h"

namespace sb {

using namespace client;

void Analytics::LogEvent(std::string_view eventName, const ValueMap& parameters) {
    logEventInternal(eventName, parameters, {}, Keys::FromCaller);
}
void Analytics::LogEvent(std::string_view eventName) {
    logEventInternal(eventName, {});
}

void Analytics::LogAdDisplayed(AdType adType, std::string_view source) {
    ValueMap p;
    p.set("ad_type", std::string(enumName(adType)));
    p.set("ad_source", std::string(source));
    logEventInternal("ad_displayed", p);
}

void Analytics::LogAdDisplayed(AdType adType, std::string_view source, std::string_view levelID) {
    ValueMap p;
    p.set("ad_type", std::string(enumName(adType)));
    p.set("ad_source", std::string(source));
    p.set("level_id", std::string(levelID));
    logEventInternal("ad_displayed", p);
}

void Analytics::LogLevelStarted(std::string_view levelID) {
    LogLevelStarted(levelID, {});
}
void Analytics::LogLevelStarted(std::string_view levelID, const ValueMap& parameters) {
    stepHighestLevel(levelID);
    logEventInternal("level_start", parameters, {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}

void Analytics::LogLevelSucceeded(std::string_view levelID) {
    LogLevelSucceeded(levelID, ValueMap{});
}
void Analytics::LogLevelSucceeded(std::string_view levelID, const ValueMap& parameters) {
    logEventInternal("level_success", parameters, {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}
void Analytics::LogLevelSucceeded(std::string_view levelID, int seconds) {
    LogLevelSucceeded(levelID, seconds, {});
}
void Analytics::LogLevelSucceeded(std::string_view levelID, int seconds, const ValueMap& parameters) {
    logEventInternal("level_success", parameters,
                     {{"level_id", EventValue(levelID)},
                      {"level_duration", EventValue(static_cast<std::int32_t>(seconds))}},
                     Keys::FromCaller);
}

void Analytics::LogLevelFailed(std::string_view levelID) {
    LogLevelFailed(levelID, ValueMap{});
}
void Analytics::LogLevelFailed(std::string_view levelID, const ValueMap& parameters) {
    logEventInternal("level_failed", parameters, {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}
void Analytics::LogLevelFailed(std::string_view levelID, int seconds) {
    LogLevelFailed(levelID, seconds, {});
}
void Analytics::LogLevelFailed(std::string_view levelID, int seconds, const ValueMap& parameters) {
    logEventInternal("level_failed", parameters,
                     {{"level_id", EventValue(levelID)},
                      {"level_duration", EventValue(static_cast<std::int32_t>(seconds))}},
                     Keys::FromCaller);
}

void Analytics::LogLevelResumed(std::string_view levelID) {
    LogLevelResumed(levelID, {});
}
void Analytics::LogLevelResumed(std::string_view levelID, const ValueMap& parameters) {
    logEventInternal("level_resumed", parameters, {{"level_id", EventValue(levelID)}}, Keys::FromCaller);
}

void Analytics::LogScreen(std::string_view screenName) {
    ValueMap p;
    p.set("screen_name", std::string(screenName));
    logEventInternal("screen", p);
}

void Analytics::LogButton(std::string_view screenName, std::string_view buttonName) {
    ValueMap p;
    p.set("screen_name", std::string(screenName));
    p.set("button", std::string(buttonName));
    logEventInternal("button", p);
}

namespace {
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
    std::string sku, currency, receipt, publicKey;
};
PurchaseTexts purchaseTexts(std::string_view sku, std::string_view currency, std::string_view receipt,
                            std::string_view publicKey = {}) {
    PurchaseTexts t;
    std::string broken;
    auto take = [&](std::string& out, std::string_view text, const char* name) {
        if (isValidUtf8(text)) {
            out = std::string(text);
            return;
        }
        out = withValidUtf8(text);
        broken += broken.empty() ? name : std::string(", ") + name;
    };
    take(t.sku, sku, "sku");
    take(t.currency, currency, "currency");
    take(t.receipt, receipt, "receipt");
    take(t.publicKey, publicKey, "publicKeyForAndroid");
    if (!broken.empty()) {
        diagnostic(LogKind::Error, LogLevel::ERROR,
                   "LogPurchase: " + broken + " not valid UTF-8; each invalid byte was replaced by U+FFFD");
    }
    return t;
}
} // namespace

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt) {
    const PurchaseTexts t = purchaseTexts(sku, currency, receipt);
    LogAppsflyerPurchase(t.sku, price, t.currency);
    logEventInternal("purchase", purchaseParameters(t.sku, price, t.currency, t.receipt));
}

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt, const ValueMap& parameters) {
    const PurchaseTexts t = purchaseTexts(sku, currency, receipt);
    LogAppsflyerPurchase(t.sku, price, t.currency);
    ValueMap p = purchaseParameters(t.sku, price, t.currency, t.receipt);
    ValueMap storage;
    for (const auto& [k, v] : removeReservedKeys(parameters, storage))
        p.set(k, v);
    logEventInternal("purchase", p);
}

void Analytics::LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt, std::string_view publicKeyForAndroid) {
    const PurchaseTexts t = purchaseTexts(sku, currency, receipt, publicKeyForAndroid);
    ValidateReceipt(t.receipt, price, t.currency, t.publicKey);
    logEventInternal("purchase", purchaseParameters(t.sku, price, t.currency, t.receipt));
}

void Analytics::SetUserID(std::string_view userID) {
    state().userProperties.set("user_id", std::string(userID));
    ++state().userVersion;
    SaveUserProperties();
}

void Analytics::SetUserProperty(std::string_view key, TypedValue value) {
    if (isReservedKey(state(), key)) return;
    state().userProperties.set(key, std::move(value));
    ++state().userVersion;
    SaveUserProperties();
}

} // namespace sb
