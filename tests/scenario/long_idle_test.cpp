// Stages left alone for minutes: the bag may keep drifting into the fixed knives, but the stage's
// objects stay bounded and the stage is lost once.

#include "ScenarioFixture.h"

#include "play/movers/StaticKnifeController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sb::scenario {
namespace {

TEST(LongIdle, FixedKnifeStagesKeepTheirObjectCountFlatAndFailOnce) {
    // Level 41 opens on a bag drifting into a fixed knife on its right (its second stage and the
    // third of level 140 have fixed knives too); the knife's tears empty it.
    Scenario s("fill", 41);
    s.runFor(20.0); // the stage is in place and the bag has met the knives
    const std::size_t settled = s.engine().world().objectCount();
    std::size_t most = settled;
    for (int minute = 0; minute < 3; ++minute) {
        s.runFor(60.0);
        most = std::max(most, s.engine().world().objectCount());
    }
    EXPECT_GE(s.count("LeftKnifeTrigger") + s.count("RightKnifeTrigger"), 1);
    // The last contacts' tears (three objects each) may still be pouring.
    EXPECT_LE(most, settled + 2 * 3 * StaticKnifeController::kTearsPerContact);
    for (auto* knife : s.engine().world().findObjectsOfType<StaticKnifeController>(true))
        EXPECT_LE(knife->liveTears(), 2u * StaticKnifeController::kTearsPerContact);
    // The bag emptied against the knives: one failure, one analytics event, the fail panel.
    EXPECT_EQ(s.count(EventName::LevelFailed), 1);
    EXPECT_EQ(s.analytics("level_failed").size(), 1u);
    EXPECT_TRUE(s.active("UICanvas/FailedPanel"));
}

} // namespace
} // namespace sb::scenario
