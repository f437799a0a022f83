/*
 * Answers each StageLoaded by raising CameraMovementFinished at once; unless ParamBool is set, it
 * then moves the object's x to ParamFloat plus CameraOffset and raises the event again from the
 * tween's callback.
 */
#include "hud/CameraMovement.h"

#include "core/EventManager.h"
#include "platform/scene/GameObject.h"
#include "platform/tween/Tweens.h"

namespace sb {

void CameraMovement::onCreate() {
    EventManager::AddListener(EventName::StageLoaded, this, &CameraMovement::StageLoaded);
}

void CameraMovement::StageLoaded(EventParam p) {
    EventManager::TriggerEvent(EventName::CameraMovementFinished);
    if (p.ParamBool) return;
    tweens().move(gameObject(), Axis::X, p.ParamFloat + CameraOffset, MovementDuration,
                  [] { EventManager::TriggerEvent(EventName::CameraMovementFinished); });
}

} // namespace sb
