#pragma once

#include "publisher/TarnwickSettings.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sb {
class EngineContext;
class StoredSettings;
} // namespace sb

namespace sb::client {

class Diagnostics;

// What the client sends to the two attribution libraries: library A is switched on by a non-empty
// `KochavaAndroidGUID`, library B by a non-empty `AppsFlyerSDKKey` of the record
// "TarnwickSettings".
class AttributionForwarder {
public:
    void setSettings(std::shared_ptr<const TarnwickSettings> settings) { settings_ = std::move(settings); }

    bool aEnabled() const { return settings_ && !settings_->KochavaAndroidGUID.empty(); }
    bool bEnabled() const { return settings_ && !settings_->AppsFlyerSDKKey.empty(); }

    // Starts library A; its attribution data goes to `onAttribution`.
    void startA(EngineContext& engine, std::function<void(const std::string&)> onAttribution);
    // Starts library B with its receiver object (ConversionDataReceiver).
    void startB(EngineContext& engine);

    // A named event with no values, to library B when it is switched on.
    void sendB(EngineContext& engine, std::string_view eventName);
    void sendPurchase(EngineContext& engine, std::string_view sku, double price, std::string_view currency);
    // Checks the store's receipt and hands it to library B's validation; a receipt without the
    // purchase data and its signature is reported, the purchase is still recorded.
    void validateReceipt(EngineContext& engine, const Diagnostics& diagnostics, std::string_view receipt,
                         double price, std::string_view currency, std::string_view publicKeyForAndroid);
    void setConsent(EngineContext& engine, bool granted);

    // The highest level started so far is a milestone for library B: steps it from a level id
    // ("7001" is level 7) and sends "level_achieved_N" for the listed levels.
    void stepHighestLevel(EngineContext& engine, std::string_view levelID);

private:
    std::shared_ptr<const TarnwickSettings> settings_;
};

} // namespace sb::client
