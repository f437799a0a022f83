/*
 * Sets up collider presses and judges touches by the interface elements under pointer 0.
 */
#include "play/movers/PressThrough.h"

#include "platform/context/EngineContext.h"
#include "platform/input/Input.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/EventSystem.h"

namespace sb {

void hearPressesThroughTouchArea(EngineContext& engine) {
    EventSystem::of(engine).setPressesReachCollidersUnderUi(true);
}

bool isValidTouch(EngineContext& engine) {
    // One foreign element anywhere among the hits rejects the press; an empty list passes.
    for (const GameObject* go : EventSystem::of(engine).raycastAll(engine.input().position(0))) {
        if (go->name() != "KnifeMovementImage") return false;
    }
    return true;
}

} // namespace sb
