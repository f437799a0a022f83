/*
 * Covers the knife's reaction to the finger: following it in bounded steps, stopping at tilted
 * obstacles, going home when let go and aiming at the bag while idle. Pointer events are raised
 * straight on the bus, and afterStep() runs frames so that a requested move reaches the body
 * before its position is read. A drag counts only after a Down; an Up or a stage load ends it. The
 * last test calls PointerDrag's own handlers and looks just at the events it passes on.
 */
#include "PlayFixture.h"
#include "platform/physics/Rigidbody.h"
#include "play/KnifeController.h"
#include "play/KnifeMovement.h"
#include "play/PointerDrag.h"
#include "play/SandbagController.h"

#include <glm/geometric.hpp>

using namespace sb;
using namespace sb::test;

namespace {

// Without a camera, screen points are world points: the tests talk in world units.
class DragTest : public PlayTest {
protected:
    DragTest() {
        GameObject& stage = world().createObject("Stage");
        GameObject& b = bagObject({0, 3, 0}, {1.2f, 2.f, 1.f}, &stage.transform());
        b.addComponent<SandbagController>();
        aim = &world().createObject("AimPoint", &stage.transform()).transform();
        aim->setPosition({0.f, 3.f, 0.f});
        GameObject& k = world().createObject("Knife", &stage.transform());
        k.transform().setPosition({3.f, 3.f, 0.f});
        // Turned by -90 degrees about y, the knife's forward direction is -x, towards the bag at x
        // 0. The obstacle test relies on this to tell a step ahead from a step back.
        k.transform().setEulerAngles({0.f, -90.f, 0.f});
        body = &k.addComponent<Rigidbody>();
        body->isKinematic = true;
        blade = &k.addComponent<BoxCollider>();
        blade->isTrigger = true;
        knife = &k.addComponent<KnifeController>();
        move = &k.addComponent<KnifeMovement>();
        move->MoveReference = aim;
        // One frame before the test begins, so that the new components are running when the first
        // event comes.
        engine->runFrames(1);
    }
    // The event is handled before this returns; the test of letting go reads the body's position
    // straight after its Up, with no frame between.
    void pointer(std::string_view event, glm::vec2 at) {
        EventParam p;
        p.ParamVector2 = at;
        EventManager::TriggerEvent(event, p);
    }
    glm::vec3 afterStep() {
        engine->runFrames(2); // at least one physics step applies the move
        return body->position();
    }

    Transform* aim = nullptr;
    Rigidbody* body = nullptr;
    BoxCollider* blade = nullptr;
    KnifeController* knife = nullptr;
    KnifeMovement* move = nullptr;
};

TEST_F(DragTest, EachDragStepMovesTheKnifeAtMostHalfAUnitTowardsTheFinger) {
    pointer(EventName::PointerDown, {3.1f, 3.f}); // the finger 0.1 right of the knife
    struct Case {
        glm::vec2 finger;
        glm::vec3 expected;
    };
    // Each row starts where the one before ended: y goes 3, 2.7, 2.2, 1.7. In the second row the
    // target is 0.7, 2 units below 2.7, so the step is cut to 0.5. Repeating the same finger
    // position gives another half unit, and the two frames in afterStep() add none of their own:
    // steps come from drag events.
    const Case cases[] = {
        {{3.1f, 2.7f}, {3.f, 2.7f, 0.f}}, // 0.3: exactly under the finger (plus the offset)
        {{3.1f, 0.7f}, {3.f, 2.2f, 0.f}}, // 2 away: half a unit towards it
        {{3.1f, 0.7f}, {3.f, 1.7f, 0.f}},
    };
    for (const Case& c : cases) {
        pointer(EventName::PointerDrag, c.finger);
        const glm::vec3 p = afterStep();
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f);
        EXPECT_EQ(p.z, 0.f);
    }
    // A stage load ends the drag where the knife is.
    EventManager::TriggerEvent(EventName::StageLoaded);
    // Were the drag still on, this finger at y 3 would lift the knife by half a unit to 2.2.
    pointer(EventName::PointerDrag, {3.1f, 3.f});
    EXPECT_NEAR(afterStep().y, 1.7f, 1e-5f);
}

TEST_F(DragTest, ATiltedObstacleRefusesStepsAlongTheBladeButNotBack) {
    pointer(EventName::PointerDown, {3.f, 3.f});
    // Set by hand in place of a contact with a tilted obstacle.
    move->reachedLimit = true;
    pointer(EventName::PointerDrag, {2.8f, 3.f}); // towards -x, the blade's way
    EXPECT_NEAR(afterStep().x, 3.f, 1e-5f);
    EXPECT_FALSE(move->movingBack);
    // The limit is still set here, yet the full 0.2 is allowed because it leads against the
    // blade's direction. The step also sets movingBack, which the contact exit below needs to
    // clear the limit.
    pointer(EventName::PointerDrag, {3.2f, 3.f}); // back
    EXPECT_NEAR(afterStep().x, 3.2f, 1e-5f);
    EXPECT_TRUE(move->movingBack);
    // Leaving a contact after a step back clears the limit.
    move->onContactExit(*blade);
    EXPECT_FALSE(move->reachedLimit);
}

TEST_F(DragTest, ObstaclesTiltedMoreThanEightDegreesEitherWayStopTheKnife) {
    // Angles just under 360 are small tilts the other way: 352 is -8 and passes, 351 is -9 and
    // stops. The bound of 8 itself does not stop the knife.
    const std::pair<float, bool> cases[] = {{5.f, false},   {8.f, false},   {10.f, true},  {351.f, true},
                                            {352.f, false}, {355.f, false}, {-10.f, true}, {180.f, true}};
    GameObject& wall = world().createObject("Wall");
    auto& wc = wall.addComponent<BoxCollider>();
    for (auto [angle, stops] : cases) {
        EXPECT_EQ(KnifeMovement::tiltedObstacle(angle), stops) << angle;
        wall.transform().setLocalEulerAngles({0.f, 0.f, angle});
        // One wall and one knife serve all rows, so a contact must clear the limit as well as set
        // it: 352 comes right after 351, which left it set.
        move->onContactStay(wc);
        EXPECT_EQ(move->reachedLimit, stops) << angle;
    }
}

TEST_F(DragTest, LettingGoSendsTheKnifeHomeAndRestsTheBladeForTwoFrames) {
    pointer(EventName::PointerDown, {3.f, 3.f});
    pointer(EventName::PointerDrag, {2.7f, 2.5f});
    afterStep();
    // Both flags are set by hand so that the Up has something to reset.
    knife->TriggerLookAt = true;
    move->reachedLimit = true;
    pointer(EventName::PointerUp, {2.7f, 2.5f});
    // Compared exactly and without running a frame: letting go places the body at once instead of
    // moving it there in steps.
    EXPECT_EQ(body->position(), glm::vec3(3.f, 3.f, 0.f));
    EXPECT_FALSE(knife->TriggerLookAt);
    EXPECT_FALSE(move->reachedLimit);
    EXPECT_FALSE(blade->enabled());
    engine->runFrames(1);
    EXPECT_FALSE(blade->enabled());
    engine->runFrames(1);
    EXPECT_TRUE(blade->enabled());
    // Drags without a new pointer down are ignored.
    pointer(EventName::PointerDrag, {2.f, 2.f});
    EXPECT_EQ(afterStep(), glm::vec3(3.f, 3.f, 0.f));
}

TEST_F(DragTest, TheIdleKnifeAimsAtTheBagBand) {
    // Band of the bag at y 3 (height 2): 1.6 .. 4.4.
    const std::pair<float, float> cases[] = {{3.f, 3.f}, {5.5f, 4.4f}, {0.5f, 1.6f}};
    // The aim point takes the knife's height, held within the band: 3 stays, 5.5 is cut to 4.4 and
    // 0.5 is raised to 1.6.
    for (auto [knifeY, aimY] : cases) {
        body->setPosition({3.f, knifeY, 0.f});
        engine->runFrames(1);
        EXPECT_NEAR(aim->position().y, aimY, 1e-5f);
        const glm::vec3 expected = glm::normalize(aim->position() - body->position());
        EXPECT_NEAR(glm::dot(knife->transform().forward(), expected), 1.f, 1e-5f) << knifeY;
    }
    // While cutting the knife keeps its orientation.
    const glm::quat held = knife->transform().rotation();
    // The last row left the knife at y 0.5, looking up at 1.6. Moving it to 3 would turn it level
    // if it still aimed, so an unchanged rotation shows that the flag holds it.
    knife->TriggerLookAt = true;
    body->setPosition({3.f, 3.f, 0.f});
    engine->runFrames(1);
    EXPECT_NEAR(glm::dot(held, knife->transform().rotation()), 1.f, 1e-6f);
}

TEST_F(DragTest, TheTouchAreaPassesDragsOnlyWithOneFingerDown) {
    GameObject& area = world().createObject("KnifeMovementImage");
    auto& drag = area.addComponent<PointerDrag>();
    PointerEventData e;
    names.clear();
    drag.onPointerDown(e);
    drag.onDrag(e);
    e.pointerId = 1;
    drag.onPointerDown(e);
    drag.onDrag(e); // two fingers: suspended
    drag.onPointerUp(e);
    // This event still carries id 1, the finger that was just lifted, and passes all the same: the
    // number of fingers down decides, not which one moves.
    drag.onDrag(e);
    EXPECT_EQ(names, (std::vector<std::string>{"PointerDown", "PointerDrag", "PointerDown", "PointerUp",
                                               "PointerDrag"}));
    // Losing focus drops the count to 0. A finger lifted while the application is away may never
    // send its Up, and a count left too high would keep later drags suspended.
    drag.onApplicationFocus(false);
    EXPECT_EQ(drag.pointerCountCurrent, 0);
    names.clear();
    drag.onDrag(e);
    // The Up is still passed on with no finger counted. Were the count to reach -1, the next
    // single finger would bring it only to 0 and its drags would be ignored.
    drag.onPointerUp(e); // stays at 0
    EXPECT_EQ(drag.pointerCountCurrent, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"PointerUp"}));
}

} // namespace
