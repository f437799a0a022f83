#include "PlayFixture.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Rigidbody.h"
#include "play/SandbagController.h"
#include "play/movers/BucketMovement.h"
#include "play/movers/GearMovement.h"
#include "play/movers/MoverTypes.h"
#include "play/movers/OpenCubeObject.h"
#include "play/movers/SandbagMovement.h"
#include "play/movers/StaticKnifeController.h"

#include <glm/geometric.hpp>

using namespace sb;
using namespace sb::test;

namespace {

constexpr float kFrame = 1.f / 60.f;

class MoverTest : public PlayTest {
protected:
    MoverTest() { registerMoverTypes(engine->registry()); }

    std::vector<ObjRef> waypoints(std::initializer_list<glm::vec3> points) {
        std::vector<ObjRef> out;
        for (const glm::vec3& p : points) {
            GameObject& go = world().createObject("Waypoint");
            go.transform().setPosition(p);
            out.emplace_back(go);
        }
        return out;
    }
    static void near3(const glm::vec3& a, const glm::vec3& b) {
        EXPECT_NEAR(glm::distance(a, b), 0.f, 1e-4f) << a.x << "," << a.y << "," << a.z;
    }
};

TEST_F(MoverTest, TheBagFollowsItsWaypointsUntilTheFirstTear) {
    struct Case {
        const char* what;
        std::vector<glm::vec3> points;
        glm::vec3 start;
        int frames;
        int current;        // index after the frames
        glm::vec3 expected; // position after the frames
    };
    const Case cases[] = {
        // 2 units/s: 60 frames cover the 2 units to the only waypoint; it then stays there.
        {"one waypoint", {{2, 0, 0}}, {0, 0, 0}, 90, 0, {2, 0, 0}},
        // Within 1 unit of waypoint 0 at once: the index moves on in the first frame.
        {"already within the radius", {{0.5f, 0, 0}, {0, 3, 0}}, {0, 0, 0}, 1, 1, {0, 2 * kFrame, 0}},
        // 1 unit short of waypoint 1 after 30 frames (2.5 units travelled of the way there).
        {"two waypoints", {{0, 0, 0}, {4, 0, 0}}, {0.5f, 0, 0}, 30, 1, {1.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& bag = world().createObject("Bag");
        bag.transform().setPosition(c.start);
        auto& move = bag.addComponent<SandbagMovement>();
        move.xDuzlemindeHareket = true;
        move.speed = 2.f;
        for (const glm::vec3& p : c.points) {
            GameObject& go = world().createObject("Waypoint");
            go.transform().setPosition(p);
            move.XwayPoints.emplace_back(go);
        }
        engine->runFrames(c.frames);
        EXPECT_EQ(move.current, c.current);
        near3(bag.transform().position(), c.expected);
        world().destroy(bag);
        engine->runFrames(1);
    }

    // The first tear stops the bag between waypoints for the rest of the stage.
    GameObject& bag = world().createObject("Bag");
    auto& move = bag.addComponent<SandbagMovement>();
    move.xDuzlemindeHareket = true;
    move.speed = 2.f;
    move.XwayPoints = waypoints({{6, 0, 0}});
    engine->runFrames(30);
    const glm::vec3 stopped = bag.transform().position();
    near3(stopped, {1, 0, 0});
    EventManager::TriggerEvent(EventName::FirstTear);
    engine->runFrames(30);
    EXPECT_FALSE(move.xDuzlemindeHareket);
    near3(bag.transform().position(), stopped);
}

TEST_F(MoverTest, ABucketOnBothListsAdvancesOneIndexForBoth) {
    GameObject& bucket = world().createObject("Bucket");
    auto& move = bucket.addComponent<BucketMovement>();
    move.speed = 3.f;
    move.xDuzlemindeHareket = move.yDuzlemindeHareket = true;
    // The x list starts within reach, so its first step advances the index; the y step of the
    // same frame already heads for the y list's second waypoint.
    move.XwayPoints = waypoints({{0.5f, 0, 0}, {4, 0, 0}, {8, 0, 0}});
    move.YwayPoints = waypoints({{0, 5, 0}, {0, -5, 0}, {0, 9, 0}});
    engine->runFrames(1);
    EXPECT_EQ(move.current, 1);
    const float step = 3.f * kFrame;
    const glm::vec3 at = bucket.transform().position(); // one step each way
    EXPECT_NEAR(at.x, step, 1e-3f);
    EXPECT_NEAR(at.y, -step, 1e-3f);

    // A shorter list sharing the index wraps instead of running past its end.
    move.YwayPoints.pop_back();
    move.current = 2;
    engine->runFrames(1);
    EXPECT_LT(move.current, 2);
}

TEST_F(MoverTest, FixedKnivesCutTheBagOnTheSideItLastTouched) {
    GameObject& stage = world().createObject("Stage");
    GameObject& bag = bagObject({0, 3, 0}, {0.8f, 2.f, 1.f}, &stage.transform());
    bag.addComponent<SandbagController>();
    auto knife = [&](const char* tag, float x) -> StaticKnifeController& {
        GameObject& go = world().createObject(tag, &stage.transform());
        go.setTag(tag);
        go.transform().setPosition({x, 3.4f, 0.1f});
        go.addComponent<Rigidbody>().isKinematic = true;
        auto& box = go.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = {0.2f, 0.1f, 0.1f};
        auto& k = go.addComponent<StaticKnifeController>();
        k.tearTemplate = {"play/Tear", engine->resources().loadTemplate("play/Tear")};
        return k;
    };
    StaticKnifeController& right = knife("RightConstKnife", 3.f);
    StaticKnifeController& left = knife("LeftConstKnife", -3.f);
    engine->runFrames(2);
    ASSERT_EQ(bag.transform().childCount(), 0u);

    auto tearsAt = [&](float localX) {
        int n = 0;
        for (Transform* t : bag.transform().children()) {
            if (std::fabs(t->localPosition().x - localX) > 1e-4f) continue;
            ++n;
            EXPECT_NEAR(t->position().y, 3.4f, 1e-4f);
            EXPECT_NEAR(t->position().z, 0.1f, 1e-4f);
        }
        return n;
    };
    bag.transform().setPosition({2.7f, 3, 0}); // into the right knife
    engine->runFrames(2);
    EXPECT_EQ(count(EventName::RightKnifeTrigger), 1);
    EXPECT_TRUE(right.RightKnife && left.RightKnife);
    EXPECT_EQ(tearsAt(0.39f), 20);
    EXPECT_EQ(bag.transform().childCount(), 20u);

    bag.transform().setPosition({-2.7f, 3, 0}); // across to the left one
    engine->runFrames(2);
    EXPECT_TRUE(left.LeftKnife && !left.RightKnife);
    EXPECT_EQ(tearsAt(-0.39f), 20);
    EXPECT_EQ(tearsAt(0.39f), 20);
    EXPECT_EQ(count(EventName::FirstTear), 0); // fixed knives use no hearts
}

TEST_F(MoverTest, TheBagsDesignerOperationsAndTheGear) {
    GameObject& bag = world().createObject("Bag");
    bag.transform().setPosition({1, 3, 0});
    auto& anim = bag.addComponent<Animator>();
    auto& move = bag.addComponent<SandbagMovement>();
    engine->runFrames(1);
    move.SandbagMoveY();
    engine->runFrames(9); // 0.15 s: on its way down
    const float mid = bag.transform().position().y;
    EXPECT_LT(mid, 3.f);
    EXPECT_GT(mid, 1.f);
    engine->runFrames(12);
    EXPECT_NEAR(bag.transform().position().y, 1.f, 1e-4f);
    move.AnimStop();
    EXPECT_FALSE(anim.enabled());

    // 90 degrees per second about the gear's own x axis, backwards: -45 degrees in 0.5 s.
    GameObject& gear = world().createObject("Gear");
    gear.transform().setLocalEulerAngles({0, 0, 90}); // its own x axis is the world's y
    gear.addComponent<GearMovement>().moveSpeed = 90.f;
    engine->runFrames(30);
    const glm::quat expected =
        Transform::quatFromEuler({0, 0, 90}) * glm::angleAxis(glm::radians(-45.f), glm::vec3(1, 0, 0));
    EXPECT_NEAR(std::fabs(glm::dot(gear.transform().localRotation(), expected)), 1.f, 1e-5f);
}

TEST_F(MoverTest, PressingTheCubeOpensItsTwoDoors) {
    GameObject& cube = world().createObject("Cube");
    auto& open = cube.addComponent<OpenCubeObject>();
    GameObject& a = world().createObject("DoorA", &cube.transform());
    GameObject& b = world().createObject("DoorB", &cube.transform());
    open.Kapilar = {ObjRef(a), ObjRef(b)};
    open.onPressed();
    near3(a.transform().position(), {2.75f, 0.73f, 0});
    near3(b.transform().position(), {4.75f, 0.73f, 0});
    open.Kapilar.resize(1); // a cube short of doors moves what it has
    open.onPressed();
}

} // namespace
