// A full-screen ad takes the screen from the game, as on a phone: the stage under it stands still
// until it closes, and then plays on.

#include "ScenarioFixture.h"

#include "core/LevelManager.h"
#include "core/StageGauges.h"
#include "core/StoredKeys.h"
#include "platform/admediation/AdMediation.h"
#include "platform/scene/GameObject.h"
#include "play/KnifeController.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace sb::scenario;

namespace {

const std::string kContinue = "UICanvas/CompletedFinishPanel/Card/ContinueButton";

struct StageState {
    glm::vec3 bag{0.f};
    float sand = 0.f;
    int cutsLeft = 0;
};
StageState stageState(Scenario& s) {
    StageState st;
    auto* lm = find<LevelManager>(s);
    if (!lm->ActiveSandbags.empty()) {
        st.sand = lm->ActiveSandbags.front()->RemainingSand();
        if (auto* c = dynamic_cast<Component*>(lm->ActiveSandbags.front()))
            st.bag = c->transform().position();
    }
    if (auto* knife = find<KnifeController>(s)) st.cutsLeft = knife->KalanYirtikSayisi;
    return st;
}

TEST(AdCover, TheStageUnderAnInterstitialStandsStillAndPlaysOnWhenItCloses) {
    // Level 40 won with its stored script; its last Continue is the stage end that shows an
    // interstitial (the stored counter starts so that it comes due there), over level 41, whose
    // bag drifts into a fixed knife. The player keeps the ad open for half a minute.
    Scenario s(R"({"preset": "fill", "watchSeconds": 30})", 40);
    s.runFor(1.0 / 60.0);
    LevelManager& lm = *find<LevelManager>(s);
    ASSERT_NE(lm.ActiveLevelConfig, nullptr);
    const int stages = static_cast<int>(lm.ActiveLevelConfig->Stages.size());
    s.engine().settings().setInt(StoredKey::AdCounter, LevelManager::AdInterval - stages);
    const auto steps = loadStored(40, stages - 1);
    ASSERT_FALSE(steps.empty());
    s.app().setScript(steps);
    s.runFor(steps.back().at + 1.5);
    for (int i = 0; i < 600 && !s.active("UICanvas/CompletedFinishPanel"); ++i)
        s.runFor(1.0 / 60.0);
    ASSERT_EQ(lm.curStage, stages - 1);
    ASSERT_TRUE(s.active("UICanvas/CompletedFinishPanel"));
    s.press(kContinue);
    s.runFor(0.2);
    auto& ads = AdMediation::of(s.engine());
    ASSERT_TRUE(ads.shownAd());
    ASSERT_EQ(lm.curLevel, 41);
    EXPECT_TRUE(s.engine().covered());

    const StageState before = stageState(s);
    const double gameTime = now(s);
    s.runFor(25.0); // real seconds of the ad; on the desktop the knife had emptied the bag by now
    ASSERT_TRUE(ads.shownAd());
    const StageState under = stageState(s);
    EXPECT_EQ(under.bag, before.bag);
    EXPECT_EQ(under.sand, before.sand);
    EXPECT_EQ(under.cutsLeft, before.cutsLeft);
    EXPECT_EQ(now(s), gameTime);
    EXPECT_EQ(s.count(EventName::LevelFailed), 0);

    // Closed: the game has the screen again and the stage plays on, to its loss at the knife
    // (with no panel: no touch has come since the win).
    for (int i = 0; i < 600 && ads.shownAd(); ++i)
        s.runFor(1.0 / 60.0);
    ASSERT_FALSE(ads.shownAd());
    EXPECT_FALSE(s.engine().covered());
    s.runFor(1.0);
    EXPECT_NE(stageState(s).bag, before.bag);
    EXPECT_TRUE(s.runUntil(EventName::LevelFailed, 60.0));
    s.runFor(2.0);
    EXPECT_EQ(s.count(EventName::LevelFailed), 1);
}

} // namespace
