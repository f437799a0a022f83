// Settings of the analytics client: enumeration names, A/B tests and the builder.

#include "analytics/Analytics.h"

#include "analytics/AnalyticsClient.h"
#include "core/StoredKeys.h"
#include "platform/context/EngineContext.h"
#include "platform/device/DeviceFacts.h"
#include "platform/storage/StoredSettings.h"

#include <cmath>
#include <random>

namespace sb {

using namespace client;

const char* enumName(LogLevel level) {
    switch (level) {
    case LogLevel::DEBUG:
        return "DEBUG";
    case LogLevel::WARNING:
        return "WARNING";
    case LogLevel::ERROR:
        return "ERROR";
    case LogLevel::FATAL:
        return "FATAL";
    }
    // Reached only by a value outside the enumeration, for instance one cast from a number.
    return "WARNING";
}

const char* enumName(AdType type) {
    switch (type) {
    case AdType::INTERSTITIAL:
        return "INTERSTITIAL";
    case AdType::REWARDED:
        return "REWARDED";
    case AdType::BANNER:
        return "BANNER";
    }
    return "INTERSTITIAL";
}

namespace {
// The player's number for a test is drawn once per installation from the operating system's
// random source: the engine's generator is seeded the same way on every device. Both ends of
// the closed range 0 to 1 can come out.
float drawInstallationRandom() {
    std::random_device rd;
    std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFF);
    // 0xFFFFFF is 24 bits, which a float holds exactly, so 0 gives exactly 0 and 16777215 exactly
    // 1.
    return static_cast<float>(bits(rd)) / static_cast<float>(0xFFFFFF);
}
} // namespace

// Looks in the cache, then in the stored settings, and draws only when both are negative, the mark
// for "no number yet". A drawn number is never negative, and storing it keeps the player's group
// the same in later runs.
float ABTest::RandomNumber(StoredSettings& stored) {
    if (randomNumberCache < 0.f) randomNumberCache = stored.getFloat(StoredKey::abTestRandom(Name), -1.f);
    if (randomNumberCache < 0.f) {
        randomNumberCache = drawInstallationRandom();
        stored.setFloat(StoredKey::abTestRandom(Name), randomNumberCache);
    }
    return randomNumberCache;
}

bool ABTest::IsInTest(StoredSettings& stored) {
    return RandomNumber(stored) < Percent;
}

// Stretches the part of the range below Percent over the groups. With Percent 0.5 and two groups,
// 0.2 gives 0.8 and so group 1, 0.3 gives 1.2 and so group 2, and 0.6 is outside the test.
int ABTest::GroupID(StoredSettings& stored) {
    const float r = RandomNumber(stored);
    // Also keeps a Percent of 0 away from the division below.
    if (!(r < Percent)) return 0;
    return static_cast<int>(std::ceil(r / Percent * static_cast<float>(GroupCount)));
}

bool ABTest::IsInTest() {
    return IsInTest(AnalyticsClient::current().engine().settings());
}

int ABTest::GroupID() {
    return GroupID(AnalyticsClient::current().engine().settings());
}

AnalyticsBuilder& AnalyticsBuilder::SetLogLevel(LogLevel level) {
    settings.logLevel = level;
    return *this;
}

// The list is shared, not copied, and must not be null, since GetGroupForABTest dereferences it.
AnalyticsBuilder& AnalyticsBuilder::SetAbTests(std::shared_ptr<std::vector<ABTest>> abTests) {
    settings.ABTests = std::move(abTests);
    return *this;
}

// Fills in only what was left unset, so values given beforehand win, and then starts the client.
void AnalyticsBuilder::Build() {
    if (!settings.BundleIdentifier) settings.BundleIdentifier = "com.sandbag.game";
    if (!settings.BundleVersion) settings.BundleVersion = "1.0.0";
    if (!settings.DeviceIdentifier)
        settings.DeviceIdentifier =
            deviceUniqueIdentifier(AnalyticsClient::current().engine().options().dataDir);
    Analytics::Init(settings);
}

int Analytics::GetGroupForABTest(std::string_view abTestName) {
    AnalyticsClient& client = AnalyticsClient::current();
    // Taken by reference so that the number drawn stays cached in the list. The first test of that
    // name wins; -1 means an unknown name, while 0 means not in the test.
    for (ABTest& t : *client.settings().ABTests) {
        if (t.Name == abTestName) return t.GroupID(client.engine().settings());
    }
    client.diagnostics(LogKind::Error, LogLevel::ERROR, "AB Test not found: " + std::string(abTestName));
    return -1;
}

} // namespace sb
