#include "PlayFixture.h"
#include "platform/anim/SkinnedMesh.h"
#include "platform/particles/ParticleEmitter.h"
#include "play/BucketController.h"

using namespace sb;
using namespace sb::test;

namespace {

class BucketTest : public PlayTest {
protected:
    // A bucket of a quarter per hit on a straight curve, with its win effect beside it.
    void make(float required, bool effectRuns) {
        GameObject& stage = world().createObject("Stage");
        GameObject& b = world().createObject("Bucket", &stage.transform());
        GameObject& first = world().createObject("FullMark", &b.transform());
        first.setActive(false);
        GameObject& sand = world().createObject("Kumlar", &b.transform());
        mesh = &sand.addComponent<SkinnedMesh>();
        glow = &world().createObject("Glow", &b.transform());
        glow->setTag("kuvadoldu");
        glow->setActive(false);
        effect = &world().createObject("Confetti", &stage.transform());
        effect->setTag("winEffect");
        auto& em = effect->addComponent<ParticleEmitter>();
        em.looping = false;
        em.duration = 0.1f;
        em.playOnAwake = effectRuns;
        if (!effectRuns) em.stopAndClear();
        em.rateOverTime = 0.f;
        em.startLifetime = 0.1f;
        bucket = &b.addComponent<BucketController>();
        bucket->kumlar = ObjRef(sand);
        bucket->skinmesh = CompRef<SkinnedMesh>(mesh); // set after the created hook fetched it
        bucket->p = 0.25f;
        bucket->bucketCurve = AnimationCurve::linear(0.f, 0.f, 1.f, 1.f);
        bucket->requiredFillRatio = required;
    }

    BucketController* bucket = nullptr;
    SkinnedMesh* mesh = nullptr;
    GameObject* glow = nullptr;
    GameObject* effect = nullptr;
};

TEST_F(BucketTest, HitsRaiseTheFillThroughTheCurveUntilTheRequirementIsMet) {
    make(50.f, true); // exactly met counts as full
    engine->runFrames(1);
    EXPECT_FALSE(effect->activeSelf());
    GameObject& sandGrain = world().createObject("Grain");
    struct Case {
        int hits;
        float fill;
        bool full;
    };
    for (const Case& c : {Case{1, 25.f, false}, Case{2, 50.f, true}, Case{5, 100.f, true}}) {
        while (bucket->m < c.hits)
            bucket->onParticleCollision(sandGrain);
        names.clear();
        engine->runFrames(1);
        EXPECT_FLOAT_EQ(bucket->curFillRatio, c.fill);
        EXPECT_FLOAT_EQ(mesh->getBlendShapeWeight(0), c.fill);
        EXPECT_EQ(bucket->IsFull(), c.full);
        EXPECT_FLOAT_EQ(bucket->GetFillRatio(), std::min(c.fill, 50.f));
        EXPECT_EQ(count("BucketIsEmpty"), c.full ? 0 : 1);
        EXPECT_EQ(count("BucketFull"), c.full ? 1 : 0);
        if (c.full) {
            EXPECT_TRUE(effect->activeSelf());
            EXPECT_TRUE(glow->activeSelf());
        }
    }
    // The win effect plays out, then the stage is completed once and the bucket stops.
    EXPECT_EQ(count("LevelComplected"), 0);
    names.clear();
    engine->runFrames(30);
    EXPECT_EQ(count("LevelComplected"), 1);
    EXPECT_FALSE(bucket->enabled());
    EXPECT_TRUE(bucket->transform().child(0).gameObject().activeSelf());
    EXPECT_TRUE(bucket->IsFull());
}

TEST_F(BucketTest, AStoppedEffectCompletesInTheFirstFullFrameAndAnEmptyBagOnlyFailsBelowTheRequirement) {
    make(20.f, false);
    engine->runFrames(1);
    EventManager::TriggerEvent(EventName::SandbagEmpty);
    EXPECT_EQ(count("BucketAndSandbagEmpty"), 1);
    GameObject& grain = world().createObject("Grain");
    bucket->onParticleCollision(grain);
    names.clear();
    engine->runFrames(2);
    EXPECT_EQ(count("BucketFull"), 1); // the effect never ran: completed in the same frame
    EXPECT_EQ(count("LevelComplected"), 1);
    names.clear();
    EventManager::TriggerEvent(EventName::SandbagEmpty);
    EXPECT_EQ(count("BucketAndSandbagEmpty"), 0);
}

// Continue tapped while a full bucket's win effect still plays: the stage is replaced, and in
// the frame it is torn down its bucket says nothing more (the next stage's bag would take its
// BucketFull for its own stage's win, and that stage could no longer be lost).
TEST_F(BucketTest, ABucketWhoseStageIsReplacedRaisesNothingMore) {
    make(50.f, true);
    engine->runFrames(1);
    GameObject& grain = world().createObject("Grain");
    while (bucket->m < 2)
        bucket->onParticleCollision(grain);
    engine->runFrames(1);
    ASSERT_EQ(count("BucketFull"), 1);
    ASSERT_EQ(count("LevelComplected"), 0); // the effect plays on
    world().destroy(bucket->transform().parent()->gameObject());
    names.clear();
    engine->runFrames(1);
    EXPECT_EQ(count("BucketFull"), 0);
    EXPECT_EQ(count("LevelComplected"), 0);
}

} // namespace
