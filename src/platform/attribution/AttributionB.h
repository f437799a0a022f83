#pragma once

#include "platform/attribution/AttributionJournal.h"
#include "platform/attribution/AttributionProfile.h"
#include "platform/context/EngineSystem.h"
#include "platform/util/Random.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sb {

class EngineContext;

// Attribution library B of this build. It answers by name: after initialising it sends its
// conversion data to a scene object named at initialisation (`World::sendMessage`, the
// operations below), and it answers receipt validations through the object and the two method
// names registered for them. Named events, validations and consent are recorded, never sent
// anywhere. What it delivers comes from the seeded simulation profile. Every call goes into the
// journal "attribution-b.jsonl"; the developer key and public keys only ever appear masked.
class AttributionB : public EngineSystem {
public:
    static constexpr const char* kJournalFile = "attribution-b.jsonl";

    // The operations library B calls on the receiver object, each with one string argument.
    static constexpr const char* kConversionData = "onConversionData";
    static constexpr const char* kConversionDataError = "onConversionDataError";
    static constexpr const char* kAppOpenAttribution = "onAppOpenAttribution";

    using Values = std::vector<std::pair<std::string, std::string>>; // in the caller's order
    struct SentEvent {
        std::string name;
        Values values;
        bool trackingDisabled = false; // made while device tracking was off: kept, not reported
    };

    // The engine's library, made on first use.
    static AttributionB& of(EngineContext& engine);
    explicit AttributionB(EngineContext& engine);

    bool useProfile(std::string_view text);
    void setProfile(AttributionProfile profile);
    const AttributionProfile& profile() const { return profile_; }

    void setDevKey(std::string_view devKey);
    void setIsDebug(bool debug);
    void initSDK(std::string_view devKey, std::string_view callbackObjectName);
    void sendEvent(std::string_view eventName, const Values& values);
    void setValidationCallbacks(std::string_view objectName, std::string_view successMethod,
                                std::string_view failureMethod);
    void validateReceipt(std::string_view publicKey, std::string_view purchaseData,
                         std::string_view signature, std::string_view price, std::string_view currency,
                         const Values& extra);
    void setDeviceTrackingDisabled(bool disabled);

    bool isInitialized() const { return initialized_; }
    bool isDebug() const { return debug_; }
    bool isDeviceTrackingDisabled() const { return trackingDisabled_; }
    const std::vector<SentEvent>& sentEvents() const { return events_; }
    std::size_t pendingAnswers() const { return pending_.size(); }
    const AttributionJournal& journal() const { return journal_; }

    void afterFrameHooks() override;

private:
    struct Pending {
        std::int64_t frame = 0;
        std::string object;
        std::string method;
        std::string argument;
    };
    void note(std::string_view call, std::initializer_list<std::pair<const char*, std::string>> fields = {});
    void answer(int frames, std::string object, std::string method, std::string argument);
    std::string conversionData();
    bool validates();

    EngineContext* engine_;
    AttributionProfile profile_;
    Random random_;
    std::size_t validationsUsed_ = 0;
    std::string devKey_;
    std::string callbackObject_;
    bool debug_ = false;
    bool initialized_ = false;
    bool trackingDisabled_ = false;
    struct ValidationTarget {
        std::string object;
        std::string successMethod;
        std::string failureMethod;
    };
    std::optional<ValidationTarget> validationTarget_;
    std::vector<SentEvent> events_;
    std::vector<Pending> pending_;
    AttributionJournal journal_;
};

} // namespace sb
