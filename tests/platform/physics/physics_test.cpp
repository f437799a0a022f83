#include "platform/camera/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/haptics/Haptics.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sb;

namespace {

using Journal = std::vector<std::string>;

Journal& journal() {
    return Engine::current().classState<Journal>();
}

// Writes every physics notification as "object:hook:otherObject".
class Probe : public Component {
public:
    std::function<void(Collider&)> onEnter;
    void note(const char* what, Collider& other) {
        journal().push_back(gameObject().name() + ":" + what + ":" + other.gameObject().name());
    }
    void onTriggerEnter(Collider& o) override {
        note("enter", o);
        if (onEnter) onEnter(o);
    }
    void onTriggerStay(Collider& o) override { note("stay", o); }
    void onTriggerExit(Collider& o) override { note("exit", o); }
    void onContactStay(Collider& o) override { note("contact", o); }
    void onContactExit(Collider& o) override { note("contactExit", o); }
};

OrientedBox box(glm::vec3 centre, glm::vec3 size, glm::vec3 eulerDegrees = glm::vec3(0.f)) {
    const glm::mat4 m =
        glm::translate(glm::mat4(1.f), centre) * glm::mat4_cast(Transform::quatFromEuler(eulerDegrees));
    return OrientedBox::fromLocal(m, glm::vec3(0.f), size);
}

TEST(PhysicsGeometry, SeparatingAxisTestIsExactForRotatedBoxes) {
    struct Case {
        const char* what;
        OrientedBox a, b;
        bool overlap;
    };
    const glm::vec3 unit(1.f);
    const Case cases[] = {
        {"apart on x", box({0, 0, 0}, unit), box({1.01f, 0, 0}, unit), false},
        {"faces touching count", box({0, 0, 0}, unit), box({1.f, 0, 0}, unit), true},
        // Bounds overlap but the turned box's face stays clear of the corner.
        {"diagonal corner apart", box({0, 0, 0}, unit), box({1, 1, 0}, unit, {0, 0, 45}), false},
        {"diagonal corner into a face", box({0, 0, 0}, unit), box({0.8f, 0.8f, 0}, unit, {0, 0, 45}), true},
        // Two boxes turned about different axes: only an edge-edge cross axis separates them.
        {"edge against edge, apart", box({0, 0, 0}, unit, {45, 0, 0}), box(glm::vec3(0.9f), unit, {0, 45, 0}),
         false},
        {"edge against edge, crossing", box({0, 0, 0}, unit, {45, 0, 0}),
         box(glm::vec3(0.78f), unit, {0, 45, 0}), true},
        {"one inside the other", box({0, 0, 0}, glm::vec3(4.f)), box({0.5f, 0.5f, 0}, unit, {10, 20, 30}),
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlaps(c.a, c.b), c.overlap) << c.what;
        EXPECT_EQ(overlaps(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }
}

TEST(PhysicsGeometry, EdgeCrossAxisIsNeededForTheSeparatedCase) {
    // Guards the case above: every face axis of both boxes shows overlap.
    const OrientedBox a = box({0, 0, 0}, glm::vec3(1.f), {45, 0, 0});
    const OrientedBox b = box(glm::vec3(0.9f), glm::vec3(1.f), {0, 45, 0});
    EXPECT_TRUE(a.bounds().intersects(b.bounds()));
    EXPECT_FALSE(overlaps(a, b));
    auto apart = [&](const glm::vec3& l) {
        const glm::vec3 d = b.center - a.center;
        float ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += std::fabs(glm::dot(a.axis[i], l));
            rb += std::fabs(glm::dot(b.axis[i], l));
        }
        return std::fabs(glm::dot(d, l)) > ra + rb;
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(apart(a.axis[i]));
        EXPECT_FALSE(apart(b.axis[i]));
    }
}

TEST(PhysicsGeometry, RayAgainstRotatedScaledBox) {
    // A 2x1x1 box turned 90 degrees about y: 1 wide along x, 2 long along z, centred at x = 5.
    const glm::mat4 m = glm::translate(glm::mat4(1.f), glm::vec3(5, 0, 0)) *
                        glm::mat4_cast(Transform::quatFromEuler({0, 90, 0})) *
                        glm::scale(glm::mat4(1.f), {2, 1, 1});
    const OrientedBox b = OrientedBox::fromLocal(m, glm::vec3(0.f), glm::vec3(1.f));
    RaycastHit hit;
    ASSERT_TRUE(raycastBox(b, {0, 0, 0}, {1, 0, 0}, 10.f, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-5f);
    EXPECT_NEAR(hit.normal.x, -1.f, 1e-5f);
    // Along z the box is 2 long.
    ASSERT_TRUE(raycastBox(b, {5, 0, -3}, {0, 0, 1}, 10.f, hit));
    EXPECT_NEAR(hit.distance, 2.f, 1e-5f);
    EXPECT_NEAR(hit.normal.z, -1.f, 1e-5f);

    EXPECT_FALSE(raycastBox(b, {0, 0, 0}, {1, 0, 0}, 4.4f, hit)) << "beyond the maximum distance";
    EXPECT_FALSE(raycastBox(b, {0, 0, 0}, {-1, 0, 0}, 10.f, hit)) << "pointing away";
    EXPECT_FALSE(raycastBox(b, {0, 2, 0}, {1, 0, 0}, 10.f, hit)) << "passing above";
    EXPECT_FALSE(raycastBox(b, {5, 0, 0}, {1, 0, 0}, 10.f, hit)) << "starting inside";
}

TEST(PhysicsGeometry, ClosestPoints) {
    const OrientedBox b = box({0, 0, 0}, {2, 2, 2}, {0, 0, 45});
    // Inside: the point itself.
    EXPECT_EQ(closestPointOnBox(b, {0.2f, 0.1f, 0}), glm::vec3(0.2f, 0.1f, 0));
    // Straight out along the rotated x axis the nearest point is on that face.
    const glm::vec3 dir = glm::normalize(glm::vec3(1, 1, 0));
    const glm::vec3 q = closestPointOnBox(b, dir * 3.f);
    EXPECT_NEAR(glm::length(q - dir * 1.f), 0.f, 1e-5f);
    // The bounds of that box reach sqrt(2) along x; their closest point clamps per axis.
    const Bounds bb = b.bounds();
    EXPECT_NEAR(bb.extents.x, std::sqrt(2.f), 1e-5f);
    const glm::vec3 c = bb.closestPoint({5, 0.5f, -7});
    EXPECT_NEAR(c.x, std::sqrt(2.f), 1e-5f);
    EXPECT_NEAR(c.y, 0.5f, 1e-6f);
    EXPECT_NEAR(c.z, -1.f, 1e-6f);

    // A rotated child of a non-uniformly scaled parent is sheared; still exact.
    const glm::mat4 shear =
        glm::scale(glm::mat4(1.f), {3, 1, 1}) * glm::mat4_cast(Transform::quatFromEuler({0, 0, 45}));
    const OrientedBox s = OrientedBox::fromLocal(shear, glm::vec3(0.f), glm::vec3(1.f));
    const glm::vec3 far(0, 5, 0);
    const glm::vec3 qs = closestPointOnBox(s, far);
    // The topmost corner of the sheared box is the local corner (-0.5, 0.5) -> (0, 0.7071).
    EXPECT_NEAR(qs.x, 0.f, 1e-4f);
    EXPECT_NEAR(qs.y, std::sqrt(0.5f), 1e-4f);
}

// A knife-like body (rigid body on the root, trigger blade on a child) and a bag (no body).
struct Scene {
    Engine engine{Engine::Options{}};
    GameObject* knife = nullptr;
    GameObject* blade = nullptr;
    GameObject* bag = nullptr;
    Rigidbody* rb = nullptr;
    BoxCollider* bladeBox = nullptr;
    BoxCollider* bagBox = nullptr;

    Scene() {
        World& w = engine.world();
        knife = &w.createObject("Knife");
        rb = &knife->addComponent<Rigidbody>();
        rb->isKinematic = true;
        knife->addComponent<Probe>();
        blade = &w.createObject("Blade", &knife->transform());
        bladeBox = &blade->addComponent<BoxCollider>();
        bladeBox->isTrigger = true;
        bladeBox->size = {0.2f, 0.2f, 0.2f};
        blade->addComponent<Probe>();
        bag = &w.createObject("Bag");
        bag->transform().setPosition({3, 0, 0});
        bag->transform().setLocalEulerAngles({0, 0, 30});
        bagBox = &bag->addComponent<BoxCollider>();
        bag->addComponent<Probe>();
    }
    // One frame is one physics step here (fixed step 1/50 s; frames 1/50 s).
    void step(int n = 1) {
        for (int i = 0; i < n; ++i)
            engine.frame(0.02f);
    }
};

TEST(PhysicsWorld, TriggerEnterStayExitReachBothSidesAndTheBodyObject) {
    Scene s;
    s.step();
    EXPECT_TRUE(journal().empty());
    s.rb->movePosition({2.7f, 0, 0});
    EXPECT_EQ(s.knife->transform().position().x, 0.f) << "moves wait for the physics step";
    s.step();
    EXPECT_EQ(s.knife->transform().position().x, 2.7f);
    const Journal enter = {"Blade:enter:Bag", "Knife:enter:Bag", "Bag:enter:Blade"};
    EXPECT_EQ(journal(), enter);
    journal().clear();
    s.step();
    const Journal stay = {"Blade:stay:Bag", "Knife:stay:Bag", "Bag:stay:Blade"};
    EXPECT_EQ(journal(), stay);
    journal().clear();
    s.rb->movePosition({0, 0, 0});
    s.step();
    const Journal exit = {"Blade:exit:Bag", "Knife:exit:Bag", "Bag:exit:Blade"};
    EXPECT_EQ(journal(), exit);
    journal().clear();
    s.step();
    EXPECT_TRUE(journal().empty());
}

TEST(PhysicsWorld, SolidPairsGiveContactStayFromTheFirstStepThenExit) {
    Scene s;
    s.bladeBox->isTrigger = false;
    s.rb->movePosition({2.7f, 0, 0});
    s.step(2);
    const Journal two = {"Blade:contact:Bag", "Knife:contact:Bag", "Bag:contact:Blade",
                         "Blade:contact:Bag", "Knife:contact:Bag", "Bag:contact:Blade"};
    EXPECT_EQ(journal(), two);
    journal().clear();
    s.rb->movePosition({0, 0, 0});
    s.step();
    const Journal exit = {"Blade:contactExit:Bag", "Knife:contactExit:Bag", "Bag:contactExit:Blade"};
    EXPECT_EQ(journal(), exit);
}

TEST(PhysicsWorld, PairsNeedABodyOnOneSideAndNotTheSameBody) {
    Scene s;
    // Without the rigid body the blade and the bag are two static colliders.
    s.knife->transform().setPosition({2.7f, 0, 0});
    s.rb->setEnabled(false);
    s.step(2);
    EXPECT_TRUE(journal().empty());
    // Two colliders of one body never report each other.
    s.rb->setEnabled(true);
    s.knife->transform().setPosition({-5, 0, 0});
    s.knife->addComponent<BoxCollider>();
    s.step(2);
    EXPECT_TRUE(journal().empty());
    // The nearest body up the chain counts: with one of its own the blade is another body.
    s.blade->addComponent<Rigidbody>().isKinematic = true;
    s.step();
    EXPECT_EQ(journal(), (Journal{"Blade:enter:Knife", "Knife:enter:Blade"}));
}

TEST(PhysicsWorld, DisablingOrDestroyingAColliderSendsItsExitsAtOnce) {
    Scene s;
    s.rb->movePosition({2.7f, 0, 0});
    s.step();
    journal().clear();
    s.bladeBox->setEnabled(false);
    const Journal exit = {"Blade:exit:Bag", "Knife:exit:Bag", "Bag:exit:Blade"};
    EXPECT_EQ(journal(), exit);
    journal().clear();
    s.step();
    EXPECT_TRUE(journal().empty());
    // Enabled again it enters again (now as the newer collider, so the bag is told first).
    s.bladeBox->setEnabled(true);
    s.step();
    const Journal enter = {"Bag:enter:Blade", "Blade:enter:Bag", "Knife:enter:Bag"};
    EXPECT_EQ(journal(), enter);
    journal().clear();
    // Destroying the bag: it is still there during the frame's step; the exits go out when it
    // actually leaves at the end of the frame, also to its own components not yet torn down.
    s.engine.world().destroy(*s.bag);
    s.step();
    const Journal gone = {"Bag:stay:Blade", "Blade:stay:Bag", "Knife:stay:Bag",
                          "Bag:exit:Blade", "Blade:exit:Bag", "Knife:exit:Bag"};
    EXPECT_EQ(journal(), gone);
    journal().clear();
    s.step();
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(PhysicsWorld::of(s.engine).overlapCount(), 0u);
}

TEST(PhysicsWorld, HooksMayDeactivateOrDestroyDuringDelivery) {
    Scene s;
    // The blade's own object switches the bag off on contact: the blade hears the exit right
    // after its enter; the knife and the bag, not yet told of the enter, hear nothing.
    s.blade->getComponent<Probe>()->onEnter = [&](Collider& other) { other.gameObject().setActive(false); };
    s.rb->movePosition({2.7f, 0, 0});
    s.step();
    const Journal j = {"Blade:enter:Bag", "Blade:exit:Bag"};
    EXPECT_EQ(journal(), j);
    journal().clear();
    // Making and destroying objects from a hook is fine too.
    s.bag->setActive(true);
    s.blade->getComponent<Probe>()->onEnter = [&](Collider& other) {
        s.engine.world().destroy(other.gameObject());
        GameObject& extra = s.engine.world().createObject("Extra");
        extra.transform().setPosition({2.7f, 0, 0});
        extra.addComponent<BoxCollider>();
        extra.addComponent<Probe>();
    };
    s.step(3);
    EXPECT_EQ(journal().front(), "Blade:enter:Bag");
    EXPECT_NE(std::find(journal().begin(), journal().end(), "Extra:enter:Blade"), journal().end());
    EXPECT_EQ(s.engine.world().find("Bag"), nullptr);
}

TEST(PhysicsWorld, AHookMayMakeAnEngineSystemDuringTheStep) {
    // The knife's first touch plays the first haptic: the haptics system is made while the
    // engine walks its systems.
    Scene s;
    s.blade->getComponent<Probe>()->onEnter = [&](Collider&) { Haptics::of(s.engine).playRigidImpact(); };
    s.rb->movePosition({2.7f, 0, 0});
    s.step(2);
    EXPECT_EQ(Haptics::of(s.engine).counts().rigidImpactsPlayed, 1);
}

TEST(PhysicsWorld, KinematicMovesVelocityAndTeleports) {
    Engine e{Engine::Options{}};
    GameObject& go = e.world().createObject("Body");
    auto& rb = go.addComponent<Rigidbody>();
    rb.velocity = {1, 0, 0};
    e.frame(0.02f);
    EXPECT_NEAR(go.transform().position().x, 0.02f, 1e-6f);
    // A requested move replaces the velocity's displacement for that step.
    rb.movePosition({5, 0, 0});
    e.frame(0.02f);
    EXPECT_NEAR(go.transform().position().x, 5.f, 1e-6f);
    // Teleporting drops a pending move; kinematic bodies ignore velocity.
    rb.movePosition({9, 0, 0});
    rb.setPosition({1, 1, 1});
    rb.isKinematic = true;
    e.frame(0.02f);
    EXPECT_EQ(go.transform().position(), glm::vec3(1, 1, 1));
    // No step at time scale 0: the move stays pending.
    e.time().timeScale = 0.f;
    rb.movePosition({2, 2, 2});
    e.frame(0.02f);
    EXPECT_EQ(go.transform().position(), glm::vec3(1, 1, 1));
    EXPECT_TRUE(rb.hasPendingMove());
}

TEST(PhysicsWorld, WorldRaycastFindsTheNearestEnabledCollider) {
    Engine e{Engine::Options{}};
    auto make = [&](const char* name, float x) -> BoxCollider& {
        GameObject& go = e.world().createObject(name);
        go.transform().setPosition({x, 0, 0});
        return go.addComponent<BoxCollider>();
    };
    BoxCollider& near = make("Near", 3);
    make("Far", 6);
    PhysicsWorld& pw = PhysicsWorld::of(e);
    RaycastHit hit;
    EXPECT_EQ(pw.raycast({0, 0, 0}, {1, 0, 0}, 100.f, &hit), &near);
    EXPECT_NEAR(hit.distance, 2.5f, 1e-5f);
    EXPECT_EQ(hit.collider, &near);
    near.isTrigger = true;
    EXPECT_EQ(pw.raycast({0, 0, 0}, {1, 0, 0}, 100.f, nullptr, false)->gameObject().name(), "Far");
    near.setEnabled(false);
    EXPECT_EQ(pw.raycastFirst({0, 0, 0}, {2, 0, 0})->gameObject().name(), "Far");
    EXPECT_EQ(pw.raycast({0, 0, 0}, {1, 0, 0}, 5.f), nullptr);
    // The one-collider cast ignores the others and the enabled flag of the world.
    EXPECT_TRUE(near.raycast({0, 0, 0}, {1, 0, 0}, 5.f, &hit));
    EXPECT_EQ(hit.collider, &near);
    EXPECT_FALSE(near.raycast({0, 0, 0}, {0, 0, 0}, 5.f, &hit)) << "no direction";
}

TEST(PhysicsWorld, PressesOutsideTheUiGoToTheNearestColliderUnderThePointer) {
    Engine e{Engine::Options{}};
    GameObject& cam = e.world().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.addComponent<Camera>();
    struct Presses : Component {
        void onPressed() override { journal().push_back(gameObject().name() + ":pressed"); }
        void onReleased() override { journal().push_back(gameObject().name() + ":released"); }
    };
    for (auto [name, z] : {std::pair{"Far", 5.f}, std::pair{"Near", 0.f}}) {
        GameObject& go = e.world().createObject(name);
        go.transform().setPosition({0, 0, z});
        go.addComponent<BoxCollider>();
        go.addComponent<Presses>();
    }
    e.input().push({PointerPhase::Down, 0, {270.f, 480.f}}); // the screen centre
    e.input().push({PointerPhase::Up, 0, {270.f, 480.f}});
    e.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"Near:pressed", "Near:released"}));
}

TEST(PhysicsWorld, ColliderShapeFollowsScaleRotationAndCentre) {
    Engine e{Engine::Options{}};
    GameObject& parent = e.world().createObject("Parent");
    parent.transform().setLocalScale({2, 2, 2});
    GameObject& go = e.world().createObject("Child", &parent.transform());
    go.transform().setLocalPosition({1, 0, 0});
    go.transform().setLocalEulerAngles({0, 0, 90});
    auto& c = go.addComponent<BoxCollider>();
    c.center = {0.5f, 0, 0}; // local +x turns into world +y
    c.size = {1, 2, 1};
    const Bounds b = c.bounds();
    EXPECT_NEAR(b.center.x, 2.f, 1e-5f);
    EXPECT_NEAR(b.center.y, 1.f, 1e-5f);
    EXPECT_NEAR(b.extents.x, 2.f, 1e-5f);
    EXPECT_NEAR(b.extents.y, 1.f, 1e-5f);
    const glm::vec3 q = c.closestPoint({2, 10, 0});
    EXPECT_NEAR(q.y, 2.f, 1e-5f);
}

} // namespace
