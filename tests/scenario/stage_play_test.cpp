#include "ScenarioFixture.h"

#include "play/BucketController.h"
#include "play/KnifeController.h"
#include "play/SandbagController.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace sb;
using namespace sb::scenario;

namespace {

// The knife rests at (3.2, 3) right of the bag, whose right face is at x = 1.6; its blade
// reaches 0.7 forward, so x = 2.1 puts the blade in the bag.
Cut stab(double at, float y) {
    return Cut{at, {{3.2f, 3.f}, {3.2f, y}, {2.1f, y}, {3.2f, y}}};
}

TEST(Explore, Level1) {
    for (float y : {2.1f, 2.2f, 2.6f, 3.0f, 3.5f, 3.9f}) {
        Scenario s;
        s.runFor(0.5);
        s.play({stab(0.6, y)});
        s.runFor(8.0);
        auto* bag = s.engine().world().findObjectOfType<SandbagController>();
        auto* bucket = s.engine().world().findObjectOfType<BucketController>(true);
        std::printf("y=%.2f tears=%d remaining=%.0f m=%d fill=%.1f complete=%d failed=%d\n", y,
                    s.count("FirstTear"), bag ? bag->RemainingSandAmount : -1.f, bucket ? bucket->m : -1,
                    bucket ? bucket->curFillRatio : -1.f, s.count("LevelComplected"), s.count("LevelFailed"));
    }
}

} // namespace

namespace {
TEST(Explore, Level2) {
    for (float y : {2.05f, 2.2f, 2.6f, 3.0f, 3.5f}) {
        Scenario s("fill", 2);
        s.runFor(0.5);
        s.play({stab(0.6, 2.2f)});
        bool won = s.runUntil("LevelComplected", 8.0);
        s.runFor(0.5);
        s.press("UICanvas/CompletedFinishPanel/Card/ContinueButton");
        s.runFor(0.5);
        s.play({stab(s.engine().time().time + 0.1, y)});
        s.runFor(8.0);
        auto* bag = s.engine().world().findObjectOfType<SandbagController>();
        auto* bucket = s.engine().world().findObjectOfType<BucketController>(true);
        std::printf("gamefail=%d bse=%d se=%d ", s.count("GameFail"), s.count("BucketAndSandbagEmpty"),
                    s.count("SandbagEmpty"));
        std::printf("L2 first=%d y=%.2f remaining=%.0f m=%d fill=%.1f complete=%d failed=%d\n", won, y,
                    bag ? bag->RemainingSandAmount : -1.f, bucket ? bucket->m : -1,
                    bucket ? bucket->curFillRatio : -1.f, s.count("LevelComplected"), s.count("LevelFailed"));
    }
}
} // namespace
