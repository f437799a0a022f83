#pragma once

#include "platform/context/EngineSystem.h"
#include "platform/scene/Ref.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

namespace sb {

class EngineContext;

// Routes the pointer events of a frame to user-interface elements, or to colliders under the
// pointer when no element takes them.
//
// Hit test: every active and enabled Graphic with raycastTarget whose screen rectangle holds
// the point. Draw order is hit order: canvases by sortingOrder, inside a canvas depth first,
// children over their parent, later siblings over earlier ones.
//
// A press goes to the first object from the topmost hit upward that carries a pointer handler
// (any component other than the passive RectTransform, Graphic and Canvas); every live
// component of that object gets onPointerDown, and later onPointerUp, wherever the pointer is
// then. Drags go to the first such object that is not a plain press control (Button,
// Dropdown); when that is another object than the pressed one and the pointer has travelled
// beyond the drag threshold, the press is let go without a click. A release over the pressed
// object clicks its buttons and dropdowns. A drag that reached its object ends with onEndDrag.
//
// A press that hits no element is cast as a ray from the main camera; the collider picker (by
// default the engine's physics world, when there is one) names the object whose collider it
// hits first, whose components
// get onPressed, and onReleased when that pointer goes up. With pressesReachCollidersUnderUi
// on, that ray is cast for every press, also one that an element took: the collider hears it
// as it would without the UI, and it is up to the collider's components to ask the UI what
// lies over the pointer.
//
// When the application loses focus, every pointer still down is let go without a click.
class Canvas;

class EventSystem : public EngineSystem {
public:
    using ColliderPicker = std::function<GameObject*(const glm::vec3& origin, const glm::vec3& dir)>;

    static constexpr float kDragThreshold = 10.f; // screen pixels

    explicit EventSystem(EngineContext& engine);
    ~EventSystem() override;
    // The engine's event system, made (and routing the engine's input) on first use.
    static EventSystem& of(EngineContext& engine);

    void setColliderPicker(ColliderPicker picker) { picker_ = std::move(picker); }
    bool hasColliderPicker() const { return static_cast<bool>(picker_); }
    void setPressesReachCollidersUnderUi(bool on) { collidersUnderUi_ = on; }
    bool pressesReachCollidersUnderUi() const { return collidersUnderUi_; }

    // Objects of the graphics under the screen point, topmost first.
    std::vector<GameObject*> raycastAll(glm::vec2 screen) const;
    // The topmost one, or null.
    GameObject* raycast(glm::vec2 screen) const;
    bool isPointerOverUi(glm::vec2 screen) const { return raycast(screen) != nullptr; }

    // Where pointer `id` was pressed: the UI object that took it, or the collider object.
    GameObject* pressedObject(int id) const;
    GameObject* pressedCollider(int id) const;

    void route(const PointerEvent& e);
    // Lets go of every pointer still down, as a release where it was last seen but without a
    // click: a window that lost focus never hears those releases.
    void releaseAll();
    void applicationFocus(bool focused) override {
        if (!focused) releaseAll();
    }

private:
    struct PointerState {
        ObjRef press;
        ObjRef drag;
        ObjRef collider;
        glm::vec2 pressPosition{0.f};
        glm::vec2 lastPosition{0.f};
        bool dragged = false;
        bool cancelled = false;
    };

    void down(const PointerEvent& e);
    void drag(const PointerEvent& e);
    void up(const PointerEvent& e, bool mayClick = true);
    template <class F>
    void send(GameObject* go, const char* hook, F&& f);

    EngineContext* engine_;
    ColliderPicker picker_;
    bool collidersUnderUi_ = false;
    std::unordered_map<int, PointerState> pointers_;
    // Reused lists, so routing a drag allocates nothing: the components a hook goes to, one list
    // per nesting depth (a handler may route pointer events itself); the hit test's canvases and
    // hits.
    std::deque<std::vector<Component*>> sendLists_;
    std::size_t sendDepth_ = 0;
    mutable std::vector<Canvas*> canvases_;
    mutable std::vector<GameObject*> hits_;
};

// The screen point of the element or object called `name` (or a path of names), for scripted
// presses: the centre of a UI element's rectangle, or else the main camera's view of a scene
// object's position. False when there is no such object, it cannot be seen, or the name is
// ambiguous (findPressTarget in UiTree.h says why).
bool findPressPoint(EngineContext& engine, std::string_view name, glm::vec2& screen);

} // namespace sb
