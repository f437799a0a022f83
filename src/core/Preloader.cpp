/*
 * Starts a routine in onStart that waits 0.5 seconds without blocking the frame loop, then loads
 * the scene.
 */
#include "core/Preloader.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace sb {

void Preloader::onStart() {
    startRoutine(LoadMainSceneRoutine());
}

Routine Preloader::LoadMainSceneRoutine() {
    co_await WaitSeconds(kDelay);
    gameObject().world()->loadScene(kMainScene);
    co_await NextFrame{};
}

} // namespace sb
