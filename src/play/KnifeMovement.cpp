/*
 * Drags the knife with the pointer, aims it at the bag and holds it back at tilted obstacles.
 * PointerDown records the grab, PointerDrag moves the body by limited steps, and PointerUp sends
 * it home and clears the state. Each frame the knife turns towards MoveReference, which follows
 * its height within the bag's span. Contacts set reachedLimit, which stops the turning and lets
 * only backward drags through.
 */
#include "play/KnifeMovement.h"

#include "core/EventManager.h"
#include "platform/camera/Camera.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/GameObject.h"
#include "platform/time/Routine.h"
#include "platform/util/MathUtil.h"
#include "play/KnifeController.h"
#include "play/SandbagController.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sb {

namespace {

// Holds a CompRef and looks it up after the wait, since the collider may be gone two frames later.
Routine enableAfterTwoFrames(CompRef<Collider> collider) {
    co_await NextFrame{};
    co_await NextFrame{};
    if (Collider* c = collider.get()) c->setEnabled(true);
}
} // namespace

// Wrapping first makes a tilt count the same both ways: -5 degrees becomes 355, as far from
// upright as 5.
bool KnifeMovement::tiltedObstacle(float zDegrees) {
    const float a = math::wrapAngle(zDegrees);
    return a > kObstacleAngle && a < 360.f - kObstacleAngle;
}

void KnifeMovement::onCreate() {
    knifeController = CompRef<KnifeController>(gameObject().getComponent<KnifeController>());
    Rigidbody* body = gameObject().getComponentInChildren<Rigidbody>(true);
    rb = CompRef<Rigidbody>(body);
    // The place PointerUp returns the knife to, so it is read before any drag has moved the body.
    initialPos = body ? body->position() : transform().position();
    EventManager::AddListener(EventName::StageLoaded, this, &KnifeMovement::StageLoaded);
    EventManager::AddListener(EventName::PointerDrag, this, &KnifeMovement::PointerDrag);
    EventManager::AddListener(EventName::PointerDown, this, &KnifeMovement::PointerDown);
    EventManager::AddListener(EventName::PointerUp, this, &KnifeMovement::PointerUp);
    EventManager::AddListener(EventName::BoardMoveController, this, &KnifeMovement::BoardMoveController);
    EventManager::AddListener(EventName::BoardDragMove, this, &KnifeMovement::BoardDragMove);
}

void KnifeMovement::onDestroy() {
    EventManager::RemoveListener(EventName::StageLoaded, this, &KnifeMovement::StageLoaded);
    EventManager::RemoveListener(EventName::PointerDrag, this, &KnifeMovement::PointerDrag);
    EventManager::RemoveListener(EventName::PointerDown, this, &KnifeMovement::PointerDown);
    EventManager::RemoveListener(EventName::PointerUp, this, &KnifeMovement::PointerUp);
    EventManager::RemoveListener(EventName::BoardMoveController, this, &KnifeMovement::BoardMoveController);
    EventManager::RemoveListener(EventName::BoardDragMove, this, &KnifeMovement::BoardDragMove);
}

void KnifeMovement::onStart() {
    Transform* area = MoveReference ? MoveReference->parent() : nullptr;
    if (!area) return;
    if (auto* bag = area->gameObject().getComponentInChildren<SandbagController>())
        colBox = CompRef<BoxCollider>(bag->gameObject().getComponentInChildren<BoxCollider>());
}

void KnifeMovement::onFrame() {
    if (const BoxCollider* box = colBox.get()) {
        const float c = box->transform().position().y + box->center.y * 1.4f;
        const float h = box->size.y * 1.4f * 0.5f;
        colMin = c - h;
        colMax = c + h;
    }
    if (!MoveReference) return;
    const glm::vec3 knife = transform().position();
    // The reference is held within the bag's height. Beside the bag the knife therefore aims
    // level; with a span of 1.6 to 4.4 and the knife at 5, the reference stays at 4.4 and the
    // blade points down.
    MoveReference->setPosition({MoveReference->position().x, math::clamp(knife.y, colMin, colMax), 0.f});
    const KnifeController* knifeC = knifeController.get();
    if ((knifeC && knifeC->TriggerLookAt) || reachedLimit) return;
    const glm::vec3 to = MoveReference->position() - knife;
    // Normalizing a vector of almost no length would give no usable direction.
    if (glm::length(to) < 1e-6f) return;
    transform().setRotation(glm::quatLookAtLH(glm::normalize(to), glm::vec3(0.f, 1.f, 0.f)));
}

void KnifeMovement::onPhysicsStep() {
    // Velocity picked up from contacts is cleared at each step, so the knife does not drift on
    // between drags.
    if (Rigidbody* body = rb.get()) body->velocity = glm::vec3(0.f);
}

void KnifeMovement::PointerDown(EventParam p) {
    Rigidbody* body = rb.get();
    if (!body) return;
    EngineContext& engine = this->engine();
    dragging = true;
    // The depth is kept because a pointer position has none, and the offset keeps the knife from
    // jumping to the finger when it is grabbed off centre.
    screenPoint = mainWorldToScreenPoint(engine, body->position());
    offset = body->position() -
             mainScreenToWorldPoint(engine, {p.ParamVector2.x, p.ParamVector2.y, screenPoint.z});
}

void KnifeMovement::PointerDrag(EventParam p) {
    Rigidbody* body = rb.get();
    if (!dragging || !body) return;
    EngineContext& engine = this->engine();
    const glm::vec3 target =
        mainScreenToWorldPoint(engine, {p.ParamVector2.x, p.ParamVector2.y, screenPoint.z}) + offset;
    const glm::vec3 position = body->position();
    glm::vec3 delta = position - target;
    const float length = glm::length(delta);
    // delta points from the target back to the body, hence the subtraction below. With a limit of
    // 1, a body at x 0 and a target at x 4, delta shrinks from -4 to -1 and the body goes to 1.
    if (length > MovementLimit) delta *= MovementLimit / length;
    const glm::vec3 next = position - delta;
    // Positive when the drag goes against the blade's direction in x: with forward.x 1 and a pull
    // towards minus x, delta.x is positive. A zero length would divide by zero, so it counts as
    // not moving back.
    const float k = length > 0.f ? (delta / length).x * transform().forward().x : 0.f;
    movingBack = k > 0.f;
    if (!reachedLimit || k > 0.f) body->movePosition({next.x, next.y, 0.f});
}

void KnifeMovement::PointerUp(EventParam) {
    dragging = false;
    if (Collider* blade = gameObject().getComponentInChildren<Collider>(true)) {
        // The blade goes off before the body jumps home and comes back two frames later.
        blade->setEnabled(false);
        startRoutine(enableAfterTwoFrames(CompRef<Collider>(blade)));
    }
    if (Rigidbody* body = rb.get()) body->setPosition(initialPos);
    movingBack = false;
    reachedLimit = false;
    if (KnifeController* knifeC = knifeController.get()) knifeC->TriggerLookAt = false;
}

// Ends the drag, as the two handlers below do: a finger still down moves nothing until the next
// PointerDown takes a new grab.
void KnifeMovement::StageLoaded(EventParam) {
    dragging = false;
}
void KnifeMovement::BoardMoveController(EventParam) {
    dragging = false;
}
void KnifeMovement::BoardDragMove(EventParam) {
    dragging = false;
}

void KnifeMovement::onContactStay(Collider& other) {
    reachedLimit = tiltedObstacle(other.transform().localEulerAngles().z);
}

void KnifeMovement::onContactExit(Collider&) {
    // Leaving the obstacle lifts the limit only when the knife was backing off. Otherwise it
    // holds, and a backward drag is still let through.
    if (movingBack) reachedLimit = false;
}

} // namespace sb
