/*
 * Collider behaviour shared by every shape: subclasses supply worldBox(), and enabling or
 * disabling keeps the physics world's list in step.
 */
#include "platform/physics/Collider.h"

#include "platform/context/EngineContext.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

#include <glm/geometric.hpp>

namespace sb {

bool Collider::raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                       RaycastHit* hit) const {
    const float len = glm::length(direction);
    // The negated test also rejects a NaN length, before the division below.
    if (!(len > 0.f)) return false;
    RaycastHit h;
    // Dividing by the length keeps distances in world units: direction (0, 0, 2) with maxDistance
    // 5 reaches 5 units, not 10.
    if (!raycastBox(worldBox(), origin, direction / len, maxDistance, h)) return false;
    h.collider = this;
    if (hit) *hit = h;
    return true;
}

Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent()) {
        const GameObject& go = t->gameObject();
        for (std::size_t i = 0; i < go.componentCount(); ++i) {
            auto* rb = dynamic_cast<Rigidbody*>(&go.component(i));
            // A disabled body does not end the search; the walk goes on to the ancestors.
            if (rb && rb->isActiveAndEnabled()) return rb;
        }
    }
    return nullptr;
}

void Collider::onEnable() {
    if (World* w = gameObject().world()) PhysicsWorld::of(w->engine()).add(*this);
}

void Collider::onDisable() {
    if (World* w = gameObject().world()) {
        // Looks the system up instead of calling of(), which would create a missing one.
        if (auto* pw = w->engine().system<PhysicsWorld>()) pw->remove(*this);
    }
}

} // namespace sb
