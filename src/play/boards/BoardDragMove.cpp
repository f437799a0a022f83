/*
 * Moves a board's body with the pointer while the board is held. PointerDown stores the body's
 * screen depth and its distance from the pointer, and PointerDrag reuses both, so a drag depends
 * on the press before it. onPressed and onReleased only switch the flag that lets drags through
 * and that makes onFrame send its event.
 */
#include "play/boards/BoardDragMove.h"

#include "core/EventManager.h"
#include "platform/camera/Camera.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/GameObject.h"
#include "platform/util/MathUtil.h"
#include "play/movers/PressThrough.h"

namespace sb {

namespace {
// Gives an empty reference when the marker is unset or has no body; PointerDrag then moves the
// board without limits.
CompRef<Rigidbody> bodyOf(const ObjRef& marker) {
    const GameObject* go = marker.get();
    return CompRef<Rigidbody>(go ? go->getComponent<Rigidbody>() : nullptr);
}
} // namespace

void BoardDragMove::onCreate() {
    minRb = bodyOf(minGameobject);
    maxRb = bodyOf(maxGameobject);
    rb = CompRef<Rigidbody>(gameObject().getComponentInChildren<Rigidbody>(true));
    EventManager::AddListener(EventName::PointerDrag, this, &BoardDragMove::PointerDrag);
    EventManager::AddListener(EventName::PointerDown, this, &BoardDragMove::PointerDown);
    hearPressesThroughTouchArea(engine());
}

void BoardDragMove::onDestroy() {
    EventManager::RemoveListener(EventName::PointerDrag, this, &BoardDragMove::PointerDrag);
    EventManager::RemoveListener(EventName::PointerDown, this, &BoardDragMove::PointerDown);
}

void BoardDragMove::onStart() {
    boardDrag = false;
}

void BoardDragMove::onPressed() {
    boardDrag = true;
}

void BoardDragMove::onReleased() {
    boardDrag = false;
}

void BoardDragMove::onFrame() {
    if (boardDrag) EventManager::TriggerEvent(EventName::BoardDragMove);
}

void BoardDragMove::onPhysicsStep() {
    // Velocity is cleared at every step, so a push does not leave the board coasting.
    if (Rigidbody* body = rb.get()) body->velocity = glm::vec3(0.f);
}

void BoardDragMove::PointerDown(EventParam p) {
    // Every press measures the grip, held or not: the press that grabs the board arrives
    // before the board hears it is pressed.
    Rigidbody* body = rb.get();
    if (!body) return;
    EngineContext& engine = this->engine();
    screenPoint = mainWorldToScreenPoint(engine, body->position());
    // Keeping the grip stops the board jumping to the pointer: a body at x 2 pressed at x 1.5 has
    // offset 0.5, and a drag to x 3 aims at 3.5.
    offset = body->position() -
             mainScreenToWorldPoint(engine, {p.ParamVector2.x, p.ParamVector2.y, screenPoint.z});
}

void BoardDragMove::PointerDrag(EventParam p) {
    Rigidbody* body = rb.get();
    if (!boardDrag || !body) return;
    EngineContext& engine = this->engine();
    const glm::vec3 target =
        mainScreenToWorldPoint(engine, {p.ParamVector2.x, p.ParamVector2.y, screenPoint.z}) + offset;
    const glm::vec3 now = body->position();
    float x = target.x;
    float y = target.y;
    const Rigidbody* lo = minRb.get();
    const Rigidbody* hi = maxRb.get();
    if (YDuzlemHareket) {
        x = now.x;
        if (lo && hi) y = math::clamp(target.y, lo->position().y, hi->position().y);
    }
    // Runs after the Y block, so with both flags on y is held and x follows. With markers at x -1
    // and 2, a target of 3 stops at 2.
    if (XDuzlemHareket) {
        y = now.y;
        if (lo && hi) x = math::clamp(target.x, lo->position().x, hi->position().x);
    }
    body->movePosition({x, y, target.z});
}

} // namespace sb
