#pragma once

namespace sb {
class Registry;

// Registers the physics components: Rigidbody, BoxCollider.
void registerPhysicsTypes(Registry& r);
} // namespace sb
