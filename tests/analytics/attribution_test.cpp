/*
 * Boots an engine on temporary content and data folders with a publisher record holding two
 * library keys, starts analytics, and checks what reaches library A, library B and the recorded
 * events. A test calls boot, then sets a profile, clock or setting if it needs one, then start,
 * then logs through Analytics; the order matters because start initialises the libraries with what
 * is in place by then. Library answers arrive some frames later, so tests run frames before
 * looking for them. Results are read from sent events, the event snapshot, the engine log and the
 * journal files. The last test parses profile text without an engine.
 */
#include "TestSupport.h"

#include "analytics/Analytics.h"
#include "analytics/AnalyticsRegistration.h"
#include "analytics/ConversionDataReceiver.h"
#include "platform/attribution/AttributionA.h"
#include "platform/attribution/AttributionB.h"
#include "platform/content/Registration.h"
#include "platform/engine/Engine.h"
#include "publisher/TarnwickSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

using namespace sb;

namespace {

constexpr const char* kKeyA = "fixture-guid-a-93f1c2";
constexpr const char* kKeyB = "fixture-devkey-b-5d07e8";

// Keeps the snapshot's order, so got[0] is the earliest match. The ordered JSON type keeps the
// members as they stand in the text, which the Adjust test relies on.
std::vector<nlohmann::ordered_json> events(std::string_view type) {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& text : Analytics::EventLogSnapshot()) {
        auto j = nlohmann::ordered_json::parse(text);
        if (j["type"] == type) out.push_back(std::move(j));
    }
    return out;
}

// A missing file reads as empty text. A check that a key is absent from a journal therefore stands
// beside a check for something that must be present.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A game run with its own publisher record: content and data folders of its own, the record
// registered the way the game registers it.
class Attribution : public ::testing::Test {
protected:
    // Prepares a run without starting analytics, so that a test can still change profiles, the
    // clock or settings before start.
    void boot(std::string_view keyA, std::string_view keyB) {
        std::filesystem::create_directories(content.path() / "resources");
        nlohmann::json record = {{"type", "TarnwickSettings"},
                                 {"KochavaAndroidGUID", keyA},
                                 {"AppsFlyerSDKKey", keyB},
                                 {"LevelAchievedCounts", {2, 6}}};
        // The stream is a temporary that closes at the end of this statement, so the record is
        // complete on disk before the engine is built on that folder.
        std::ofstream(content / "resources/TarnwickSettings.json") << record.dump();
        Engine::Options o;
        o.contentDir = content.path();
        o.dataDir = data.path();
        engine = std::make_unique<Engine>(o);
        using S = TarnwickSettings;
        engine->registry()
            .record<S>("TarnwickSettings")
            .field("KochavaAndroidGUID", &S::KochavaAndroidGUID)
            .field("AppsFlyerSDKKey", &S::AppsFlyerSDKKey)
            .field("LevelAchievedCounts", &S::LevelAchievedCounts);
        registerAnalyticsTypes(engine->registry());
        Analytics::SetEndpointBaseUrl("");
    }
    void start() { Analytics::Builder().Build(); }
    AttributionB& libraryB() { return AttributionB::of(*engine); }
    // Searches from the newest event back and gives null when the name was not sent. The result
    // points into the library's own list, so read it before logging anything that may send another
    // event.
    const AttributionB::SentEvent* sentToB(std::string_view name) {
        const auto& sent = libraryB().sentEvents();
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }

    // Members are destroyed in reverse order: the engine goes first, then the folders it was
    // using.
    test::TempDir content;
    test::TempDir data;
    std::unique_ptr<Engine> engine;
};

TEST_F(Attribution, ALibraryWithoutItsKeyIsNeverTouchedNotEvenByConsent) {
    struct Case {
        const char* keyB;
    };
    // The case with a key comes first because only it expects level_achieved_6; run second, it
    // would find the milestone already spent.
    for (const Case c : {Case{kKeyB}, Case{""}}) { // one data folder: the milestone is reached once
        SCOPED_TRACE(c.keyB);
        boot("", c.keyB);
        start();
        engine->runFrames(10);
        Analytics::SetHasUserConsent(false);
        Analytics::LogAppsflyerEvent("click_inter_1");
        Analytics::LogPurchase("coins", 0.99, "usd", "receipt");
        // Level 6001 matches the 6 in LevelAchievedCounts {2, 6} and gives level_achieved_6.
        Analytics::LogLevelStarted("6001");
        // Looked up through system, which can answer null. AttributionA::of returns a reference
        // and so cannot express that the library is absent.
        EXPECT_EQ(engine->system<AttributionA>(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(data / AttributionA::kJournalFile));
        EXPECT_FALSE(Analytics::IsKochavaEnabled());
        EXPECT_EQ(events("purchase").size(), 1u); // analytics goes on regardless
        if (*c.keyB) {
            EXPECT_TRUE(libraryB().isDeviceTrackingDisabled());
            EXPECT_NE(sentToB("click_inter_1"), nullptr);
            EXPECT_NE(sentToB("level_achieved_6"), nullptr);
            EXPECT_NE(sentToB("af_purchase"), nullptr);
        } else {
            EXPECT_EQ(engine->system<AttributionB>(), nullptr);
            EXPECT_EQ(engine->world().find(ConversionDataReceiver::kObjectName), nullptr);
        }
        // Ends this run before the next boot. The assignment in boot alone would build the new
        // engine while the old one was still alive on the same data folder.
        engine.reset();
    }
}

TEST_F(Attribution, LibraryADeliversItsDataAFewFramesAfterInitialisingAndTheKeyStaysMasked) {
    boot(kKeyA, "");
    AttributionProfile profile;
    profile.data = R"({"attribution":"campaign","network":"fixture"})";
    // With a delay of 3 frames there is no event right after start, and the 5 frames run below are
    // enough for exactly one.
    profile.deliveryFrames = 3;
    AttributionA::of(*engine).setProfile(profile);
    start();
    EXPECT_TRUE(AttributionA::of(*engine).isInitialized());
    EXPECT_TRUE(events("attribution").empty());
    engine->runFrames(5);
    const auto got = events("attribution");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["data"], profile.data);

    Analytics::SetHasUserConsent(true);
    // Comparing with an optional tells consent given from consent never passed on, which a plain
    // bool could not.
    EXPECT_EQ(AttributionA::of(*engine).consentGranted(), std::optional<bool>(true));
    const std::string journal = readFile(data / AttributionA::kJournalFile);
    // The masked key has to be in the journal, which shows that the key was written about at all;
    // the full key must then be missing from the same text and from the log.
    EXPECT_NE(journal.find(maskSecret(kKeyA)), std::string::npos);
    EXPECT_NE(journal.find("setConsentGranted"), std::string::npos);
    EXPECT_EQ(journal.find(kKeyA), std::string::npos);
    for (const auto& m : engine->log().recent())
        EXPECT_EQ(m.message.find(kKeyA), std::string::npos) << m.message;
}

TEST_F(Attribution, ConversionDataDeliveredTwiceIsRecordedOnce) {
    boot("", kKeyB);
    std::string error;
    // The data member is itself JSON text, hence the escaped quotes. The preset makes the library
    // deliver that text twice.
    auto profile =
        parseAttributionProfile(R"({"preset":"repeat-conversion","data":"{\"status\":\"Organic\"}"})", error);
    ASSERT_TRUE(profile) << error;
    libraryB().setProfile(*profile);
    start();
    EXPECT_TRUE(libraryB().isDebug());
    engine->runFrames(10);
    // The library's journal shows both deliveries, so the single event below means that the repeat
    // was dropped on the receiving side.
    EXPECT_EQ(libraryB().journal().count(R"("method":"onConversionData")"), 2u);
    const auto got = events("attribution_appsflyer");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["data"], R"({"status":"Organic"})");
    EXPECT_TRUE(ConversionDataReceiver::conversionSent());
    EXPECT_TRUE(
        engine->log().contains(R"(AppsFlyerTrackerCallbacks:: got conversion data = {"status":"Organic"})"));

    // The receiver outlives scene loads, and neither journal nor log ever holds the key.
    engine->world().loadSceneNow("Nowhere");
    EXPECT_NE(engine->world().find(ConversionDataReceiver::kObjectName), nullptr);
    const std::string journal = readFile(data / AttributionB::kJournalFile);
    EXPECT_NE(journal.find(maskSecret(kKeyB)), std::string::npos);
    EXPECT_EQ(journal.find(kKeyB), std::string::npos);
    for (const auto& m : engine->log().recent())
        EXPECT_EQ(m.message.find(kKeyB), std::string::npos) << m.message;
}

TEST_F(Attribution, APurchaseGoesToLibraryBInUpperCaseTextAndIsRecordedAsGiven) {
    boot("", kKeyB);
    start();
    ValueMap extra;
    extra.set("store", std::string("play"));
    Analytics::LogPurchase("gem_pack", 0.99, "usd", "r1");
    Analytics::LogPurchase("gem_pack", 0.99, "usd", "r2", extra);
    // Holds for both purchases: the extra store value of the second goes to the recorded event but
    // not to library B. The values are an ordered list, so the comparison covers their order as
    // well.
    const AttributionB::Values expected = {
        {"af_currency", "USD"}, {"af_revenue", "0.99"}, {"af_quantity", "1"}, {"af_content_id", "gem_pack"}};
    std::size_t purchases = 0;
    for (const auto& s : libraryB().sentEvents()) {
        if (s.name != "af_purchase") continue;
        ++purchases;
        EXPECT_EQ(s.values, expected);
    }
    EXPECT_EQ(purchases, 2u);
    const auto got = events("purchase");
    ASSERT_EQ(got.size(), 2u);
    // The recorded price stays a number, while library B gets the text 0.99.
    EXPECT_TRUE(got[0]["price"].is_number_float());
    EXPECT_DOUBLE_EQ(got[0]["price"].get<double>(), 0.99);
    EXPECT_EQ(got[0]["currency"], "usd");
    EXPECT_EQ(got[1]["store"], "play");
}

TEST_F(Attribution, APurchaseWithTextThatIsNotUtf8IsRepairedWithOneLine) {
    boot("", kKeyB);
    start();
    // 0xFF can't occur in UTF-8 and 0xC3 is a lead byte with nothing after it. Both fields belong
    // to one call and share one log line.
    Analytics::LogPurchase("gem\xff", 0.99, "us\xc3", "r1");
    Analytics::LogPurchase("gem", 0.99, "usd", "r\x80", std::string_view("key"));
    EXPECT_EQ(
        engine->log().count("TW_ANALYTICS: LogPurchase: sku, currency not valid UTF-8; each invalid byte"),
        1u);
    EXPECT_EQ(engine->log().count("TW_ANALYTICS: LogPurchase: receipt not valid UTF-8"), 1u);
    // "has invalid" is wording from the event document's property reports. None may follow, so a
    // bad text is reported once, by LogPurchase.
    EXPECT_EQ(engine->log().count("has invalid"), 0u);
    const auto got = events("purchase");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["sku"], "gem\xEF\xBF\xBD");
    EXPECT_EQ(got[0]["currency"], "us\xEF\xBF\xBD");
    // The last sent event is still the first purchase, because the second passes a public key and
    // sends no purchase event. Its first value is af_currency: us became US and the three bytes of
    // the replacement character stayed as they were.
    EXPECT_EQ(libraryB().sentEvents().back().values.front().second, "US\xEF\xBF\xBD");
}

TEST_F(Attribution, AdjustAttributionCarriesOnlyTheGivenKeysInTheirOrder) {
    boot("", "");
    start();
    // Only the second and fourth of the eight arguments carry text, so network and campaign are
    // the two keys expected in the event.
    Analytics::LogAdjustAttribution("", "fixture-network", "", "spring", "", "", "", "");
    const auto got = events("attribution");
    ASSERT_EQ(got.size(), 1u);
    std::vector<std::string> keys;
    // Iteration follows the order in the event text, so the last two keys show that the arguments
    // kept their order.
    for (auto it = got[0].begin(); it != got[0].end(); ++it)
        keys.push_back(it.key());
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 2, keys.end()),
              (std::vector<std::string>{"network", "campaign"}));
    EXPECT_EQ(keys[keys.size() - 3], "udid"); // nothing else of the eight
    EXPECT_EQ(got[0]["network"], "fixture-network");
    EXPECT_EQ(got[0]["campaign"], "spring");
}

// Builds three levels: Payload is JSON written as text, not an object, and purchaseData is again
// text inside it. That is why payload is dumped before it goes into the outer object.
std::string receipt(std::string_view purchaseData, std::string_view signature) {
    const nlohmann::json payload = {{"json", purchaseData}, {"signature", signature}};
    return nlohmann::json({{"Store", "GooglePlay"}, {"Payload", payload.dump()}}).dump();
}

TEST_F(Attribution, AWellFormedReceiptIsValidatedAndTheAnswerReachesTheReceiver) {
    boot("", kKeyB);
    AttributionProfile profile;
    // The answers are taken in order: the first purchase validates, the second fails, so one
    // success and one failure line are expected after the frames have run.
    profile.validationSequence = {true, false};
    libraryB().setProfile(profile);
    start();
    Analytics::LogPurchase("gem_pack", 1.99, "eur", receipt(R"({"orderId":"GPA.1"})", "c2lnbg=="),
                           "fixture-public-key");
    Analytics::LogPurchase("gem_pack", 1.99, "eur", receipt(R"({"orderId":"GPA.2"})", "c2lnbg=="),
                           "fixture-public-key");
    EXPECT_EQ(sentToB("af_purchase"), nullptr); // validation instead of the purchase event
    engine->runFrames(5);
    EXPECT_EQ(engine->log().count("AppsFlyerTrackerCallbacks:: got in-app billing success"), 1u);
    EXPECT_EQ(engine->log().count("AppsFlyerTrackerCallbacks:: got in-app billing failure"), 1u);
    EXPECT_EQ(events("purchase").size(), 2u);
    const std::string journal = readFile(data / AttributionB::kJournalFile);
    // Validation gets the price as text and the currency as given, eur, unlike the purchase event,
    // which upper-cases it.
    EXPECT_NE(journal.find(R"("price":"1.99","currency":"eur")"), std::string::npos);
    EXPECT_EQ(journal.find("fixture-public-key"), std::string::npos);
}

TEST_F(Attribution, AMalformedReceiptIsOneErrorLineAndThePurchaseIsStillRecorded) {
    boot("", kKeyB);
    start();
    // The texts fail for different reasons: not JSON, no Payload, a Payload that is not JSON, one
    // that is an object, one without a signature, and an array in place of the outer object.
    const std::string cases[] = {
        "not json at all",
        R"({"Store":"GooglePlay"})",
        R"({"Payload":"not json"})",
        R"({"Payload":{"json":"{}","signature":"s"}})", // a member, not text
        R"({"Payload":"{\"json\":\"{}\"}"})",           // no signature
        "[1,2]",
    };
    for (const std::string& r : cases) {
        SCOPED_TRACE(r);
        // The log is cleared so that the count covers this receipt alone. Recorded events pile up
        // over the loop, so they are compared with the count taken before the call.
        engine->log().clearRecent();
        const std::size_t before = events("purchase").size();
        Analytics::LogPurchase("gem_pack", 0.99, "usd", r, "fixture-public-key");
        EXPECT_EQ(engine->log().count("TW_ANALYTICS: LogPurchase: receipt not validated: "), 1u);
        const auto got = events("purchase");
        ASSERT_EQ(got.size(), before + 1);
        EXPECT_EQ(got.back()["receipt"], r);
    }
    EXPECT_EQ(libraryB().journal().count("validateReceipt"), 0u);
    EXPECT_TRUE(events("log").empty()); // the client's own error is not fed back
}

TEST_F(Attribution, RetentionDaysAndLevelMilestonesReachLibraryB) {
    boot("", kKeyB);
    const auto now = Clock::TimePoint(std::chrono::seconds(1766397600)); // 2026-12-22 10:00 UTC
    engine->clock().setFixedNow(now);
    engine->clock().setFixedOffsetMinutes(0);
    // Installed exactly 86400 seconds before the fixed time. With the offset fixed at 0 that is
    // one calendar day, which gives d1_retained. Clock and setting must be in place before start,
    // where the event is sent.
    engine->settings().setInt("tw_install_timestamp", 1766397600 - 24 * 3600);
    start();
    const AttributionB::SentEvent* d1 = sentToB("d1_retained");
    ASSERT_NE(d1, nullptr);
    // Checked before the level calls below, which send more events to the list that d1 points
    // into.
    EXPECT_TRUE(d1->values.empty());
    Analytics::LogLevelStarted("2001");
    Analytics::LogLevelStarted("3001"); // not a milestone
    std::vector<std::string> names;
    for (const auto& s : libraryB().sentEvents())
        names.push_back(s.name);
    // Comparing the whole list also shows that level 3001 sent nothing and that the retention
    // event went out once.
    EXPECT_EQ(names, (std::vector<std::string>{"d1_retained", "level_achieved_2"}));
}

// A refused text gives an empty result and a reason in error. A misspelt member such as
// deliveryFrame is refused too, so a typing slip can't pass as a default.
TEST(AttributionProfiles, BadTextIsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(parseAttributionProfile("sometimes", error));
    EXPECT_NE(error.find("presets:"), std::string::npos);
    EXPECT_FALSE(parseAttributionProfile(R"({"validation":2})", error));
    EXPECT_NE(error.find("validation"), std::string::npos);
    EXPECT_FALSE(parseAttributionProfile(R"({"deliveryFrame":2})", error));
    EXPECT_NE(error.find("unknown"), std::string::npos);
    // Members given beside a preset add to it: validation-fails sets the chance to 0 and the seed
    // comes from the text.
    auto p = parseAttributionProfile(R"({"preset":"validation-fails","seed":7})", error);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->validationChance, 0.f);
    EXPECT_EQ(p->seed, std::optional<std::uint64_t>(7));
}

} // namespace
