/*
 * Plays touches on boards from the screen point to the resulting transform. The fixture sets up a
 * camera and a canvas with a full-screen touch element; pointer() projects a world point to the
 * screen, queues the event and runs a frame, so each call is also a frame of holding. One test
 * holds a group and checks which of its parts turn, the other drags a board between two markers
 * while a knife stands by. Both switch their boards on only after the components and fields are
 * set.
 */
#include "PlayFixture.h"
#include "platform/camera/Camera.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiTypes.h"
#include "play/KnifeMovement.h"
#include "play/PointerDrag.h"
#include "play/boards/BoardController.h"
#include "play/boards/BoardDragMove.h"
#include "play/boards/BoardLeftMove.h"
#include "play/movers/MoverTypes.h"

#include <glm/geometric.hpp>

using namespace sb;
using namespace sb::test;

namespace {

// A camera on the stage and the HUD's full-screen touch area over it, as in the game: every
// press goes through "KnifeMovementImage" before it reaches a board.
class BoardTest : public PlayTest {
protected:
    BoardTest() {
        // The base constructor has already made the engine and registered the play types; the UI
        // and mover types have to follow before the components below are added.
        registerUiTypes(engine->registry());
        registerMoverTypes(engine->registry());
        GameObject& cam = world().createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition({0, 0, -10});
        camera = &cam.addComponent<Camera>();
        GameObject& canvas = world().createObject("UICanvas");
        canvas.addComponent<Canvas>();
        // Anchors from 0 to 1 with no extra size stretch the element over the whole canvas.
        element("KnifeMovementImage", {0, 0}, {1, 1}, {0, 0}).addComponent<PointerDrag>();
    }

    // Needs "UICanvas" to exist already, since the new element is hung below it.
    GameObject& element(const char* name, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 size) {
        GameObject& go = world().createObject(name, &world().find("UICanvas")->transform());
        auto& rt = go.addComponent<RectTransform>();
        rt.anchorMin = anchorMin;
        rt.anchorMax = anchorMax;
        rt.sizeDelta = size;
        go.addComponent<Image>();
        return go;
    }
    // The parameter hides the fixture's world() inside this method.
    glm::vec2 screen(glm::vec3 world) const {
        const glm::vec3 s = camera->worldToScreenPoint(world);
        return {s.x, s.y};
    }
    // The frame run here counts for tests that count frames: a Down followed by runFrames(53) is
    // 54 frames of holding.
    void pointer(PointerPhase phase, glm::vec3 at) {
        engine->input().push({phase, 0, screen(at)});
        engine->runFrames(1);
    }
    // A box collider object; inactive until its designer fields are in, like a template's.
    GameObject& solid(const char* name, glm::vec3 at, glm::vec3 size, Transform* parent = nullptr) {
        GameObject& go = world().createObject(name, parent);
        go.setActive(false);
        go.transform().setPosition(at);
        go.addComponent<BoxCollider>().size = size;
        return go;
    }

    Camera* camera = nullptr;
};

TEST_F(BoardTest, AHeldGroupTurnsItsPartsOnlyWhileAValidTouchHoldsIt) {
    GameObject& group = solid("Boards", {0, 0, 0}, {3, 1, 1});
    group.addComponent<BoardController>();
    struct Part {
        bool left, right;
        // 90 degrees in 0.9 s is 100 degrees a second; at 60 frames a second that takes 54 frames.
        float turned; // degrees about z after 0.9 s
    };
    // Left wins when both flags are set, so the third part turns by -90 like the first. With
    // neither set, the part stays as it is.
    const Part parts[] = {
        {true, false, -90.f}, {false, true, 90.f}, {true, true, -90.f}, {false, false, 0.f}};
    std::vector<BoardLeftMove*> moves;
    for (const Part& p : parts) {
        GameObject& child = world().createObject("Part", &group.transform());
        auto& m = child.addComponent<BoardLeftMove>();
        m.Left = p.left;
        m.Right = p.right;
        moves.push_back(&m);
    }
    group.setActive(true);
    engine->runFrames(1);
    for (const BoardLeftMove* m : moves)
        EXPECT_FALSE(m->enabled()); // at rest until held

    pointer(PointerPhase::Down, {0, 0, 0}); // through the touch area: valid
    engine->runFrames(53);                  // 54 frames held: 0.9 s
    // The frame that delivers the Up raises no further event, so the count below is exactly 54.
    pointer(PointerPhase::Up, {0, 0, 0});
    EXPECT_EQ(count(EventName::BoardMoveController), 54);
    engine->runFrames(10); // let go: nothing turns any more
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const glm::quat expected = glm::angleAxis(glm::radians(parts[i].turned), glm::vec3(0, 0, 1));
        // A quaternion and its negative are the same rotation, so the dot product may come out as
        // 1 or -1; the absolute value accepts both.
        EXPECT_NEAR(std::fabs(glm::dot(moves[i]->transform().localRotation(), expected)), 1.f, 1e-6f) << i;
        EXPECT_FALSE(moves[i]->enabled());
    }

    // A press through a button over the group does not take hold of it.
    element("ReadyButton", {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}).addComponent<Button>();
    // The button sits at the screen's centre, where the camera on the z axis shows the world's
    // origin. The same press that took hold of the group before now meets the button first, so
    // this count must not grow.
    const int before = count(EventName::BoardMoveController);
    pointer(PointerPhase::Down, {0, 0, 0});
    engine->runFrames(5);
    EXPECT_FALSE(group.getComponent<BoardController>()->_isRotating);
    EXPECT_EQ(count(EventName::BoardMoveController), before);
    pointer(PointerPhase::Up, {0, 0, 0});
}

TEST_F(BoardTest, AYOnlyBoardStopsAtItsUpperMarkerAndEndsTheKnifeDrag) {
    // Markers are kinematic, so gravity leaves them at their height. They stand at x 5, beside the
    // board's path, and still bound it by their y.
    auto marker = [&](const char* name, float y) -> GameObject& {
        GameObject& go = world().createObject(name);
        go.transform().setPosition({5, y, 0});
        go.addComponent<Rigidbody>().isKinematic = true;
        return go;
    };
    GameObject& lo = marker("Min", -1.f);
    GameObject& hi = marker("Max", 1.5f);
    GameObject& board = solid("Board", {0, 0, 0}, {2, 0.3f, 1});
    board.addComponent<Rigidbody>().isKinematic = true;
    auto& drag = board.addComponent<BoardDragMove>();
    drag.minGameobject = ObjRef(lo);
    drag.maxGameobject = ObjRef(hi);
    // With this set the board takes only the finger's height: the finger ends at x 2, while the
    // board's x is still 0.
    drag.YDuzlemHareket = true;
    board.setActive(true);

    GameObject& k = world().createObject("Knife");
    k.transform().setPosition({3, -3, 0});
    k.addComponent<Rigidbody>().isKinematic = true;
    auto& knife = k.addComponent<KnifeMovement>();
    engine->runFrames(1);

    pointer(PointerPhase::Down, {0.2f, 0, 0}); // the grip: 0.2 left of the finger
    EXPECT_TRUE(drag.boardDrag);
    EXPECT_FALSE(knife.dragging) << "the board's frame ends the knife's drag";
    // The grip has no offset in y, so the board would follow to 0.5, 1 and then 3. The last is
    // past the upper marker at 1.5, where the board is held.
    for (glm::vec3 finger : {glm::vec3(0.6f, 0.5f, 0), glm::vec3(1.2f, 1.f, 0), glm::vec3(2.f, 3.f, 0)})
        pointer(PointerPhase::Drag, finger);
    engine->runFrames(1);
    const glm::vec3 at = board.transform().position();
    EXPECT_NEAR(at.x, 0.f, 1e-4f);  // y only
    EXPECT_NEAR(at.y, 1.5f, 1e-4f); // held at the upper marker
    // The knife must not have followed the finger that moved the board.
    EXPECT_NEAR(glm::distance(k.transform().position(), glm::vec3(3, -3, 0)), 0.f, 1e-5f);
    // The board is held for five frames: the Down, three drags and one more. At least four events
    // have to come from them.
    EXPECT_GE(count(EventName::BoardDragMove), 4);

    pointer(PointerPhase::Up, {2.f, 3.f, 0});
    EXPECT_FALSE(drag.boardDrag);
    // Taken after the Up, so whatever the release itself raised is not mistaken for a later drag.
    const int raised = count(EventName::BoardDragMove);
    pointer(PointerPhase::Drag, {0.2f, -2.f, 0}); // not held: the board stays
    engine->runFrames(1);
    EXPECT_EQ(count(EventName::BoardDragMove), raised);
    EXPECT_NEAR(board.transform().position().y, 1.5f, 1e-4f);
}

} // namespace
