/*
 * Plays TarnwickAdManager against the simulated ad library AdMediation, with each test choosing
 * how the library will answer. A profile is set first, then Instance makes the manager for that
 * engine, and runSeconds moves time on so that delayed answers arrive. Results are read from the
 * callbacks, the time scale, the analytics events, the log, the saved counters and the library's
 * journal of calls. Most tests share the fixture's start helper; those that need other content or
 * several runs build an Engine of their own. Elapsed seconds matter throughout, because the waits
 * are chosen to fall just before or just after a deadline.
 */
#include "AdsTestSupport.h"
#include "ads/TarnwickAdManager.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace sb::test;

namespace {

// Failure events are compared with the whole reason text, unit included, so these two must equal
// the units in the fixture content.
constexpr const char* kInterUnit = "fixture-inter-unit-19c2";
constexpr const char* kRewardedUnit = "fixture-rewarded-unit-55e0";

struct AvailabilityListener {
    int raised = 0;
    // The uneven weights make the sum tell the calls apart: one true gives 1, two give 2, and a
    // true with a false gives 101. A total of 1 therefore proves a single true and no false.
    void OnAvailable(bool available) { raised += available ? 1 : 100; }
};
struct ConsentListener {
    int raised = 0;
    void OnConsent() { ++raised; }
};

class AdManagerTest : public ::testing::Test {
protected:
    AdManagerTest() {
        registerAdsTypes(engine.registry());
        Analytics::Builder().Build();
    }
    // Makes the manager under this profile and lets the library answer the first loads.
    TarnwickAdManager& start(std::string_view extra = {}) {
        // Set before the first Instance call, because the manager starts loading as soon as it is
        // set up and those first loads must already be answered by this profile.
        EXPECT_TRUE(lib().useProfile(testProfile(extra)));
        TarnwickAdManager& m = TarnwickAdManager::Instance(engine);
        // Long enough for initialisation and both first loads to be answered, so under the default
        // profile a test starts with an interstitial and a rewarded ad ready.
        runSeconds(engine, 0.2);
        return m;
    }
    AdMediation& lib() { return AdMediation::of(engine); }
    // Counts journal lines by their "call" field. The closing quote is part of the search text, so
    // a name matches whole and not as the beginning of a longer one. The cast is there because
    // AdMediation::of needs a non-const Engine, which this const method does not have.
    std::size_t calls(std::string_view op) const {
        return AdMediation::of(const_cast<Engine&>(engine))
            .journal()
            .count("\"call\":\"" + std::string(op) + "\"");
    }
    float timeScale() { return engine.time().timeScale; }

    Engine engine{Engine::Options{fixtureContent(), ""}};
};

TEST_F(AdManagerTest, FirstAccessMakesOnePersistentManagerThatSetsItselfUp) {
    AvailabilityListener listener;
    // The event is reached through the engine and not through a manager, so a listener can
    // subscribe before any manager exists and still hear the first load.
    TarnwickAdManager::OnRewardedVideoAvailable(engine).add(&listener, &AvailabilityListener::OnAvailable);
    TarnwickAdManager::OnRewardedVideoAvailable(engine).add(&listener, &AvailabilityListener::OnAvailable);

    TarnwickAdManager& m = start();
    EXPECT_EQ(&TarnwickAdManager::Instance(engine), &m);
    EXPECT_EQ(engine.world().find("TarnwickAdManager"), &m.gameObject());
    EXPECT_TRUE(m.gameObject().dontDestroyOnLoad());
    EXPECT_EQ(calls("initializeSdk"), 1u);
    EXPECT_TRUE(m.InterstitialEnabled);
    EXPECT_FALSE(m.BannerEnabled);
    EXPECT_EQ(adEventTypes(), std::vector<std::string>{"admanager_setup"});
    EXPECT_TRUE(m.IsInterstitialAvailable());
    EXPECT_TRUE(m.IsRewardedAdAvailable());
    EXPECT_TRUE(m.IsAdAvailable());
    EXPECT_EQ(listener.raised, 1) << "a second add of the same handler does nothing";

    TarnwickAdManager::OnRewardedVideoAvailable(engine).remove(&listener, &AvailabilityListener::OnAvailable);
    // Removing a handler that is already gone must be harmless, as the repeated add above is.
    TarnwickAdManager::OnRewardedVideoAvailable(engine).remove(&listener, &AvailabilityListener::OnAvailable);
    EXPECT_FALSE(TarnwickAdManager::OnRewardedVideoAvailable(engine).hasSubscribers());
}

TEST_F(AdManagerTest, ManagerMadeAgainAfterItsObjectWasDestroyedGetsTheNotifications) {
    TarnwickAdManager& first = start();
    engine.world().destroy(first.gameObject());
    // A frame runs between the destroy and the next Instance call, so the old manager is gone when
    // the new one is asked for.
    engine.runFrames(1);
    TarnwickAdManager& again = TarnwickAdManager::Instance(engine);
    runSeconds(engine, 0.2);
    EXPECT_EQ(calls("initializeSdk"), 2u);
    // One handler means the destroyed manager took its own away and the new one added its own. Two
    // would leave a call into a dead object, and none would lose the reward.
    EXPECT_EQ(lib().OnRewardedAdReceivedReward.count(), 1u);
    bool rewarded = false;
    again.ShowRewardedAd("SkipLevel", "1001", [&](bool granted) { rewarded = granted; });
    // The simulated ad runs for about 2 s, so 2.2 s covers display, reward and close.
    runSeconds(engine, 2.2);
    EXPECT_TRUE(rewarded);
    EXPECT_EQ(engine.time().timeScale, 1.f);
}

TEST_F(AdManagerTest, WithoutConsentNothingLoadsAndEachConsentSetsUpAgain) {
    ConsentListener listener;
    TarnwickAdManager::OnShouldDisplayConsentScreen(engine).add(&listener, &ConsentListener::OnConsent);
    start(R"("consentRequired":true)");
    // Ten idle seconds show that the manager really waits for consent and does not start loading
    // after some delay.
    runSeconds(engine, 10);
    EXPECT_EQ(listener.raised, 1);
    EXPECT_EQ(calls("loadInterstitial") + calls("loadRewardedAd"), 0u);
    EXPECT_EQ(adEventTypes(), std::vector<std::string>{"admanager_consentscreendispatched"});

    // The same answer is given twice on purpose: a repeat is not filtered out, and each call
    // records the consent and runs the setup again.
    TarnwickAdManager::SetHasUserConsent(engine, true);
    TarnwickAdManager::SetHasUserConsent(engine, true);
    EXPECT_EQ(lib().hasUserConsent(), std::optional<bool>(true));
    // The list builds up from the start of the test, so the consent screen event from before the
    // answers still comes first, followed by two pairs of consent and setup.
    EXPECT_EQ(adEventTypes(),
              (std::vector<std::string>{"admanager_consentscreendispatched", "admanager_setuserconsent",
                                        "admanager_setup", "admanager_setuserconsent", "admanager_setup"}));
    EXPECT_EQ(analyticsEvents("admanager_setuserconsent")[0]["granted"], true);
    EXPECT_EQ(lib().OnRewardedAdHidden.count(), 1u) << "handlers are subscribed once";
    // One load for each of the two setups. The journal counts requests, so both appear even though
    // they were made without a frame between them.
    EXPECT_EQ(calls("loadInterstitial"), 2u);
    EXPECT_EQ(calls("loadRewardedAd"), 2u);
    runSeconds(engine, 0.2);
    EXPECT_TRUE(TarnwickAdManager::Instance(engine).IsRewardedAdAvailable());
}

TEST_F(AdManagerTest, RewardBeforeCloseResumesAtOnce) {
    TarnwickAdManager& m = start();
    // A scale other than 1 tells restoring the saved value apart from simply setting 1.
    engine.time().timeScale = 0.5f;
    std::vector<std::string> order;
    m.ShowRewardedAd(
        "CollectBonusCoins", "7001",
        [&](bool granted) {
            order.push_back(std::string("reward ") + (granted ? "true" : "false") + " at scale " +
                            std::to_string(timeScale()));
        },
        [&] { order.push_back("closed at scale " + std::to_string(timeScale())); });
    // The game is frozen inside ShowRewardedAd itself, before any frame has run.
    EXPECT_EQ(timeScale(), 0.f);
    EXPECT_TRUE(engine.log().contains("rewardedAd is loaded"));
    // Just past the 2 s watch. If the close waited its extra second even when the reward had
    // already come, the scale would still be 0 here.
    runSeconds(engine, 2.05);
    // The order is fixed: the reward callback runs while the game is still frozen at 0, then the
    // scale goes back to 0.5, and only then does the closed callback run.
    EXPECT_EQ(order, (std::vector<std::string>{"reward true at scale 0.000000", "closed at scale 0.500000"}));
    EXPECT_EQ(timeScale(), 0.5f);
    EXPECT_TRUE(engine.log().contains("adevent: CloseAd called directly"));
    EXPECT_TRUE(engine.log().contains("adevent: RewardedVideoAdRewardedEvent event received for 1 coins"));

    const auto shown = analyticsEvents("ad_displayed");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["ad_type"], "REWARDED");
    EXPECT_EQ(shown[0]["ad_source"], "CollectBonusCoins");
    EXPECT_EQ(shown[0]["level_id"], "7001");
    // The count of watched rewarded ads is kept in the settings, and one finished ad brings it to
    // 1.
    EXPECT_EQ(engine.settings().getInt("tw_watch_rewarded"), 1);
    EXPECT_EQ(calls("loadRewardedAd"), 2u) << "a new ad is loaded after the close";
}

// When the close arrives first, the manager holds the game frozen for one second in case the
// reward is still on its way. The wait has to run on real time, since at scale 0 a wait in game
// time would not end.
TEST_F(AdManagerTest, CloseBeforeRewardWaitsOneRealSecond) {
    struct Case {
        float rewardDelay;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {0.5f, {"reward true", "closed"}}, // inside the second: the reward comes first
        {1.5f, {"closed", "reward true"}}, // after it: the game resumes, the reward still counts
    };
    for (const Case& c : cases) {
        // A new engine for each case keeps ads, counters and time scale from leaking into the next
        // one.
        Engine e(Engine::Options{fixtureContent(), ""});
        registerAdsTypes(e.registry());
        ASSERT_TRUE(AdMediation::of(e).useProfile(
            testProfile(R"("reward":"after-close","rewardDelay":)" + std::to_string(c.rewardDelay))));
        TarnwickAdManager& m = TarnwickAdManager::Instance(e);
        runSeconds(e, 0.2);
        std::vector<std::string> order;
        m.ShowRewardedAd(
            "SkipLevel", "3001",
            [&](bool granted) { order.push_back(granted ? "reward true" : "reward false"); },
            [&] { order.push_back("closed"); });
        // The ad closes at about 2.0 s, so at 2.05 s the wait has started and the game is still
        // frozen.
        runSeconds(e, 2.05);
        EXPECT_TRUE(e.log().contains("adevent: delay coroutine started"));
        EXPECT_EQ(e.time().timeScale, 0.f);
        // Now at 2.95 s, just short of the end at about 3.0 s. In the 0.5 case the reward has
        // already come at about 2.5 s, yet the scale is still 0, so an early reward does not
        // shorten the wait.
        runSeconds(e, 0.9);
        EXPECT_EQ(e.time().timeScale, 0.f) << "still inside the real second";
        // Now at 3.95 s. The wait ended at about 3.0 s, and the late reward of the 1.5 case came
        // at about 3.5 s, after the closed callback.
        runSeconds(e, 1.0);
        EXPECT_EQ(e.time().timeScale, 1.f);
        EXPECT_EQ(order, c.order) << c.rewardDelay;
    }
}

TEST_F(AdManagerTest, RewardedDisplayFailureAnswersFalseAndResumesTheGame) {
    // The sequence holds one true, so the first show fails with code -23.
    TarnwickAdManager& m = start(R"("displayFailureSequence":[true],"displayErrorCode":-23)");
    std::vector<std::string> order;
    m.ShowRewardedAd(
        "SkipLevel", "2001", [&](bool granted) { order.push_back(granted ? "reward true" : "reward false"); },
        [&] { order.push_back("closed"); });
    runSeconds(engine, 0.05);
    // A failed display answers the reward callback with false and leaves the closed callback
    // alone, since no ad was ever on screen.
    EXPECT_EQ(order, std::vector<std::string>{"reward false"});
    EXPECT_EQ(timeScale(), 1.f);
    // This event name is used for a rewarded ad that failed to display, not just for loading, so
    // look for display errors under it as well.
    const auto failed = analyticsEvents("adFailedToLoad");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["reason"], std::string("errorCode: -23 adUnitId: ") + kRewardedUnit);
    EXPECT_EQ(calls("loadRewardedAd"), 2u);
    runSeconds(engine, 5);
    EXPECT_EQ(order, std::vector<std::string>{"reward false"});
    // For a rewarded ad ad_displayed depends on a real display. An interstitial is reported as
    // soon as the show is requested.
    EXPECT_TRUE(analyticsEvents("ad_displayed").empty());
}

TEST_F(AdManagerTest, NothingReadyMeansNoShowAndNoCallback) {
    // With a fill chance of 0 every load fails, so no ad of either kind becomes ready.
    TarnwickAdManager& m = start(R"("fill":0)");
    int ran = 0;
    m.ShowRewardedAd("SkipLevel", "1001", [&](bool) { ++ran; });
    m.ShowAd("SkipLevel", "1001", [&](bool) { ++ran; });
    m.ShowInterstitialAd("SkipLevel", "1001", [&] { ++ran; });
    runSeconds(engine, 3);
    EXPECT_EQ(ran, 0);
    // Availability is checked before the game is frozen. In the other order a show with no ad
    // would leave the scale at 0 with no close to restore it.
    EXPECT_EQ(timeScale(), 1.f);
    EXPECT_EQ(calls("showRewardedAd") + calls("showInterstitial"), 0u);
    EXPECT_TRUE(analyticsEvents("ad_displayed").empty());
}

TEST_F(AdManagerTest, InterstitialCallbackOnDisplayAndCloseSetsScaleOne) {
    TarnwickAdManager& m = start(R"("click":1)");
    engine.time().timeScale = 0.25f;
    int opened = 0;
    m.ShowInterstitialAd("SkipLevel", "4001", [&] { ++opened; });
    EXPECT_EQ(opened, 0) << "runs when the library confirms the display";
    const auto shown = analyticsEvents("ad_displayed");
    ASSERT_EQ(shown.size(), 1u) << "reported when the show is requested";
    EXPECT_EQ(shown[0]["ad_type"], "INTERSTITIAL");
    // Unlike a rewarded ad, an interstitial leaves the time scale alone when it is requested.
    EXPECT_EQ(timeScale(), 0.25f);
    runSeconds(engine, 0.05);
    EXPECT_EQ(opened, 1);
    runSeconds(engine, 2.1);
    // The close writes 1 and not the 0.25 set above, because the interstitial does not save the
    // scale it found.
    EXPECT_EQ(timeScale(), 1.f);
    EXPECT_TRUE(engine.log().contains("adevent: InterstitialAdClosedEvent event received"));
    EXPECT_EQ(engine.settings().getInt("tw_watch_inter"), 1);
    EXPECT_EQ(engine.settings().getInt("tw_click_inter"), 1);
    EXPECT_EQ(calls("loadInterstitial"), 2u);

    m.InterstitialEnabled = false;
    // Gives the reload after the close time to be answered, so the next show is refused because of
    // the flag and not for lack of an ad.
    runSeconds(engine, 0.2);
    m.ShowInterstitialAd("SkipLevel", "4001", [&] { ++opened; });
    runSeconds(engine, 3);
    EXPECT_EQ(calls("showInterstitial"), 1u);
    EXPECT_EQ(opened, 1);
}

// Both ad kinds write the same saved scale on close, but only a rewarded show stores it. The
// rewarded ad saves 0.5, the test sets 1, and the interstitial's close puts 0.5 back.
TEST_F(AdManagerTest, InterstitialAfterRewardedRestoresTheRewardedSavedScale) {
    TarnwickAdManager& m = start();
    engine.time().timeScale = 0.5f;
    m.ShowRewardedAd("SkipLevel", "1001", [](bool) {});
    runSeconds(engine, 2.2);
    ASSERT_EQ(timeScale(), 0.5f);
    engine.time().timeScale = 1.f;
    m.ShowInterstitialAd("SkipLevel", "1001", [] {});
    runSeconds(engine, 2.2);
    EXPECT_EQ(timeScale(), 0.5f);
}

TEST_F(AdManagerTest, InterstitialDisplayFailureReloadsAndKeepsTheCallbackPending) {
    TarnwickAdManager& m = start(R"("displayFailureSequence":[true])");
    int opened = 0;
    m.ShowInterstitialAd("SkipLevel", "5001", [&] { ++opened; });
    runSeconds(engine, 0.2);
    EXPECT_EQ(opened, 0);
    const auto failed = analyticsEvents("interstitialFailedToShow");
    ASSERT_EQ(failed.size(), 1u);
    // The profile here names no display error code, so -4205 is the default one.
    EXPECT_EQ(failed[0]["reason"], std::string("errorCode: -4205 adUnitId: ") + kInterUnit);
    EXPECT_EQ(calls("loadInterstitial"), 2u);
    // A rewarded failure answers its callback with false, but here the callback is neither run nor
    // cleared.
    EXPECT_NE(m.curInterstitialAdOpenedCallback, nullptr);
}

TEST_F(AdManagerTest, LoadRetriesCountGameTime) {
    // The first interstitial load and the first rewarded load fail; later loads fill.
    start(R"("fillSequence":[false,false],"noFillErrorCode":-1001)");
    const auto failed = analyticsEvents("interstitialFailedToLoad");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["reason"], std::string("errorCode: -1001 adUnitId: ") + kInterUnit);
    EXPECT_TRUE(engine.log().contains("adevent: OnRewardedAdLoadFailedEvent"));
    EXPECT_EQ(adEventTypes(), (std::vector<std::string>{"admanager_setup", "interstitialFailedToLoad"}))
        << "a failed rewarded load sends no analytics event";

    // Twenty real seconds are far longer than both retry delays, so unchanged counts prove that
    // the delays stand still with the game.
    engine.time().timeScale = 0.f;
    runSeconds(engine, 20);
    EXPECT_EQ(calls("loadInterstitial"), 1u);
    EXPECT_EQ(calls("loadRewardedAd"), 1u);

    engine.time().timeScale = 1.f;
    // The steps add up to 2.9, 3.1 and 5.1 s of game time: just before the rewarded retry at 3 s,
    // just after it, and just after the interstitial retry at 5 s.
    runSeconds(engine, 2.9);
    EXPECT_EQ(calls("loadRewardedAd"), 1u);
    runSeconds(engine, 0.2);
    EXPECT_EQ(calls("loadRewardedAd"), 2u) << "rewarded retry after 3 s";
    EXPECT_EQ(calls("loadInterstitial"), 1u);
    runSeconds(engine, 2.0);
    EXPECT_EQ(calls("loadInterstitial"), 2u) << "interstitial retry after the record's 5 s";
    runSeconds(engine, 0.2);
    EXPECT_TRUE(TarnwickAdManager::Instance(engine).IsInterstitialAvailable());
}

TEST_F(AdManagerTest, BannerIsReportedButStaysHiddenUnlessEnabled) {
    TarnwickAdManager& m = start();
    // Called once, while the banner flag is still off. ShowBanner works later without a second
    // call.
    m.InitializeBanner(Color::rgb(0x000000), AdMediation::BannerPosition::BottomCenter);
    m.ShowBanner("3001");
    const auto shown = analyticsEvents("ad_displayed");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["ad_type"], "BANNER");
    EXPECT_EQ(shown[0]["ad_source"], "banner");
    EXPECT_EQ(shown[0]["level_id"], "3001");
    // The display event above was sent although the flag kept the banner off the screen, so the
    // event does not prove that a banner was visible.
    EXPECT_FALSE(lib().isBannerVisible("fixture-banner-unit-a0b1"));
    m.BannerEnabled = true;
    m.ShowBanner("3001");
    EXPECT_TRUE(lib().isBannerVisible("fixture-banner-unit-a0b1"));
    m.HideBanner();
    EXPECT_FALSE(lib().isBannerVisible("fixture-banner-unit-a0b1"));
    m.ShowMediationDebugger();
    EXPECT_TRUE(lib().isMediationDebuggerShown());
}

TEST_F(AdManagerTest, KeysAndUnitsNeverReachTheLog) {
    // The rewarded ad displays and the interstitial fails, which covers clicks, a reward, a close
    // and an error in one run. The error matters most, as its analytics reason holds the whole
    // unit.
    TarnwickAdManager& m = start(R"("displayFailureSequence":[false,true],"click":1)");
    m.ShowRewardedAd("SkipLevel", "1001", [](bool) {});
    runSeconds(engine, 2.5);
    m.ShowInterstitialAd("SkipLevel", "1001", [] {});
    m.ShowMediationDebugger();
    runSeconds(engine, 1);
    for (const LogMessage& line : engine.log().recent()) {
        // The search words leave out the ends of the units, so a shortened unit would be found as
        // well.
        for (const char* secret : {"fixture-sdk-key", "fixture-inter-unit", "fixture-rewarded-unit"})
            EXPECT_EQ(line.message.find(secret), std::string::npos) << line.message;
    }
    for (std::string_view line : lib().journal().recent()) {
        for (const char* secret : {"fixture-sdk-key", "fixture-inter-unit", "fixture-rewarded-unit"})
            EXPECT_EQ(line.find(secret), std::string_view::npos) << line;
    }
}

TEST(AdManagerContent, MissingSettingsRecordTurnsAdsOff) {
    // Declared before the engine so that the folder is removed only after the engine is destroyed.
    sb::test::TempDir emptyContent;
    Engine e(Engine::Options{emptyContent.path(), ""});
    registerAdsTypes(e.registry());
    TarnwickAdManager& m = TarnwickAdManager::Instance(e);
    runSeconds(e, 1);
    EXPECT_TRUE(e.log().contains("ADS: the record \"TarnwickSettings\" is missing; ads are off"));
    EXPECT_FALSE(m.IsRewardedAdAvailable());
    bool ran = false;
    // With no settings record, Instance still returns a working object, and showing ads or
    // handling banners must do nothing: no crash, no callback and no frozen game.
    m.ShowRewardedAd("SkipLevel", "1001", [&](bool) { ran = true; });
    m.ShowInterstitialAd("SkipLevel", "1001", [&] { ran = true; });
    m.InitializeBanner(Color::white(), AdMediation::BannerPosition::TopCenter);
    m.HideBanner();
    runSeconds(e, 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(e.time().timeScale, 1.f);
}

TEST(AdManagerContent, ShippedRecordLoadsWithTestUnitsAndNoAttributionKeys) {
    // Loads the real game content instead of the fixture, so this fails when someone edits the
    // shipped record.
    Engine e(Engine::Options{SANDBAG_CONTENT_DIR, ""});
    registerAdsTypes(e.registry());
    auto s = e.resources().load<TarnwickSettings>(TarnwickSettings::kResourcePath);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->AppsFlyerSDKKey.empty());
    EXPECT_TRUE(s->KochavaAndroidGUID.empty());
    EXPECT_FALSE(s->ApplovinInterstitialAdUnitAndroidId.empty());
    EXPECT_FALSE(s->ApplovinRewardedAdUnitAndroidId.empty());
    EXPECT_EQ(s->InterstitialReloadAttemptInterval, 5.f);
    EXPECT_FALSE(s->WatchInterstitialCounts.empty());
    // No content problem may be logged while the record is read; a field that loads with a
    // complaint counts as a failure too.
    EXPECT_FALSE(e.log().contains("CONTENT:"));
}

} // namespace
