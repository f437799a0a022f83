/*
 * Checks the saved ad counters at three levels: stepCounter on bare settings, stepAdCounter
 * through an engine that is then restarted, and the ad manager driven by simulated ads. A step
 * adds one to the stored count and returns a milestone name only when the new count is in the
 * list.
 */
#include "AdsTestSupport.h"
#include "ads/AdCounters.h"
#include "ads/TarnwickAdManager.h"

#include <gtest/gtest.h>

#include <climits>

using namespace sb;
using namespace sb::test;

namespace {

TEST(AdCounters, MilestonesAtListedCountsOnly) {
    StoredSettings prefs;
    const std::vector<int> counts{1, 5, 10};
    std::vector<std::string> sent;
    for (int i = 0; i < 12; ++i) {
        if (auto m = stepCounter(prefs, "tw_watch_inter", "watch_inter_", &counts)) sent.push_back(*m);
    }
    // The names end in the new count, and the steps between milestones still count, so the total
    // is 12.
    EXPECT_EQ(sent, (std::vector<std::string>{"watch_inter_1", "watch_inter_5", "watch_inter_10"}));
    EXPECT_EQ(prefs.getInt("tw_watch_inter"), 12);
}

TEST(AdCounters, NoListStillCounts) {
    StoredSettings prefs;
    // A null list and an empty one must act alike: no milestone, but the count still rises.
    const std::vector<int> none;
    EXPECT_EQ(stepCounter(prefs, "tw_click_inter", "click_inter_", nullptr), std::nullopt);
    EXPECT_EQ(stepCounter(prefs, "tw_click_inter", "click_inter_", &none), std::nullopt);
    EXPECT_EQ(prefs.getInt("tw_click_inter"), 2);
    prefs.setInt("tw_click_inter", INT_MAX);
    stepCounter(prefs, "tw_click_inter", "click_inter_", nullptr);
    EXPECT_EQ(prefs.getInt("tw_click_inter"), INT_MAX) << "a full counter does not wrap";
}

TEST(AdCounters, CountsCarryOverARestart) {
    TempDir data;
    const std::vector<int> counts{1, 5};
    {
        Engine e(Engine::Options{fixtureContent(), data.path()});
        for (int i = 0; i < 4; ++i)
            stepAdCounter(e, "tw_watch_rewarded", "watch_rewarded_", &counts);
    }
    Engine e(Engine::Options{fixtureContent(), data.path()});
    EXPECT_EQ(e.settings().getInt("tw_watch_rewarded"), 4);
    EXPECT_EQ(stepCounter(e.settings(), "tw_watch_rewarded", "watch_rewarded_", &counts), "watch_rewarded_5");
}

TEST(AdCounters, ManagerStepsEachCounterFromItsNotification) {
    TempDir data;
    // Both runs share one data folder and each shows one ad of either kind, so every counter must
    // equal the run number: 1, then 2.
    for (int run = 1; run <= 2; ++run) {
        Engine e(Engine::Options{fixtureContent(), data.path()});
        registerAdsTypes(e.registry());
        ASSERT_TRUE(AdMediation::of(e).useProfile(testProfile(R"("click":1)")));
        TarnwickAdManager& m = TarnwickAdManager::Instance(e);
        // Waits out the 0.1 s load; the later 2.2 s waits outlast the 2 s an ad stays up, so the
        // rewarded ad is over before the interstitial is asked for.
        runSeconds(e, 0.2);
        m.ShowRewardedAd("SkipLevel", "1001", [](bool) {});
        runSeconds(e, 2.2);
        m.ShowInterstitialAd("SkipLevel", "1001", [] {});
        runSeconds(e, 2.2);
        for (const char* key : {"tw_click_inter", "tw_watch_inter", "tw_click_rewarded", "tw_watch_rewarded"})
            EXPECT_EQ(e.settings().getInt(key), run) << key << " in run " << run;
    }
}

} // namespace
