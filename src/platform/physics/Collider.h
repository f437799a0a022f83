#pragma once

#include "platform/physics/Geometry.h"
#include "platform/scene/Component.h"

#include <cstdint>

namespace sb {

class Rigidbody;

// A shape that takes part in overlap tests, ray casts and particle tests. Registered with the
// physics world while it is enabled on an active object.
class Collider : public Component {
public:
    bool isTrigger = false;

    // World-space shape from the object's current transform.
    virtual OrientedBox worldBox() const = 0;
    // World axis-aligned bounds.
    Bounds bounds() const { return worldBox().bounds(); }
    // The point of the collider nearest to p; p itself when it lies inside.
    glm::vec3 closestPoint(const glm::vec3& p) const { return closestPointOnBox(worldBox(), p); }
    // Ray against this collider alone (the direction need not be normalised; distances are world
    // units). A ray starting inside the collider does not hit it.
    bool raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                 RaycastHit* hit = nullptr) const;

    // The enabled rigid body on this object or the nearest ancestor that has one; null if none.
    Rigidbody* attachedRigidbody() const;

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    std::uint32_t serial_ = 0; // identity in the physics world while registered; 0 when not
};

} // namespace sb
