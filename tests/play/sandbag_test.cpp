/*
 * Checks how a bag narrows its joints as sand runs out, how its register of streams decides that a
 * stage has failed, and which event a fixed knife raises. Tests build a bag of known height,
 * change its sand or its register, and read the joints or the recorded events. Removing the last
 * stream only leaves an end pending and the bag reports it from a later frame, so frames run
 * between the call and the check.
 */
#include "PlayFixture.h"
#include "play/SandSpillParticleController.h"
#include "play/SandbagController.h"

using namespace sb;
using namespace sb::test;

namespace {

class SandbagTest : public PlayTest {
protected:
    // A bag 2 high (local y -1..1) with one joint per given local height.
    SandbagController& bag(const std::vector<float>& jointHeights, float initial = 100.f) {
        GameObject& go = bagObject({0, 0, 0}, {1, 2, 1});
        auto& s = go.addComponent<SandbagController>();
        for (std::size_t i = 0; i < jointHeights.size(); ++i) {
            GameObject& j = world().createObject("J" + std::to_string(i), &go.transform());
            j.transform().setLocalPosition({0, jointHeights[i], 0});
            j.transform().setLocalScale({3.f, 2.f, 1.f}); // designer widths are replaced
            s.Joints.push_back(&j.transform());
        }
        s.InitialSandAmount = s.RemainingSandAmount = initial;
        return s;
    }
};

TEST_F(SandbagTest, JointsNarrowFromTheirOwnHeightAsTheBagEmpties) {
    // Local heights -1, 0, 0.98 and 1.5 give normalised heights 0, 0.5, 0.99 and 0.99 (capped).
    SandbagController& s = bag({-1.f, 0.f, 0.98f, 1.5f, -3.f});
    // The joints were added after the component, so their heights are read in this first frame.
    engine->runFrames(1);
    ASSERT_EQ(s.jointScales.size(), 5u);
    EXPECT_FLOAT_EQ(s.jointScales[0].YPosNormalized, 0.f);
    EXPECT_FLOAT_EQ(s.jointScales[1].YPosNormalized, 0.5f);
    EXPECT_FLOAT_EQ(s.jointScales[2].YPosNormalized, 0.99f);
    EXPECT_FLOAT_EQ(s.jointScales[3].YPosNormalized, 0.99f);
    // Height -3 would give (-3 + 1) / 2 = -1, which is held at 0.
    EXPECT_FLOAT_EQ(s.jointScales[4].YPosNormalized, 0.f);
    struct Case {
        float remaining;
        float widths[3];
    };
    // The widths fit 0.5 + 0.5 * (fill - h) / (1 - h), kept within 0.5 and 1, where h is the
    // normalised height. At half fill, h 0 gives 0.75 and h 0.5 gives 0.5; h 0.99 is already at
    // the lower limit, as are all three when the sand is below zero.
    const Case cases[] = {{100.f, {1.f, 1.f, 1.f}}, {50.f, {0.75f, 0.5f, 0.5f}}, {-5.f, {0.5f, 0.5f, 0.5f}}};
    for (const Case& c : cases) {
        s.RemainingSandAmount = c.remaining;
        names.clear();
        engine->runFrames(1);
        for (int j = 0; j < 3; ++j) {
            EXPECT_FLOAT_EQ(s.Joints[static_cast<std::size_t>(j)]->localScale().x, c.widths[j])
                << c.remaining;
            // Only the width is driven; the height keeps the designer's 2.
            EXPECT_FLOAT_EQ(s.Joints[static_cast<std::size_t>(j)]->localScale().y, 2.f);
        }
        EXPECT_EQ(count("SandbagEmpty"), c.remaining <= 0.f ? 1 : 0) << c.remaining;
    }
}

TEST_F(SandbagTest, TheRegisterFailsTheStageOnlyWhenItEmptiesBeforeTheBucketIsFull) {
    SandbagController& s = bag({});
    auto* a = &world().createObject("Stream").addComponent<SandSpillParticleController>();
    s.SpillRegister(a);
    // Registering the same stream twice keeps one entry, so a single unregister empties the
    // register.
    s.SpillRegister(a);
    EXPECT_EQ(SandbagController::spillList(*engine).size(), 1u);
    // The end is reported from the bag's frames, once no grain is in the air (none here).
    s.SpillUnregister(a);
    EXPECT_TRUE(s.EndPending());
    EXPECT_EQ(count("GameFail"), 0);
    engine->runFrames(2);
    EXPECT_EQ(count("GameFail"), 1);
    s.SpillUnregister(a); // not registered, register empty: still a failure
    engine->runFrames(2);
    EXPECT_EQ(count("GameFail"), 2);
    // A stream that starts again while the end waits takes it back.
    s.SpillUnregister(a);
    s.SpillRegister(a);
    engine->runFrames(2);
    EXPECT_EQ(count("GameFail"), 2);
    s.SpillUnregister(a);

    // An end is still pending from the unregister before this. BucketFull arrives before the bag's
    // next frame and cancels the failure.
    EventManager::TriggerEvent(EventName::BucketFull);
    engine->runFrames(2);
    // With the bucket full, emptying the register again raises nothing either.
    s.SpillRegister(a);
    s.SpillUnregister(a);
    engine->runFrames(2);
    EXPECT_EQ(count("GameFail"), 2);
    // A new stage forgets the full bucket, so an empty register fails it again.
    EventManager::TriggerEvent(EventName::StageLoaded);
    s.SpillUnregister(a);
    engine->runFrames(2);
    EXPECT_EQ(count("GameFail"), 3);

    // A new bag starts a fresh register.
    s.SpillRegister(a);
    // The stream is still registered with the first bag, and no frame runs before the check:
    // building the second bag itself clears the shared list.
    bag({});
    EXPECT_TRUE(SandbagController::spillList(*engine).empty());
}

TEST_F(SandbagTest, FixedKnivesAreToldFromWhichSideTheyWereMet) {
    SandbagController& s = bag({});
    GameObject& left = world().createObject("L");
    left.setTag("LeftConstKnife");
    auto& lc = left.addComponent<BoxCollider>();
    GameObject& right = world().createObject("R");
    right.setTag("RightConstKnife");
    auto& rc = right.addComponent<BoxCollider>();
    // The side comes from the tag of the collider's object, as both knives stand at the same
    // place.
    s.onTriggerEnter(lc);
    s.onTriggerEnter(rc);
    EXPECT_EQ(names, (std::vector<std::string>{"LeftKnifeTrigger", "RightKnifeTrigger"}));
}

} // namespace
