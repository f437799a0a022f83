/*
 * Checks which object hears a press, drag or release when elements, canvases and colliders compete
 * for it. A test builds elements on the fixture's canvas, then either calls tap() or sends single
 * events with pointer() and runs a frame to have them delivered. PointerLog components write what
 * they hear as "Name.event" into one shared journal, so one comparison covers the receivers, their
 * order and the silence of the other logged objects. The journal is cleared between steps, or old
 * entries would spoil the next comparison. Positions count from the bottom left, and a pixel
 * equals a canvas unit here.
 */
#include "UiTestSupport.h"

#include "platform/camera/Camera.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

using namespace sb;
using namespace uitest;

namespace {

// Middle of the 540 x 960 screen. Boxes are placed relative to it, so one at {100, -200} has its
// centre at (370, 280).
const glm::vec2 kCentre{270.f, 480.f};

TEST_F(UiTest, TopmostElementTakesThePress) {
    // Later siblings sit over earlier ones, children over their parent.
    GameObject& under = box("Under", {0, 0}, {200, 200});
    GameObject& over = box("Over", {0, 0}, {200, 200});
    // Spans x 300 to 340, so a tap at the centre (x = 270) misses it and reaches Over, while one
    // 50 to the right hits its middle.
    GameObject& child = box("Child", {50, 0}, {40, 40}, &over);
    for (GameObject* g : {&under, &over, &child})
        g->addComponent<PointerLog>();

    tap(kCentre);
    EXPECT_EQ(journal(), (Journal{"Over.down", "Over.up"}));
    journal().clear();
    tap(kCentre + glm::vec2(50, 0));
    EXPECT_EQ(journal(), (Journal{"Child.down", "Child.up"}));
    journal().clear();

    // A canvas sorted above takes the point even though it was made first in no particular order.
    GameObject& top = engine.world().createObject("TopCanvas");
    top.addComponent<Canvas>().sortingOrder = 5;
    GameObject& overlay =
        element("Overlay", &top, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10});
    overlay.addComponent<PointerLog>();
    // Still below the 5 of the other canvas, so the overlay wins by comparing the two orders.
    canvas->sortingOrder = 1;
    tap(kCentre);
    EXPECT_EQ(journal(), (Journal{"Overlay.down", "Overlay.up"}));
    journal().clear();

    // An inactive or disabled graphic is not there for the pointer.
    top.setActive(false);
    // Over keeps its PointerLog and stays active; without an enabled Image it is no longer hit.
    // Child is still there but does not cover the centre, which leaves Under.
    over.getComponent<Image>()->setEnabled(false);
    tap(kCentre);
    EXPECT_EQ(journal(), (Journal{"Under.down", "Under.up"}));
}

TEST_F(UiTest, ButtonPressDoesNotReachTheTouchArea) {
    GameObject& touch = fullScreen("KnifeMovementImage");
    touch.addComponent<PointerLog>();
    GameObject& go = box("Button", {0, -200}, {200, 80});
    auto& button = go.addComponent<Button>();
    // The log sits beside the Button on the same object, and both hear the press. It shows that
    // the button took the event even where no click follows.
    go.addComponent<PointerLog>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    const glm::vec2 onButton = kCentre + glm::vec2(0, -200);

    tap(onButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(journal(), (Journal{"Button.down", "Button.up"}));
    journal().clear();

    tap(kCentre + glm::vec2(0, 200));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(journal(), (Journal{"KnifeMovementImage.down", "KnifeMovementImage.up"}));
    journal().clear();

    // Pressed on the button, released elsewhere: the button hears the release, but no click.
    pointer(PointerPhase::Down, onButton);
    // This point lies on the touch area, yet the release goes to the object that took the press. A
    // click needs both the press and the release on the button.
    pointer(PointerPhase::Up, kCentre + glm::vec2(0, 200));
    engine.runFrames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(journal(), (Journal{"Button.down", "Button.up"}));
    journal().clear();

    // A button that is not interactable still shields what lies behind it.
    button.interactable = false;
    tap(onButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(journal(), (Journal{"Button.down", "Button.up"}));
}

TEST_F(UiTest, CaptionOfAButtonDoesNotStealTheClick) {
    GameObject& go = box("Button", {0, 0}, {200, 80});
    auto& button = go.addComponent<Button>();
    // Anchored to all four corners with no extra size, the caption covers the whole button and is
    // drawn over it. The click must still arrive at the button underneath.
    GameObject& caption = element("Label", &go, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
    caption.addComponent<Text>().text = "OK";
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    tap(kCentre);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, RaycastAllListsEveryElementUnderThePointTopmostFirst) {
    GameObject& touch = fullScreen("KnifeMovementImage");
    GameObject& panel = box("Panel", {0, 0}, {300, 300});
    GameObject& icon = box("Icon", {0, 0}, {50, 50}, &panel);
    GameObject& label = element("Label", &panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, false);
    label.addComponent<Text>(); // not a raycast target
    EventSystem& es = EventSystem::of(engine);

    EXPECT_EQ(es.raycastAll(kCentre), (std::vector<GameObject*>{&icon, &panel, &touch}));
    // x = 370 is inside the panel (120 to 420) but outside the icon (245 to 295).
    EXPECT_EQ(es.raycastAll(kCentre + glm::vec2(100, 0)), (std::vector<GameObject*>{&panel, &touch}));
    EXPECT_EQ(es.raycastAll({5, 5}), (std::vector<GameObject*>{&touch}));
    // The icon drops out along with its inactive parent.
    panel.setActive(false);
    EXPECT_EQ(es.raycastAll(kCentre), (std::vector<GameObject*>{&touch}));
    // The image stays active and enabled; clearing this flag alone hides it from the pointer, so
    // the point no longer counts as over the UI.
    touch.getComponent<Image>()->raycastTarget = false;
    EXPECT_TRUE(es.raycastAll(kCentre).empty());
    EXPECT_FALSE(es.isPointerOverUi(kCentre));
}

TEST_F(UiTest, PressesReachCollidersOnlyWhenNoElementTakesThem) {
    GameObject& cam = engine.world().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.addComponent<Camera>();
    GameObject& board = engine.world().createObject("Board");
    board.addComponent<PointerLog>();
    box("Button", {0, 300}, {100, 100}).addComponent<Button>();

    std::vector<glm::vec3> rays;
    // Stands in for the physics query and answers every ray with the board. Whether the board is
    // pressed therefore depends only on whether the picker gets asked.
    EventSystem::of(engine).setColliderPicker(
        [&](const glm::vec3& origin, const glm::vec3& dir) -> GameObject* {
            rays.push_back(origin);
            rays.push_back(dir);
            return &board;
        });

    pointer(PointerPhase::Down, kCentre);
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"Board.pressed"}));
    // Each call of the picker stores an origin and a direction, so two entries mean exactly one
    // ray. From the middle of the screen it starts at the camera and runs straight along +z.
    ASSERT_EQ(rays.size(), 2u);
    EXPECT_NEAR(glm::distance(rays[0], glm::vec3(0, 0, -10)), 0.f, 1e-5f);
    EXPECT_NEAR(glm::distance(rays[1], glm::vec3(0, 0, 1)), 0.f, 1e-5f);
    // The release goes to the pressed collider even when the pointer has moved off it.
    pointer(PointerPhase::Up, {10, 10});
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"Board.pressed", "Board.released"}));

    journal().clear();
    rays.clear();
    // The button's centre is at (270, 780). The picker would return the board here too, so an
    // empty list proves that it was not called.
    tap(kCentre + glm::vec2(0, 300));
    EXPECT_TRUE(rays.empty()); // the button took it; no ray was cast
    EXPECT_TRUE(journal().empty());
}

// The button takes the press, but once the pointer moves beyond the threshold the scroll view
// takes over and the button must not click.
TEST_F(UiTest, DragInsideAScrollViewLetsGoOfThePressedButton) {
    GameObject& view = fullScreen("Page");
    auto& scroll = view.addComponent<ScrollRect>();
    view.addComponent<PointerLog>(); // a neighbour of the scroll view hears the end of the drag
    // Three pages of 540 side by side, fixed to the left edge of the view. The content can move
    // from x = 0 to 540 - 1620 = -1080 without leaving its bounds.
    GameObject& content = element("Content", &view, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {1620, 0}, false);
    scroll.content = CompRef<RectTransform>(content.getComponent<RectTransform>());
    scroll.inertia = false;
    // Measured from the middle of the content: 810 - 540 = 270, the centre of the first page and
    // of the screen.
    GameObject& holder = box("Holder", {-540, 0}, {200, 200}, &content);
    auto& button = holder.addComponent<Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    const glm::vec2 start = holder.getComponent<RectTransform>()->screenRect().center();

    pointer(PointerPhase::Down, start);
    pointer(PointerPhase::Drag, start + glm::vec2(-4, 0)); // within the threshold: still a press
    engine.runFrames(1);
    EXPECT_TRUE(button.isPressed());
    pointer(PointerPhase::Drag, start + glm::vec2(-60, 0));
    engine.runFrames(1);
    EXPECT_FALSE(button.isPressed());
    // Equals the full distance from the press point; the part inside the threshold is not
    // subtracted.
    EXPECT_FLOAT_EQ(content.getComponent<RectTransform>()->anchoredPosition.x, -60.f);
    pointer(PointerPhase::Up, start + glm::vec2(-60, 0));
    engine.runFrames(1);
    EXPECT_EQ(clicks, 0);
    // Both moves are reported to the page, even the one of 4 px that left the button pressed.
    // There is no "Page.down" because the button took the press.
    EXPECT_EQ(journal(), (Journal{"Page.drag", "Page.drag", "Page.endDrag"}));
    EXPECT_FALSE(scroll.isDragging());
}

// All events are handled in one frame in the order they were sent, with a separate state for each
// pointer id. Pointer 1 goes down and up without moving, so it gets no endDrag; pointer 0 gets its
// endDrag after its up.
TEST_F(UiTest, TouchAreaHearsItsOwnDragsPerPointer) {
    GameObject& touch = fullScreen("KnifeMovementImage");
    touch.addComponent<PointerLog>();
    pointer(PointerPhase::Down, {100, 100}, 0);
    pointer(PointerPhase::Drag, {120, 100}, 0);
    pointer(PointerPhase::Down, {300, 300}, 1);
    pointer(PointerPhase::Up, {300, 300}, 1);
    pointer(PointerPhase::Drag, {140, 100}, 0);
    pointer(PointerPhase::Up, {140, 100}, 0);
    pointer(PointerPhase::Drag, {160, 100}, 0); // after the release: nobody
    engine.runFrames(1);
    EXPECT_EQ(journal(),
              (Journal{"KnifeMovementImage.down", "KnifeMovementImage.drag", "KnifeMovementImage.down",
                       "KnifeMovementImage.up", "KnifeMovementImage.drag", "KnifeMovementImage.up",
                       "KnifeMovementImage.endDrag"}));
}

TEST_F(UiTest, PressPointIsTheCentreOfAnElementOrTheCameraViewOfAnObject) {
    box("ContinueButton", {100, -200}, {200, 80});
    glm::vec2 p{0.f};
    ASSERT_TRUE(findPressPoint(engine, "ContinueButton", p));
    EXPECT_EQ(p, glm::vec2(370, 280));

    GameObject& cam = engine.world().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.addComponent<Camera>();
    engine.world().createObject("Board").transform().setPosition({0, 0, 5});
    // Ten units behind the camera at z = -10, so it has no place in the view and the search fails
    // although the object exists.
    engine.world().createObject("Behind").transform().setPosition({0, 0, -20});
    ASSERT_TRUE(findPressPoint(engine, "Board", p));
    EXPECT_NEAR(p.x, 270.f, 1e-3f);
    EXPECT_NEAR(p.y, 480.f, 1e-3f);
    EXPECT_FALSE(findPressPoint(engine, "Behind", p));
    EXPECT_FALSE(findPressPoint(engine, "Nobody", p));
}

} // namespace

namespace {

// The second Down without an Up between them first sends the missing "up" to the object still
// held, then starts a new press. Downs and ups stay paired for whoever listens.
TEST_F(UiTest, ALostReleaseIsEndedByTheNextPressOfThatPointer) {
    GameObject& touch = fullScreen("KnifeMovementImage");
    touch.addComponent<PointerLog>();
    pointer(PointerPhase::Down, {100, 100});
    pointer(PointerPhase::Down, {200, 200});
    pointer(PointerPhase::Up, {200, 200});
    engine.runFrames(1);
    EXPECT_EQ(journal(), (Journal{"KnifeMovementImage.down", "KnifeMovementImage.up",
                                  "KnifeMovementImage.down", "KnifeMovementImage.up"}));
}

TEST_F(UiTest, ScrollViewGlidesAfterAFlingAndComesBackFromPastItsEdge) {
    GameObject& view = fullScreen("Page");
    auto& scroll = view.addComponent<ScrollRect>();
    GameObject& content = element("Content", &view, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {1620, 0}, false);
    auto& rt = *content.getComponent<RectTransform>();
    scroll.content = CompRef<RectTransform>(&rt);
    // Starting on the middle page leaves room both ways, so the fling is not stopped by the
    // bounds: the drag ends at -540 - 120 = -660, with -1080 as the limit.
    rt.anchoredPosition.x = -540.f; // second page

    // A fling to the left: 30 px per frame for a few frames.
    pointer(PointerPhase::Down, {400, 480});
    engine.runFrames(1);
    for (int i = 1; i <= 4; ++i) {
        pointer(PointerPhase::Drag, {400.f - 30.f * static_cast<float>(i), 480});
        // A frame after each move spreads the drag over time, which gives the scroll view a speed
        // to keep on release.
        engine.runFrames(1);
    }
    pointer(PointerPhase::Up, {280, 480});
    engine.runFrames(1);
    EXPECT_LT(scroll.velocity().x, 0.f);
    const float released = rt.anchoredPosition.x;
    engine.runFrames(10);
    EXPECT_LT(rt.anchoredPosition.x, released); // glides on
    scroll.stopMovement();
    const float stopped = rt.anchoredPosition.x;
    engine.runFrames(5);
    EXPECT_EQ(rt.anchoredPosition.x, stopped);

    // Pulled past the first page: the elastic bounds bring it back to rest on the edge.
    rt.anchoredPosition.x = 80.f;
    engine.runFrames(120);
    // An exact comparison: the content must come to rest on the edge, not merely close in on it.
    EXPECT_EQ(rt.anchoredPosition.x, 0.f);
    EXPECT_EQ(scroll.boundsOffset(), glm::vec2(0.f));
}

} // namespace

namespace {

TEST_F(UiTest, LosingFocusLetsGoOfEveryPointerWithoutAClick) {
    GameObject& touch = fullScreen("KnifeMovementImage");
    touch.addComponent<PointerLog>();
    GameObject& go = box("Button", {0, 0}, {100, 100});
    auto& button = go.addComponent<Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    pointer(PointerPhase::Down, {270, 480}, 0);
    pointer(PointerPhase::Down, {50, 50}, 1);
    pointer(PointerPhase::Drag, {60, 50}, 1);
    engine.runFrames(1);
    journal().clear();
    // Takes effect at once, with no frame run before the checks. The button has no PointerLog, so
    // the journal holds only pointer 1, which had been dragging and so also gets an endDrag.
    engine.applicationFocus(false);
    EXPECT_EQ(journal(), (Journal{"KnifeMovementImage.up", "KnifeMovementImage.endDrag"}));
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(clicks, 0);
    // The releases that arrive late find nothing to release.
    journal().clear();
    // This point is on the button, so the release would count as a click if the press were still
    // remembered.
    pointer(PointerPhase::Up, {270, 480}, 0);
    pointer(PointerPhase::Up, {60, 50}, 1);
    engine.runFrames(1);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(clicks, 0);
}

} // namespace
