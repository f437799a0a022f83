#include "play/movers/StaticKnifeController.h"

#include "core/EventManager.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/scene/GameObject.h"

namespace sb {

void StaticKnifeController::onCreate() {
    EventManager::AddListener(EventName::LeftKnifeTrigger, this, &StaticKnifeController::LeftKnifeTrigger);
    EventManager::AddListener(EventName::RightKnifeTrigger, this, &StaticKnifeController::RightKnifeTrigger);
}

void StaticKnifeController::RightKnifeTrigger(EventParam) {
    RightKnife = true;
    LeftKnife = false;
}

void StaticKnifeController::LeftKnifeTrigger(EventParam) {
    LeftKnife = true;
    RightKnife = false;
}

void StaticKnifeController::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag("kumtorbasi")) return;
    const Prefab* prefab = tearTemplate.get();
    if (!prefab) return;
    World& world = Engine::current().world();
    Transform& bag = other.transform();
    auto place = [&](Transform& tear, float yaw, float localX) {
        tear.setEulerAngles({0.f, yaw, 0.f});
        tear.setPosition(transform().position());
        tear.setParent(&bag, true);
        glm::vec3 local = tear.localPosition();
        local.x = localX;
        tear.setLocalPosition(local);
    };
    for (int i = 0; i < kTearsPerContact; ++i) {
        // A contact before either side was ever reported leaves the tears at the template's
        // own pose.
        GameObject& tear = world.instantiate(*prefab);
        if (RightKnife) place(tear.transform(), 90.f, kFaceX);
        if (LeftKnife) place(tear.transform(), 270.f, -kFaceX);
    }
}

} // namespace sb
