/*
 * Passes events, purchases, receipts and consent on to two attribution libraries, each switched on
 * by its own key in the settings record. That record has to be set before anything is started: the
 * two start methods read it without a null check, so Init asks aEnabled() or bEnabled() first.
 * Starting library B also creates the scene object that receives its callbacks, and receipt
 * validation later names the same object. Named events and purchases are dropped silently while
 * library B is off. Level milestones go through the stored highest level, so a repeated level
 * sends nothing.
 */
#include "analytics/AttributionForwarder.h"

#include "analytics/ConversionDataReceiver.h"
#include "analytics/Diagnostics.h"
#include "core/StoredKeys.h"
#include "platform/attribution/AttributionA.h"
#include "platform/attribution/AttributionB.h"
#include "platform/content/Registry.h"
#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/storage/StoredSettings.h"
#include "platform/util/Chars.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <typeindex>

namespace sb::client {

namespace {
// The price as the purchase reports it: shortest text that reads back as the same number,
// always with "." whatever the user's language.
std::string priceText(double price) {
    char buf[64];
    auto [end, ec] = sb::toChars(buf, buf + sizeof buf, price);
    // The characters in buf have no terminating null, so the string is built from the range up to
    // end. A failed conversion gives "0".
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}
} // namespace

void AttributionForwarder::startA(EngineContext& engine,
                                  std::function<void(const std::string&)> onAttribution) {
    AttributionA& a = AttributionA::of(engine);
    a.setAppId(settings_->KochavaAndroidGUID);
    a.setRetrieveAttribution(true);
    // The handler and the options are set before initialize(), so they are in place when the
    // library starts.
    a.setAttributionHandler(std::move(onAttribution));
    a.initialize();
}

void AttributionForwarder::startB(EngineContext& engine) {
    // Library B finds its receiver by registered operation names; make sure they are known even
    // where the game's registration did not run (tools, tests).
    if (!engine.registry().find(std::type_index(typeid(ConversionDataReceiver))))
        registerConversionDataReceiver(engine.registry());
    // The receiver exists before initSDK is given its name, so an early callback already finds its
    // target.
    GameObject& go = engine.world().createObject(ConversionDataReceiver::kObjectName);
    go.addComponent<ConversionDataReceiver>();
    // Callbacks can come long after start-up, so the receiver must outlive scene changes.
    engine.world().dontDestroyOnLoad(go);
    const std::string& key = settings_->AppsFlyerSDKKey;
    AttributionB& b = AttributionB::of(engine);
    b.setDevKey(key);
    b.setIsDebug(true);
    b.initSDK(key, ConversionDataReceiver::kObjectName);
}

void AttributionForwarder::sendB(EngineContext& engine, std::string_view eventName) {
    if (!bEnabled()) return;
    AttributionB::of(engine).sendEvent(eventName, {});
}

void AttributionForwarder::sendPurchase(EngineContext& engine, std::string_view sku, double price,
                                        std::string_view currency) {
    if (!bEnabled()) return;
    // A copy, because the view's text cannot be changed: "usd" is sent as "USD". The cast to
    // unsigned char matters, as std::toupper is undefined for negative values other than EOF.
    std::string upper(currency);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // All values travel as text. The quantity is fixed at 1, so the price stands for the whole
    // purchase.
    AttributionB::of(engine).sendEvent("af_purchase", {{"af_currency", upper},
                                                       {"af_revenue", priceText(price)},
                                                       {"af_quantity", "1"},
                                                       {"af_content_id", std::string(sku)}});
}

void AttributionForwarder::validateReceipt(EngineContext& engine, const Diagnostics& diagnostics,
                                           std::string_view receipt, double price, std::string_view currency,
                                           std::string_view publicKeyForAndroid) {
    // The store's receipt carries the purchase data and its signature as JSON text inside JSON
    // text. A receipt without them is the caller's mistake: say so, still record the purchase.
    auto fail = [&](const char* why) {
        diagnostics.always(LogKind::Error, std::string("LogPurchase: receipt not validated: ") + why);
    };
    // With exceptions switched off, malformed text yields a discarded value, which takes the same
    // path as a receipt of the wrong shape.
    const auto outer = nlohmann::json::parse(receipt, nullptr, false);
    if (outer.is_discarded() || !outer.is_object()) return fail("the receipt is not a JSON object");
    const auto payload = outer.find("Payload");
    if (payload == outer.end() || !payload->is_string()) return fail("the receipt has no \"Payload\" text");
    // "Payload" is a string that has to be parsed a second time, as in
    // {"Payload":"{\"json\":\"...\",\"signature\":\"...\"}"}.
    const auto inner = nlohmann::json::parse(payload->get_ref<const std::string&>(), nullptr, false);
    if (inner.is_discarded() || !inner.is_object()) return fail("the \"Payload\" is not a JSON object");
    const auto json = inner.find("json");
    const auto signature = inner.find("signature");
    if (json == inner.end() || !json->is_string() || signature == inner.end() || !signature->is_string())
        return fail("the \"Payload\" lacks the \"json\" or \"signature\" text");
    AttributionB& b = AttributionB::of(engine);
    b.setValidationCallbacks(ConversionDataReceiver::kObjectName, "onInAppBillingSuccess",
                             "onInAppBillingFailure");
    // The purchase text is passed on exactly as received, since a signature holds only for the
    // exact text that was signed. The currency keeps its case here, unlike in sendPurchase.
    b.validateReceipt(publicKeyForAndroid, json->get_ref<const std::string&>(),
                      signature->get_ref<const std::string&>(), priceText(price), currency, {});
}

void AttributionForwarder::setConsent(EngineContext& engine, bool granted) {
    if (aEnabled()) AttributionA::of(engine).setConsentGranted(granted);
    // Library B takes the opposite flag: consent granted means tracking is not disabled.
    if (bEnabled()) AttributionB::of(engine).setDeviceTrackingDisabled(!granted);
}

void AttributionForwarder::stepHighestLevel(EngineContext& engine, std::string_view levelID) {
    StoredSettings& prefs = engine.settings();
    const int highest = prefs.getInt(StoredKey::LastLevel, 0);
    int level = 0;
    const char* end = levelID.data() + levelID.size();
    auto [p, ec] = std::from_chars(levelID.data(), end, level);
    // The whole id must be a number that fits an int. "7a", an empty id or an overflowing one
    // counts as level 0, which the check against the stored highest level then drops.
    if (ec != std::errc() || p != end) level = 0;
    // Integer division keeps the thousands: "7001" gives 7 and "12003" gives 12, while "999" stays
    // 999.
    if (level >= 1000) level /= 1000;
    if (highest >= level) return;
    // Stored before the settings are looked at, so progress counts even without them; a milestone
    // passed in that time is not sent later.
    prefs.setInt(StoredKey::LastLevel, level);
    if (!settings_) return;
    for (int v : settings_->LevelAchievedCounts) {
        if (v == level) {
            // Only the level just reached is compared: a jump from 3 to 7 does not send a listed
            // 5. The break keeps a value listed twice from being sent twice.
            sendB(engine, "level_achieved_" + std::to_string(level));
            break;
        }
    }
}

} // namespace sb::client
