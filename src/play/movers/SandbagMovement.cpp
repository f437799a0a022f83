/*
 * Walks the bag along its waypoints each frame until FirstTear clears the flag that onFrame
 * checks; the animation stop and the drop work independently of that flag.
 */
#include "play/movers/SandbagMovement.h"

#include "core/EventManager.h"
#include "platform/anim/Animator.h"
#include "platform/scene/GameObject.h"
#include "platform/time/Time.h"
#include "platform/tween/Tweens.h"
#include "play/movers/Waypoints.h"

namespace sb {

void SandbagMovement::onCreate() {
    EventManager::AddListener(EventName::FirstTear, this, &SandbagMovement::FirstTear);
}

void SandbagMovement::onStart() {
    animator = CompRef<Animator>(gameObject().getComponent<Animator>());
}

void SandbagMovement::onFrame() {
    if (!xDuzlemindeHareket) return;
    waypointStep(transform(), XwayPoints, current, WPradius, speed, time().deltaTime);
}

void SandbagMovement::FirstTear(EventParam) {
    xDuzlemindeHareket = false;
}

void SandbagMovement::AnimStop() {
    if (Animator* a = animator.get()) a->setEnabled(false);
}

void SandbagMovement::SandbagMoveY() {
    // The target is measured from the present height: a bag at y 5 drops to 3, and a later call
    // drops from there.
    const float y = transform().position().y;
    tweens().move(gameObject(), Axis::Y, y - SandBagMoveY, kDropDuration);
}

} // namespace sb
