/*
 * Binds the physics components' settings to the names the registry knows them by.
 */
#include "platform/physics/PhysicsTypes.h"

#include "platform/content/Registration.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

namespace sb {

void registerPhysicsTypes(Registry& r) {
    r.component<Rigidbody>("Rigidbody")
        .field("velocity", &Rigidbody::velocity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("useGravity", &Rigidbody::useGravity);
    // isTrigger belongs to the Collider base, which has no entry here, so the concrete type lists
    // it.
    r.component<BoxCollider>("BoxCollider")
        .field("isTrigger", &Collider::isTrigger)
        .field("center", &BoxCollider::center)
        .field("size", &BoxCollider::size);
}

} // namespace sb
