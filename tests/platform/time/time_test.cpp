/*
 * Tests game time and the work that depends on it (routines, delayed calls, physics steps,
 * tweens), then transforms, math helpers and seeded random numbers. The timing tests share a
 * fixture that owns an engine and one object, whose component has routines that write to a
 * journal. A test starts some work, advances the engine by a number of frames and checks what has
 * happened by then. Sixty frames make one second of unscaled time, so the frame counts fall on
 * either side of a deadline.
 */
#include "../TestComponents.h"

#include "platform/util/MathUtil.h"
#include "platform/util/Random.h"

#include <gtest/gtest.h>

using namespace sb;
using namespace sbtest;

namespace {

struct Waiter : Component {
    Routine waitGame(float s) {
        co_await WaitSeconds(s);
        journal().push_back("game");
    }
    Routine waitReal(float s) {
        co_await WaitRealSeconds(s);
        journal().push_back("real");
    }
    // Writes one entry per stage, so the journal shows the order in which the waits end. The frame
    // number is read after the wait, not when the routine starts.
    Routine frames() {
        journal().push_back("begin");
        co_await NextFrame{};
        journal().push_back("next@" + std::to_string(gameObject().world()->engine().time().frameCount));
        co_await EndOfFrame{};
        journal().push_back("end");
    }
    Routine failing() {
        // Without this wait the exception would be thrown while the routine is being started, not
        // during a later frame.
        co_await NextFrame{};
        throw std::runtime_error("routine broke");
    }
};

class TimeTest : public ::testing::Test {
protected:
    TimeTest() : engine(fixtureOptions()), waiter(engine.world().createObject("w").addComponent<Waiter>()) {}
    // Must stay declared before `waiter`, which is initialized from this engine's world: members
    // are built in declaration order.
    Engine engine;
    Waiter& waiter;
};

TEST_F(TimeTest, GameTimeWaitsStandStillAtTimeScaleZeroRealTimeWaitsDoNot) {
    waiter.startRoutine(waiter.waitGame(0.5f));
    waiter.startRoutine(waiter.waitReal(0.5f));
    engine.time().timeScale = 0.f;
    engine.runFrames(60);
    EXPECT_EQ(journal(), (Journal{"real"}));
    EXPECT_EQ(engine.time().time, 0.0);
    EXPECT_NEAR(engine.time().unscaledTime, 1.0, 1e-6);
    engine.time().timeScale = 1.f;
    // 29 frames are 0.483 s of game time, still short of the 0.5 s wait; two more make 0.517 s.
    // The 60 frames at scale zero counted for nothing.
    engine.runFrames(29);
    EXPECT_EQ(journal().size(), 1u);
    engine.runFrames(2);
    EXPECT_EQ(journal(), (Journal{"real", "game"}));
}

TEST_F(TimeTest, NextFrameAndEndOfFrame) {
    waiter.startRoutine(waiter.frames()); // runs at once up to the first wait
    EXPECT_EQ(journal(), (Journal{"begin"}));
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"begin", "next@1", "end"}));
}

TEST_F(TimeTest, RoutinesAndDelayedCallsEndWithTheirObject) {
    waiter.startRoutine(waiter.waitGame(0.1f));
    int calls = 0;
    waiter.invoke([&] { ++calls; }, 0.1f);
    // Switching the object off ends both the routine and the delayed call, and switching it on
    // again does not bring them back: 30 frames are 0.5 s, well past the 0.1 s each was given.
    waiter.gameObject().setActive(false);
    waiter.gameObject().setActive(true);
    engine.runFrames(30);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(engine.scheduler().activeCount(), 0u);

    waiter.invoke([&] { ++calls; }, 0.2f, "later");
    EXPECT_TRUE(waiter.isInvoking("later"));
    engine.world().destroy(waiter.gameObject());
    engine.runFrames(30);
    EXPECT_EQ(calls, 0);
}

TEST_F(TimeTest, DelayedCallRunsAfterItsGameTimeAndAFailingRoutineIsLogged) {
    int calls = 0;
    waiter.invoke([&] { ++calls; }, 0.2f);
    // 0.2 s is 12 frames: 11 give 0.183 s and 13 give 0.217 s. Frame 12 itself is not checked,
    // since rounding could tip it either way.
    engine.runFrames(11);
    EXPECT_EQ(calls, 0);
    engine.runFrames(2);
    EXPECT_EQ(calls, 1);
    waiter.startRoutine(waiter.failing());
    engine.runFrames(1);
    EXPECT_TRUE(engine.log().contains("Exception in Waiter.routine on object 'w': routine broke"));
}

TEST_F(TimeTest, PhysicsStepsFollowGameTime) {
    struct Stepper : Component {
        int steps = 0;
        float dt = 0.f;
        void onPhysicsStep() override {
            ++steps;
            // Read inside a step, `deltaTime` is the fixed 0.02 s, not the 1/60 s of a frame.
            dt = gameObject().world()->engine().time().deltaTime;
        }
    };
    auto& s = engine.world().createObject("s").addComponent<Stepper>();
    engine.runFrames(1); // starts it
    // Drops whatever the starting frame counted. The next 60 frames are 1 s, which is 50 steps of
    // 0.02 s.
    s.steps = 0;
    engine.runFrames(60);
    EXPECT_EQ(s.steps, 50);
    EXPECT_FLOAT_EQ(s.dt, 0.02f);
    engine.time().timeScale = 0.f;
    engine.runFrames(60);
    EXPECT_EQ(s.steps, 50);
}

TEST_F(TimeTest, TweensMoveOneCoordinateAndZeroDurationCompletesAtNextUpdate) {
    GameObject& go = waiter.gameObject();
    go.transform().setPosition({1, 2, 3});
    bool done = false;
    engine.tweens().move(go, Axis::X, 5.f, 0.5f, [&] { done = true; });
    engine.runFrames(15);
    EXPECT_GT(go.transform().position().x, 1.f);
    EXPECT_LT(go.transform().position().x, 5.f);
    EXPECT_FALSE(done);
    engine.runFrames(16);
    EXPECT_TRUE(done);
    EXPECT_EQ(go.transform().position(), glm::vec3(5, 2, 3));

    bool instant = false;
    engine.tweens().move(go, Axis::Y, -1.f, 0.f, [&] { instant = true; });
    EXPECT_FALSE(instant);
    engine.runFrames(1);
    EXPECT_TRUE(instant);
    EXPECT_EQ(go.transform().position().y, -1.f);
}

TEST(Transform, ParentingWithAndWithoutKeepingTheWorldPose) {
    Engine engine(fixtureOptions());
    GameObject& parent = engine.world().createObject("p");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 0, 90});
    parent.transform().setLocalScale({2, 2, 2});
    GameObject& child = engine.world().createObject("c");
    child.transform().setPosition({11, 0, 0});

    // Keeping the world pose recomputes the local one: the offset (1, 0, 0) from the parent,
    // turned back by 90 degrees, is (0, -1, 0), and divided by the scale 2 it is (0, -0.5, 0).
    child.transform().setParent(&parent.transform(), true);
    EXPECT_NEAR(glm::distance(child.transform().position(), glm::vec3(11, 0, 0)), 0.f, 1e-5f);
    EXPECT_NEAR(child.transform().localPosition().y, -0.5f, 1e-5f);
    EXPECT_EQ(engine.world().roots().size(), 1u);

    child.transform().setParent(nullptr, false);
    EXPECT_NEAR(child.transform().position().y, -0.5f, 1e-5f); // local pose kept, now world
    EXPECT_EQ(engine.world().roots().size(), 2u);

    // Scale, then rotation, then position: (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (10,
    // 2, 0).
    const glm::vec3 p = parent.transform().transformPoint({1, 0, 0});
    EXPECT_NEAR(glm::distance(p, glm::vec3(10, 2, 0)), 0.f, 1e-5f);
    EXPECT_NEAR(glm::distance(parent.transform().inverseTransformPoint(p), glm::vec3(1, 0, 0)), 0.f, 1e-5f);
    EXPECT_NEAR(glm::distance(parent.transform().right(), glm::vec3(0, 1, 0)), 0.f, 1e-5f);
}

TEST(Transform, EulerAnglesRoundTripIntoZeroTo360) {
    for (glm::vec3 e :
         {glm::vec3(10, 20, 30), glm::vec3(-30, 200, -10), glm::vec3(0, 0, 351), glm::vec3(80, 0, 5)}) {
        const glm::vec3 back = Transform::eulerFromQuat(Transform::quatFromEuler(e));
        const glm::quat a = Transform::quatFromEuler(e), b = Transform::quatFromEuler(back);
        // Compares rotations, not angles, because different angles can describe the same rotation.
        // A quaternion and its negative do too, hence the absolute value.
        EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.f, 1e-5f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.f);
            EXPECT_LT(back[i], 360.f);
        }
    }
    EXPECT_NEAR(Transform::eulerFromQuat(Transform::quatFromEuler({0, 0, -9})).z, 351.f, 1e-3f);
}

TEST(MathHelpers, EdgeCases) {
    EXPECT_EQ(math::lerp(0.f, 10.f, 1.5f), 10.f);
    EXPECT_EQ(math::lerp(0.f, 10.f, -1.f), 0.f);
    EXPECT_EQ(math::inverseLerp(3.f, 3.f, 5.f), 0.f);
    EXPECT_EQ(math::inverseLerp(0.f, 10.f, 15.f), 1.f);
    EXPECT_FLOAT_EQ(math::inverseLerp(10.f, 0.f, 2.5f), 0.75f);
    EXPECT_FLOAT_EQ(math::wrapAngle(-10.f), 350.f);
    EXPECT_FLOAT_EQ(math::wrapAngle(720.f), 0.f);
    // Adding 360 to so small a negative angle rounds to exactly 360 in a float, which the result
    // must still stay below.
    EXPECT_LT(math::wrapAngle(-1e-7f), 360.f);
    EXPECT_EQ(math::moveTowards(0.f, 1.f, 5.f), 1.f);
    EXPECT_EQ(math::moveTowards(0.f, -1.f, 0.25f), -0.25f);
}

TEST(RandomSource, RangesAndSeeding) {
    Random a(7), b(7);
    for (int i = 0; i < 1000; ++i) {
        const int v = a.range(0, 3);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);
        EXPECT_EQ(v, b.range(0, 3));
        const float f = a.range(2.f, 4.f);
        // Drawn only to keep `b` in step with `a`; without it the next integers would come from
        // different places in the sequence.
        b.range(2.f, 4.f);
        EXPECT_GE(f, 2.f);
        EXPECT_LE(f, 4.f);
    }
    EXPECT_EQ(a.range(5, 5), 5);
    EXPECT_EQ(a.range(1.f, 1.f), 1.f);
}

} // namespace
