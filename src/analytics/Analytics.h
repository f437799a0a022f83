#pragma once

#include "analytics/AnalyticsTypes.h"
#include "platform/log/Log.h"
#include "platform/scene/Component.h"
#include "platform/serial/TypedValue.h"
#include "platform/time/Routine.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

class StoredSettings;

// One A/B test: the player falls, once and for good, into a group that every event carries.
class ABTest {
public:
    ABTest(float percent, std::string name, int groupCount)
        : Percent(percent), Name(std::move(name)), GroupCount(groupCount) {}

    float Percent;
    std::string Name;
    int GroupCount;
    float randomNumberCache = -1.f;

    // The group (0: not in the test) and the membership, from the number drawn for this
    // installation and kept in `stored`; without it, in the stored settings of the engine in use.
    int GroupID(StoredSettings& stored);
    bool IsInTest(StoredSettings& stored);
    int GroupID();
    bool IsInTest();

private:
    float RandomNumber(StoredSettings& stored);
};

// Settings of the analytics client, filled through the builder and handed over once.
struct Settings {
    bool EnableAppLogHandling = true;
    float PushInterval = 3.f;
    std::optional<std::string> BundleIdentifier;
    std::optional<std::string> BundleVersion;
    std::optional<std::string> DeviceIdentifier;
    LogLevel logLevel = LogLevel::WARNING;
    std::shared_ptr<std::vector<ABTest>> ABTests = std::make_shared<std::vector<ABTest>>();
    ValueMap InitProperties;
};

class AnalyticsBuilder {
public:
    Settings settings;
    AnalyticsBuilder& SetLogLevel(LogLevel level);
    AnalyticsBuilder& SetAbTests(std::shared_ptr<std::vector<ABTest>> abTests);
    void Build();
};

// The analytics client: a class-wide facade over one persistent component. It records events
// as compact JSON documents into the event log, keeps the log and the user properties on disk,
// and uploads batches to the collection endpoint.
class Analytics : public Component {
public:
    static AnalyticsBuilder& Builder();
    static void Init(Settings& settings);
    static Analytics* instance();

    static void LogEvent(std::string_view eventName, const ValueMap& parameters);
    static void LogEvent(std::string_view eventName);
    static void LogAdDisplayed(AdType adType, std::string_view source);
    static void LogAdDisplayed(AdType adType, std::string_view source, std::string_view levelID);
    static void LogLevelStarted(std::string_view levelID);
    static void LogLevelStarted(std::string_view levelID, const ValueMap& parameters);
    static void LogLevelSucceeded(std::string_view levelID);
    static void LogLevelSucceeded(std::string_view levelID, const ValueMap& parameters);
    static void LogLevelSucceeded(std::string_view levelID, int seconds);
    static void LogLevelSucceeded(std::string_view levelID, int seconds, const ValueMap& parameters);
    static void LogLevelFailed(std::string_view levelID);
    static void LogLevelFailed(std::string_view levelID, const ValueMap& parameters);
    static void LogLevelFailed(std::string_view levelID, int seconds);
    static void LogLevelFailed(std::string_view levelID, int seconds, const ValueMap& parameters);
    static void LogLevelResumed(std::string_view levelID);
    static void LogLevelResumed(std::string_view levelID, const ValueMap& parameters);
    static void LogScreen(std::string_view screenName);
    static void LogButton(std::string_view screenName, std::string_view buttonName);
    static void LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt);
    static void LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt, const ValueMap& parameters);
    static void LogPurchase(std::string_view sku, double price, std::string_view currency,
                            std::string_view receipt, std::string_view publicKeyForAndroid);
    static void SetUserID(std::string_view userID);
    static void SetUserProperty(std::string_view key, TypedValue value);
    static int GetGroupForABTest(std::string_view abTestName);

    // Attribution. Library A is switched on by a non-empty `KochavaAndroidGUID`, library B by a
    // non-empty `AppsFlyerSDKKey` of the record "TarnwickSettings"; both are started by Init.
    static bool IsKochavaEnabled();
    static bool IsAppsFlyerEnabled();
    // Sends a named event with no values to library B when it is switched on.
    static void LogAppsflyerEvent(std::string_view eventName);
    // Records "attribution" with each argument that is not empty, under its own name.
    static void LogAdjustAttribution(std::string_view adid, std::string_view network,
                                     std::string_view adgroup, std::string_view campaign,
                                     std::string_view creative, std::string_view clickLabel,
                                     std::string_view trackerName, std::string_view trackerToken);
    // Consent for both libraries, each only when it is switched on.
    static void SetHasUserConsent(bool isGranted);

    // Application-log forwarding (subscribed by Init when EnableAppLogHandling is set): every
    // line becomes a "log" event while the token bucket has tokens.
    static void HandleApplicationLog(const std::string& condition, const std::string& stackTrace,
                                     LogKind type);
    static float DebugLogTokens();

    // Where uploads go: the collection endpoint base URL ("" switches uploads off). Without a
    // call, the SANDBAG_ANALYTICS_ENDPOINT variable or the content record "AnalyticsDeployment".
    static void SetEndpointBaseUrl(std::string baseUrl);
    // Time allowed for one upload request (60 s unless a test needs less).
    static void SetUploadTimeout(std::chrono::milliseconds timeout);
    static void AddAdvertisingIDReceivedListener(std::function<void(const std::string&)> listener);

    static void LoadUserProperties();
    static void LoadEventLog();
    static void SaveUserProperties();
    static void SaveEventLog();

    void onFrame() override;
    void onApplicationPause(bool paused) override;
    void onApplicationQuit() override;
    void onDestroy() override;

    // Inspection for tests and tools.
    static std::vector<std::string> EventLogSnapshot();
    // How many events wait in the log (the batch in flight not counted), without copying them.
    static std::size_t EventLogSize();
    // Moves the recorded events out of the log (tools and benchmarks).
    static std::vector<std::string> TakeEventLog();
    static bool IsRequestRunning();
    static float CurrentPushInterval();
    static const ValueMap& UserProperties();

    static constexpr const char* DEBUG_PREFIX = "TW_ANALYTICS: ";
    static constexpr const char* USER_PROPERTIES_FILE = "tw_an_us";
    static constexpr const char* EVENT_LOG_FILE = "tw_an_el";
    static constexpr int API_VERSION = 5;
    // Caps of one upload batch, oldest events first: at most this many events and this many
    // bytes of form body (the URL-encoded "datas" field). Over a link of 100 KB/s a full batch
    // takes about five seconds, well inside the request's time-out.
    static constexpr std::size_t kBatchMaxEvents = 500;
    static constexpr std::size_t kBatchMaxBodyBytes = 512 * 1024;
    // The push interval grows by a second per failed attempt up to this (unless the initial
    // interval is longer).
    static constexpr float kMaxPushInterval = 300.f;
    // The longest wait a Retry-After of the endpoint is honoured with.
    static constexpr std::chrono::seconds kMaxRetryAfter{3600};
    // At quit, how long a request in flight may take to finish.
    static constexpr std::chrono::milliseconds kQuitGrace{1000};

private:
    static void FixCultureInfo();
    Routine advertisingIdRoutine();
};

// The deployment's collection endpoint, a content record "AnalyticsDeployment".
struct AnalyticsDeployment {
    std::string EndpointBaseUrl;
    static constexpr const char* kResourcePath = "AnalyticsDeployment";
};

} // namespace sb
