/*
 * Ties the names "SkinnedMesh" and "Animator" to their types and lists the fields the registry can
 * reach; stateTime_ is not among them.
 */
#include "platform/anim/AnimTypes.h"

#include "platform/anim/AnimationCurve.h"
#include "platform/anim/Animator.h"
#include "platform/anim/SkinnedMesh.h"
#include "platform/content/Registration.h"

namespace sb {

void registerAnimTypes(Registry& r) {
    r.component<SkinnedMesh>("SkinnedMesh").field("blendShapes", &SkinnedMesh::blendShapes);
    r.component<Animator>("Animator").field("state", &Animator::state).field("speed", &Animator::speed);
}

} // namespace sb
