/*
 * Keeps a clock for the named state, advanced each frame by delta time multiplied by speed; play()
 * restarts it even for the same name.
 */
#include "platform/anim/Animator.h"

#include "platform/context/EngineContext.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/time/Time.h"

namespace sb {

void Animator::play(const std::string& stateName) {
    state = stateName;
    stateTime_ = 0.f;
}

void Animator::onFrame() {
    if (World* w = gameObject().world()) stateTime_ += w->engine().time().deltaTime * speed;
}

} // namespace sb
