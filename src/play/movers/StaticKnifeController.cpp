/*
 * Leaves a batch of tears on the bag at each contact, on the side last announced by the trigger
 * events. Each contact first sweeps out the spent tears of earlier ones, then creates, places and
 * records the new ones in tears_, where the next sweep finds them.
 */
#include "play/movers/StaticKnifeController.h"

#include "core/EventManager.h"
#include "core/TagName.h"
#include "platform/particles/ParticleEmitter.h"
#include "platform/physics/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "play/SandSpillParticleController.h"

#include <algorithm>

namespace sb {

void StaticKnifeController::onCreate() {
    EventManager::AddListener(EventName::LeftKnifeTrigger, this, &StaticKnifeController::LeftKnifeTrigger);
    EventManager::AddListener(EventName::RightKnifeTrigger, this, &StaticKnifeController::RightKnifeTrigger);
}

void StaticKnifeController::RightKnifeTrigger(EventParam) {
    // The two flags are kept exclusive, so a tear is placed for one side only.
    RightKnife = true;
    LeftKnife = false;
}

void StaticKnifeController::LeftKnifeTrigger(EventParam) {
    LeftKnife = true;
    RightKnife = false;
}

void StaticKnifeController::removeSpentTears() {
    World& world = Component::world();
    std::erase_if(tears_, [&](const ObjRef& ref) {
        GameObject* tear = ref.get();
        if (!tear) return true; // gone with its stage
        // A stream that stopped has unregistered itself; once its last particle has landed the
        // tear has nothing more to do.
        const auto* stream = tear->getComponentInChildren<SandSpillParticleController>(true);
        const auto* emitter = tear->getComponentInChildren<ParticleEmitter>(true);
        // A tear counts as spent only if it has a stream and that stream is disabled; one without
        // a stream stays until its object is gone. A missing emitter does not hold it back.
        const bool spent = stream && !stream->enabled() && (!emitter || emitter->isStopped());
        if (spent) world.destroy(*tear);
        return spent;
    });
}

void StaticKnifeController::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag(TagName::Sandbag)) return;
    const Prefab* prefab = tearTemplate.get();
    if (!prefab) return;
    // Swept before the new batch is created, so only tears of earlier contacts are examined.
    removeSpentTears();
    World& world = Component::world();
    Transform& bag = other.transform();
    auto place = [&](Transform& tear, float yaw, float localX) {
        tear.setEulerAngles({0.f, yaw, 0.f});
        tear.setPosition(transform().position());
        tear.setParent(&bag, true);
        glm::vec3 local = tear.localPosition();
        // Only x is replaced, after parenting: y and z still come from the knife's position, now
        // expressed in the bag's space, while x must be the bag's face.
        local.x = localX;
        tear.setLocalPosition(local);
    };
    for (int i = 0; i < kTearsPerContact; ++i) {
        // A contact before either side was ever reported leaves the tears at the template's
        // own pose.
        GameObject& tear = world.instantiate(*prefab);
        tears_.push_back(ObjRef(tear));
        if (RightKnife) place(tear.transform(), 90.f, kFaceX);
        // Mirrors the right side, with the opposite yaw and the opposite sign of x.
        if (LeftKnife) place(tear.transform(), 270.f, -kFaceX);
    }
}

} // namespace sb
