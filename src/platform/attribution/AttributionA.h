#pragma once

#include "platform/attribution/AttributionJournal.h"
#include "platform/attribution/AttributionProfile.h"
#include "platform/context/EngineSystem.h"
#include "platform/util/Random.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

class EngineContext;

// Attribution library A of this build: it is given an application identifier, initialised,
// and, when asked to retrieve attribution data, hands that data to its handler a few frames
// after initialising (on the main thread, after routines). The data is made up by the seeded
// simulation profile. Every call goes into the journal "attribution-a.jsonl"; the application
// identifier only ever appears masked.
class AttributionA : public EngineSystem {
public:
    static constexpr const char* kJournalFile = "attribution-a.jsonl";
    using AttributionHandler = std::function<void(const std::string&)>;

    // The engine's library, made on first use.
    static AttributionA& of(EngineContext& engine);
    explicit AttributionA(EngineContext& engine);

    bool useProfile(std::string_view text);
    void setProfile(AttributionProfile profile);
    const AttributionProfile& profile() const { return profile_; }

    void setAppId(std::string_view appId);
    void setRetrieveAttribution(bool retrieve);
    void setAttributionHandler(AttributionHandler handler);
    void initialize();
    void setConsentGranted(bool granted);

    bool isInitialized() const { return initialized_; }
    std::optional<bool> consentGranted() const { return consent_; }
    const AttributionJournal& journal() const { return journal_; }

    void afterFrameHooks() override;

private:
    void note(std::string_view call, std::string_view key = {}, std::string_view value = {});
    std::string madeUpData();

    EngineContext* engine_;
    AttributionProfile profile_;
    Random random_;
    std::string appId_;
    bool retrieve_ = false;
    bool initialized_ = false;
    std::optional<bool> consent_;
    AttributionHandler handler_;
    std::optional<std::int64_t> deliveryFrame_;
    AttributionJournal journal_;
};

} // namespace sb
