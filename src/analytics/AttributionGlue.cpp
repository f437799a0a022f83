// What the analytics client sends to the attribution libraries, and what it records from them.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsState.h"
#include "analytics/AttributionGlue.h"
#include "analytics/ConversionDataReceiver.h"
#include "analytics/EventRecorder.h"
#include "core/StoredKeys.h"
#include "platform/attribution/AttributionA.h"
#include "platform/attribution/AttributionB.h"
#include "platform/scene/GameObject.h"
#include "platform/util/Chars.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>

namespace sb {

namespace client {
// The highest level started so far, a milestone for attribution library B.
void stepHighestLevel(std::string_view levelID) {
    // The stored value only rises here: each new level must beat it, so replaying a level or going
    // back to an earlier one ends before anything is written or sent.
    StoredSettings& prefs = Engine::current().settings();
    const int highest = prefs.getInt(StoredKey::LastLevel, 0);
    int level = 0;
    const char* end = levelID.data() + levelID.size();
    auto [p, ec] = std::from_chars(levelID.data(), end, level);
    // from_chars stops at the first character that is not a digit, so p != end catches trailing
    // text such as "12b". Such an id becomes 0 and can never exceed the stored level, which starts
    // at 0.
    if (ec != std::errc() || p != end) level = 0;
    // Ids from 1000 up carry the level in their thousands: 7001 / 1000 is 7. Smaller ids are the
    // level itself, so "12" is level 12.
    if (level >= 1000) level /= 1000;
    if (highest >= level) return;
    // Written even when no settings are present or the level is not listed, because the stored
    // value follows progress and not what was sent.
    prefs.setInt(StoredKey::LastLevel, level);
    const auto& tw = state().twSettings;
    if (!tw) return;
    for (int v : tw->LevelAchievedCounts) {
        if (v == level) {
            // LogAppsflyerEvent checks again that library B is on, so nothing is sent without its
            // key. With 7 in the list, "7001" sends "level_achieved_7".
            Analytics::LogAppsflyerEvent("level_achieved_" + std::to_string(level));
            break;
        }
    }
}

} // namespace client

using namespace client;

namespace {
// Gives a borrowed pointer that the shared state keeps alive, or null while no record is set. Use
// it at once instead of storing it, since replacing the record may free the old one.
const TarnwickSettings* attributionSettings() {
    return state().twSettings.get();
}

// The price as the purchase reports it: shortest text that reads back as the same number,
// always with "." whatever the user's language.
std::string priceText(double price) {
    char buf[64];
    auto [end, ec] = sb::toChars(buf, buf + sizeof buf, price);
    // Built from the range because the buffer is not null-terminated; the purchase still gets a
    // number, "0", if the conversion fails.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}
} // namespace

bool Analytics::IsKochavaEnabled() {
    const TarnwickSettings* tw = attributionSettings();
    // Both a missing record and an empty id mean off, so callers need no null check of their own.
    return tw && !tw->KochavaAndroidGUID.empty();
}

bool Analytics::IsAppsFlyerEnabled() {
    const TarnwickSettings* tw = attributionSettings();
    return tw && !tw->AppsFlyerSDKKey.empty();
}

// Call this only after IsKochavaEnabled() has returned true, because the settings pointer is used
// here without a check.
void Analytics::InitKochava() {
    AttributionA& a = AttributionA::of(Engine::current());
    a.setAppId(attributionSettings()->KochavaAndroidGUID);
    a.setRetrieveAttribution(true);
    // The lambda captures nothing, so it stays valid however late the library calls it. The data
    // is recorded unparsed, as one string under "data".
    a.setAttributionHandler([](const std::string& data) {
        ValueMap p;
        p.set("data", data);
        LogEvent("attribution", p);
    });
    // Comes last, so that the library starts with its id and handler already set.
    a.initialize();
}

// Needs IsAppsFlyerEnabled() to be true beforehand, as the key is read straight from the settings
// record.
void Analytics::InitAppsFlyer() {
    Engine& engine = Engine::current();
    // Library B finds its receiver by registered operation names; make sure they are known even
    // where the game's registration did not run (tools, tests).
    if (!engine.registry().find(std::type_index(typeid(ConversionDataReceiver))))
        registerConversionDataReceiver(engine.registry());
    // Library B addresses its callbacks to an object by name, so the object is created under the
    // same constant that initSDK and ValidateReceipt pass.
    GameObject& go = engine.world().createObject(ConversionDataReceiver::kObjectName);
    go.addComponent<ConversionDataReceiver>();
    // Without this a scene change would destroy the receiver and later callbacks would have no
    // target.
    engine.world().dontDestroyOnLoad(go);
    const std::string& key = attributionSettings()->AppsFlyerSDKKey;
    AttributionB& b = AttributionB::of(engine);
    b.setDevKey(key);
    b.setIsDebug(true);
    b.initSDK(key, ConversionDataReceiver::kObjectName);
}

void Analytics::LogAppsflyerEvent(std::string_view eventName) {
    // Callers may send without asking first: with library B off, the event is dropped without a
    // message.
    if (!IsAppsFlyerEnabled()) return;
    AttributionB::of(Engine::current()).sendEvent(eventName, {});
}

void Analytics::LogAppsflyerPurchase(std::string_view sku, double price, std::string_view currency) {
    if (!IsAppsFlyerEnabled()) return;
    std::string upper(currency);
    // Each character goes through unsigned char because std::toupper has undefined behaviour for
    // negative char values. "eur" becomes "EUR".
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A price of 4.99 is sent as the text "4.99" with a quantity of "1".
    AttributionB::of(Engine::current())
        .sendEvent("af_purchase", {{"af_currency", upper},
                                   {"af_revenue", priceText(price)},
                                   {"af_quantity", "1"},
                                   {"af_content_id", std::string(sku)}});
}

void Analytics::ValidateReceipt(std::string_view receipt, double price, std::string_view currency,
                                std::string_view publicKeyForAndroid) {
    // The store's receipt carries the purchase data and its signature as JSON text inside JSON
    // text. A receipt without them is the caller's mistake: say so, still record the purchase.
    auto fail = [](const char* why) {
        Engine::current().log().error(std::string(DEBUG_PREFIX) +
                                      "LogPurchase: receipt not validated: " + why);
    };
    // The third argument turns parse exceptions off: bad JSON comes back discarded and is reported
    // through fail, so a broken receipt never throws into the purchase call.
    const auto outer = nlohmann::json::parse(receipt, nullptr, false);
    if (outer.is_discarded() || !outer.is_object()) return fail("the receipt is not a JSON object");
    const auto payload = outer.find("Payload");
    if (payload == outer.end() || !payload->is_string()) return fail("the receipt has no \"Payload\" text");
    // The inner document is text within the outer one, hence the second parse. get_ref reads the
    // string in place, and the is_string() check before it is what keeps it from throwing.
    const auto inner = nlohmann::json::parse(payload->get_ref<const std::string&>(), nullptr, false);
    if (inner.is_discarded() || !inner.is_object()) return fail("the \"Payload\" is not a JSON object");
    const auto json = inner.find("json");
    const auto signature = inner.find("signature");
    if (json == inner.end() || !json->is_string() || signature == inner.end() || !signature->is_string())
        return fail("the \"Payload\" lacks the \"json\" or \"signature\" text");
    AttributionB& b = AttributionB::of(Engine::current());
    // The callbacks are registered before the request goes out, so its answer has somewhere to go.
    // The two method names are plain text and must match the operations registered for the
    // receiver.
    b.setValidationCallbacks(ConversionDataReceiver::kObjectName, "onInAppBillingSuccess",
                             "onInAppBillingFailure");
    // The inner "json" text is handed over untouched; parsing it and writing it again could change
    // its bytes, and the signature would no longer match.
    b.validateReceipt(publicKeyForAndroid, json->get_ref<const std::string&>(),
                      signature->get_ref<const std::string&>(), priceText(price), currency, {});
}

void Analytics::LogAdjustAttribution(std::string_view adid, std::string_view network,
                                     std::string_view adgroup, std::string_view campaign,
                                     std::string_view creative, std::string_view clickLabel,
                                     std::string_view trackerName, std::string_view trackerToken) {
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
        // Empty fields are left out instead of being recorded as empty text. If all of them are
        // empty, the event is still logged, with no parameters.
        if (!value.empty()) p.set(key, std::string(value));
    }
    logEventInternal("attribution", p);
}

void Analytics::SetHasUserConsent(bool isGranted) {
    Engine& engine = Engine::current();
    if (IsKochavaEnabled()) AttributionA::of(engine).setConsentGranted(isGranted);
    // The flag is inverted for library B, which is told when tracking is disabled: refusing
    // consent passes true. A library that is off is told nothing.
    if (IsAppsFlyerEnabled()) AttributionB::of(engine).setDeviceTrackingDisabled(!isGranted);
}

} // namespace sb
