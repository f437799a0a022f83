// The win effect (confetti and its chime) belongs to the bucket that fills, and to nothing else.

#include "ScenarioFixture.h"

#include "core/TagName.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/scene/GameObject.h"
#include "play/BucketController.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace sb::scenario;

namespace {

// Two-bucket stages, each with an effect over each bucket: nothing bursts as the stage appears,
// and each bucket owns the effect above it.
TEST(WinEffect, TwoBucketStagesShowNoConfettiBeforeAWinAndEachBucketHasItsOwn) {
    for (const int level : {8, 90}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Scenario s("nofill", level);
        // The frames before the buckets' first one are left out: an effect bursts as it is made,
        // and its bucket turns it off before it is first drawn.
        s.runFor(2.0 / 60.0);
        int emittingFrames = 0;
        for (int i = 0; i < 120; ++i) {
            s.runFor(1.0 / 60.0);
            for (auto* e : s.engine().world().findObjectsOfType<ParticleEmitter>(true))
                if (e->gameObject().compareTag(TagName::WinEffect) &&
                    (e->isEmitting() || e->particleCount() > 0) && e->gameObject().activeInHierarchy())
                    ++emittingFrames;
        }
        EXPECT_EQ(emittingFrames, 0);
        const auto buckets = s.engine().world().findObjectsOfType<BucketController>(true);
        ASSERT_EQ(buckets.size(), 2u);
        ASSERT_TRUE(buckets[0]->WinEffect.get() && buckets[1]->WinEffect.get());
        EXPECT_NE(buckets[0]->WinEffect.get(), buckets[1]->WinEffect.get());
        for (const BucketController* b : buckets)
            EXPECT_NEAR(b->WinEffect->transform().position().x, b->transform().position().x, 0.01f);
    }
}

} // namespace
